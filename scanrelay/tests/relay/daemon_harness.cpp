/*
 * Supports the daemon tests by reading the kernel's /proc view of processes. statOf parses one
 * /proc/<pid>/stat line, and childrenIn scans every numeric /proc entry for children of a parent,
 * splitting them into live and ended ones. DaemonHarness::start makes the test a child subreaper
 * and runs the binary through a forked start process with a rebuilt environment. It then picks the
 * detached daemon out of the test's new children and stores it in pid_, which quit signals and
 * killAll clears. reapChildren runs before lookups so that ended children of the test show up as
 * gone.
 */
#include "daemon_harness.h"

#include "relay_client.h"
#include "testkit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace relaytest {

namespace {

// Fields after the command name are read from the last ')' on, because the name itself may hold
// spaces or parentheses. For example, "123 (a) b) S 1 123 123" gives name "a) b", state 'S' and
// parent 1. Returns false when the process is gone or the line lacks the parentheses.
bool statOf(pid_t pid, pid_t* parent, char* state, std::string* name, pid_t* session = nullptr)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    *name = line.substr(open + 1, close - open - 1);
    // close + 2 skips the ')' and the space after it. The group id is read only to reach the
    // session field.
    std::istringstream rest(line.substr(close + 2));
    pid_t group = 0, sessionId = 0;
    rest >> *state >> *parent >> group >> sessionId;
    if (session)
        *session = sessionId;
    return true;
}

// Processes whose parent is `parent`: the live ones, or with `ended` those
// that have ended and are not reaped yet.
std::vector<pid_t> childrenIn(pid_t parent, bool ended)
{
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (!proc)
        return out;
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Only all-digit names are processes: strtol leaves *end on a non-digit for entries such
        // as "self", so they are skipped.
        if (*end || pid <= 0)
            continue;
        pid_t ppid = 0;
        char state = 0;
        std::string name;
        // 'Z' and 'X' are the zombie and dead states. A process whose stat cannot be read, because
        // it vanished during the scan, is left out of both lists.
        if (statOf(static_cast<pid_t>(pid), &ppid, &state, &name) && ppid == parent &&
            (state == 'Z' || state == 'X') == ended)
            out.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return out;
}

} // namespace

std::vector<pid_t> childrenOf(pid_t parent)
{
    return childrenIn(parent, false);
}

std::vector<pid_t> zombiesOf(pid_t parent)
{
    return childrenIn(parent, true);
}

int descriptorCount(pid_t pid)
{
    // Each entry of /proc/<pid>/fd is one open descriptor. A folder that cannot be opened counts
    // as 0.
    return static_cast<int>(listDir("/proc/" + std::to_string(pid) + "/fd").size());
}

std::vector<std::string> descriptorTargets(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> out;
    for (const std::string& fd : listDir(dir)) {
        char target[4096];
        ssize_t n = readlink((dir + "/" + fd).c_str(), target, sizeof target - 1);
        if (n < 0)
            continue;
        std::string t(target, static_cast<size_t>(n));
        // Socket targets carry an inode after "socket:". Folding them to "socket" and sorting
        // makes the list independent of inode and descriptor numbers.
        out.push_back(t.compare(0, 7, "socket:") == 0 ? "socket" : t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool processEnded(pid_t pid)
{
    // Reaping first turns an ended child of the test into a missing /proc entry, which counts as
    // ended just like the zombie or dead states.
    reapChildren();
    pid_t parent = 0;
    char state = 0;
    std::string name;
    return !statOf(pid, &parent, &state, &name) || state == 'Z' || state == 'X';
}

void reapChildren()
{
    // With WNOHANG, waitpid returns 0 while children remain but none has ended, and -1 when there
    // are none, so the loop never blocks.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        }
        closedir(d);
    }
    return out;
}

std::string readText(const std::string& path)
{
    return testkit::readFile(path);
}

bool DaemonHarness::start(const std::string& binary, std::string* error,
                          const std::vector<std::string>& extraEnv)
{
    // As a child subreaper, the test inherits the daemon when its intermediate parent exits. This
    // is what lets the search below find the daemon among the test's own children.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        *error = "cannot become a subreaper";
        return false;
    }
    reportDir_ = std::string(kScanDir) + "/../temp/sanitizer";
    mkdir(reportDir_.c_str(), 0777);
    // Children that already exist are recorded so that the search below never takes one of them
    // for the daemon.
    const std::vector<pid_t> before = childrenOf(getpid());
    // Everything the child needs is built before the fork: the test process
    // may have threads, so the child only makes system calls.
    std::vector<std::string> env = extraEnv;
    // An inherited entry is dropped when an extra entry has the same name, meaning the prefix up
    // to and including '='. For example, "PATH=/x" drops "PATH=/usr/bin" but not "PATHS=/y".
    auto replaced = [&](const std::string& entry) {
        for (const std::string& extra : extraEnv) {
            const size_t name = extra.find('=') + 1;
            if (entry.compare(0, name, extra, 0, name) == 0)
                return true;
        }
        return false;
    };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (replaced(entry))
            continue;
        // Only inherited sanitizer options get a log_path under reportDir_, with the tool name as
        // the file prefix. An entry given in extraEnv is used as written.
        if (entry.compare(0, 13, "ASAN_OPTIONS=") == 0)
            env.push_back(entry + ":log_path=" + reportDir_ + "/asan");
        else if (entry.compare(0, 14, "UBSAN_OPTIONS=") == 0)
            env.push_back(entry + ":log_path=" + reportDir_ + "/ubsan");
        else
            env.push_back(entry);
    }
    // envp points into the strings of env, so env must stay unchanged until execve. path is a copy
    // because argv needs non-const pointers.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    std::string path = binary;
    char* argv[] = {&path[0], nullptr};
    pid_t starter = fork();
    if (starter == 0) {
        // Started as from a shell: nothing of the test runner is inherited.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        execve(path.c_str(), argv, envp.data());
        // _exit keeps the child from running the test's atexit handlers or flushing its stdio
        // buffers when execve fails. Status 127 is then seen as a failure below.
        _exit(127);
    }
    int status = 0;
    // Only the start process is waited for. A failed fork, a signal or a nonzero exit status all
    // fail start.
    if (starter < 0 || waitpid(starter, &status, 0) != starter || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        *error = "the daemon's start process failed";
        return false;
    }
    // The detached daemon lands here once its intermediate parent (the
    // session leader) has ended; the daemon itself leads no session.
    bool found = testkit::waitFor([&] {
        reapChildren();
        for (pid_t p : childrenOf(getpid())) {
            pid_t parent = 0, session = 0;
            char state = 0;
            std::string name;
            const bool old = std::find(before.begin(), before.end(), p) != before.end();
            // A new child that does not lead its own session is taken as the daemon. When several
            // match, the last one seen in the /proc scan wins.
            if (!old && statOf(p, &parent, &state, &name, &session) && session != p)
                pid_ = p;
        }
        return pid_ > 0;
    }, std::chrono::seconds(30));
    if (!found) {
        *error = "the detached daemon was not found";
        return false;
    }
    // Ready means a client connects using the default address and port of RelayClient::connectTo,
    // polled every 50 ms until the time-out.
    bool ready = testkit::waitFor([] {
        RelayClient probe;
        return probe.connectTo();
    }, std::chrono::seconds(30), std::chrono::milliseconds(50));
    if (!ready)
        *error = "the daemon does not accept clients";
    return ready;
}

void DaemonHarness::killAll()
{
    // Each round kills and reaps every live child. Further rounds, up to 50, catch processes that
    // a killed child forked before it died, since these land on the test as subreaper.
    for (int round = 0; round < 50; ++round) {
        const std::vector<pid_t> pids = childrenOf(getpid());
        if (pids.empty())
            break;
        for (pid_t p : pids)
            kill(p, SIGKILL);
        for (pid_t p : pids)
            waitpid(p, nullptr, 0);
    }
    reapChildren();
    pid_ = -1;
}

int DaemonHarness::quit()
{
    if (pid_ <= 0)
        return -1;
    // Only the pid found by start is signalled. waitpid with WNOHANG polls inside waitFor, and
    // status keeps the raw wait status for WIFEXITED and WEXITSTATUS.
    kill(pid_, SIGQUIT);
    int status = -1;
    bool ended = testkit::waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                  std::chrono::seconds(30));
    // pid_ is cleared even on time-out, so a second quit returns -1 and a process that is still
    // running is left to killAll.
    pid_ = -1;
    return ended ? status : -1;
}

} // namespace relaytest
