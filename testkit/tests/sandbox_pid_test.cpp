// The sandbox's --pid: the command sees only its own processes, its exit
// status comes back, and nothing it leaves running outlives it. Runs outside
// the sandbox and starts the sandbox itself.
#include "testkit.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string sandbox()
{
    return testkit::sourceDir() + "/testkit/sandbox.sh";
}

// Runs `sandbox.sh <options> -- sh -c <script>` and returns its exit status
// (128 + the signal when a signal ended it).
int runInSandbox(const std::vector<std::string>& options, const std::string& script)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<std::string> args = {sandbox()};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--", "sh", "-c", script});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a process of this machine has `marker` in its command line.
bool processWithMarker(const std::string& marker)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::string cmdline = testkit::readFile(std::string("/proc/") + entry->d_name + "/cmdline");
        for (char& c : cmdline) {
            if (c == '\0')
                c = ' ';
        }
        if (cmdline.find(marker) != std::string::npos && cmdline.find("sandbox.sh") == std::string::npos) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

} // namespace

TEST(SandboxPid, ProcessListHoldsOnlyTheCommandsProcesses)
{
    testkit::TempDir dir("sandbox-pid");
    // The test runs outside; a process of its own is there to be hidden.
    const std::string listing = dir.file("ps.txt");
    ASSERT_EQ(runInSandbox({"--pid", "--root", dir.path()},
                           "ps -A -o pid= -o comm= > /opt/vemo/vemo-printer-t580/ps.txt"),
              0);
    const std::string text = testkit::readFile(listing);
    // The shell as the first process and ps itself: nothing else.
    EXPECT_EQ(text.find("1 sh"), text.find_first_not_of(' ')) << text;
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 2u) << text;

    // Without --pid the machine's processes are listed, this test among them.
    ASSERT_EQ(runInSandbox({"--root", dir.path()},
                           "ps -A -o pid= > /opt/vemo/vemo-printer-t580/ps.txt"),
              0);
    std::istringstream pids(testkit::readFile(listing));
    bool listed = false;
    for (pid_t pid = 0; pids >> pid;)
        listed |= pid == getpid();
    EXPECT_TRUE(listed);
}

TEST(SandboxPid, ExitStatusComesBack)
{
    struct Case {
        std::vector<std::string> options;
        const char* script;
        int status;
    } cases[] = {
        {{"--pid"}, "exit 0", 0},
        {{"--pid"}, "exit 7", 7},
        {{"--net", "--pid"}, "exit 9", 9},
        // A crash of the first process: the status says which signal.
        {{"--pid"}, "exec python3 -c 'import ctypes; ctypes.string_at(0)'", 128 + SIGSEGV},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runInSandbox(c.options, c.script), c.status) << c.script;
}

TEST(SandboxPid, NothingOutlivesTheCommand)
{
    // A process that leaves its session and would live on: it ends with the
    // command.
    const std::string marker = "vemo-leftover-" + std::to_string(getpid());
    ASSERT_EQ(runInSandbox({"--pid"}, "setsid bash -c 'exec -a " + marker + " sleep 600' & "
                                      "for i in $(seq 600); do "
                                      "ps -A -o args= | grep -q '^" + marker + "' && exit 0; sleep 0.1; "
                                      "done; exit 1"),
              0);
    EXPECT_TRUE(testkit::waitFor([&] { return !processWithMarker(marker); }, std::chrono::seconds(30)));
}

TEST(SandboxPid, TmpIsPrivateAndTheSandboxFoldersKeepTheirNames)
{
    const std::string tag = std::to_string(getpid());
    // An X server's lock of a display nobody uses, and a work folder.
    const std::string lock = "/tmp/.X" + std::to_string(7000 + getpid() % 1000) + "-lock";
    const std::string work = "/tmp/vemo-sandbox-work." + tag;
    ASSERT_TRUE(testkit::writeFile(lock, "x"));
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_TRUE(testkit::writeFile(work + "/shared", "x"));
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(work.c_str()), 0);
    // The X servers' files of the host's /tmp are not there, what else is
    // there keeps its name (the working folder too); what is written in
    // /tmp stays inside; the folder behind the install root is there.
    const int status = runInSandbox({"--pid"}, "test ! -e '" + lock + "' && "
                                               "test -e '" + work + "/shared' && test -e shared && "
                                               "echo x > /tmp/vemo-sandbox-inside." + tag + " && "
                                               "echo probe > /opt/vemo/vemo-printer-t580/cfg/probe && "
                                               "test \"$(cat \"$VEMO_SANDBOX_ROOT/cfg/probe\")\" = probe");
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(testkit::fileExists("/tmp/vemo-sandbox-inside." + tag));
    unlink(lock.c_str());
    unlink((work + "/shared").c_str());
    rmdir(work.c_str());
}
