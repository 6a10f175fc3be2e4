// The whole program under Xvfb, in the sandbox, with the simulated backend:
// the instance lock, the shared files, the system-log lines, the no-scanner
// message and the Chinese catalogues.
#include "testkit.h"
#include "xsession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kRoot = "/opt/vemo/vemo-printer-t580";
const std::string kLockFile = kRoot + "/scan/vemodaemon.pid";
// What a start may take at most on a quiet machine: the window, the lock,
// the scanner listed and opened (scaled by testkit).
constexpr std::chrono::seconds kStartLimit{60};

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A child process with its output in a file.
struct Child {
    pid_t pid = -1;
    std::string output;

    // The exit status once it has ended within `timeout`, else -1.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        int status = 0;
        const bool ended = testkit::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
        if (!ended)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~Child() { kill(); }
};

Child spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& output)
{
    Child child;
    child.output = output;
    child.pid = fork();
    if (child.pid == 0) {
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Gives this mount namespace a /dev of its own, a fresh tmpfs with the few
// nodes the programs use, and a datagram socket of ours at /dev/log, where
// syslog(3) writes. Nothing of the machine's /dev is mounted or linked here.
class SystemLog {
public:
    bool install()
    {
        // Only ever in the sandbox's own mount namespace, which has its tmpfs
        // over /opt.
        if (testkit::readFile("/proc/self/mounts").find("vemo-opt /opt tmpfs") == std::string::npos)
            return false;
        if (mount("vemo-dev", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0)
            return false;
        const struct {
            const char* name;
            unsigned minor;
        } nodes[] = {{"null", 3}, {"zero", 5}, {"full", 7}, {"random", 8}, {"urandom", 9}};
        for (const auto& node : nodes) {
            const std::string path = std::string("/dev/") + node.name;
            if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, node.minor)) != 0
                || chmod(path.c_str(), 0666) != 0)
                return false;
        }
        mkdir("/dev/shm", 01777);
        if (mount("vemo-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
            return false;
        symlink("/proc/self/fd", "/dev/fd");
        symlink("/proc/self/fd/0", "/dev/stdin");
        symlink("/proc/self/fd/1", "/dev/stdout");
        symlink("/proc/self/fd/2", "/dev/stderr");

        socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "/dev/log");
        return socket_ >= 0 && bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
               && chmod("/dev/log", 0666) == 0;
    }

    // Everything logged since the last call.
    std::string take()
    {
        std::string all;
        char buffer[2048];
        ssize_t n;
        while ((n = recv(socket_, buffer, sizeof buffer, 0)) > 0)
            all.append(buffer, static_cast<size_t>(n)).append("\n");
        return all;
    }

private:
    int socket_ = -1;
};

class ScanwrightProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(testkit::inSandbox());
        dir = new testkit::TempDir("scanwright-program");
        syslog = new SystemLog;
        ASSERT_TRUE(syslog->install());
        std::filesystem::copy_file(STANDIN_BACKEND, kRoot + "/scan/sane-vemo-t580.so",
                                   std::filesystem::copy_options::overwrite_existing);

        x = new testkit::XSession("800x600x24");
        ASSERT_FALSE(x->display().isEmpty());
    }

    static void TearDownTestSuite()
    {
        delete x;
        delete syslog;
        delete dir;
    }

    void SetUp() override
    {
        ASSERT_TRUE(testkit::writeFile(config, ""));
        ASSERT_TRUE(testkit::writeFile(kRoot + "/cfg/printerlist.ini", "[Main]\nCount=0\n"));
        syslog->take();
    }

    Child start(const std::string& lang = "en_US.UTF-8", const std::string& tag = "run")
    {
        return spawn({SCANWRIGHT_EXE},
                     {{"DISPLAY", x->display().toStdString()},
                      {"QT_QPA_PLATFORM", "xcb"},
                      {"LANG", lang},
                      {"LC_ALL", lang},
                      {"VEMO_SANE_STANDIN_CONFIG", config},
                      {"VEMO_SANE_STANDIN_LOG", callLog}},
                     dir->file(tag + ".out"));
    }

    // A shown window, found by xdotool's search terms.
    std::string findWindow(const QStringList& terms)
    {
        QString id;
        testkit::waitFor([&] {
            QStringList found;
            if (!x->xdotoolSucceeds(QStringList{"search", "--onlyvisible"} + terms, &found))
                return false;
            id = found.value(0);
            return !id.isEmpty();
        }, kStartLimit, std::chrono::milliseconds(100));
        return id.toStdString();
    }

    // Presses Return in `window` until `child` has ended (a key pressed
    // before the box takes the focus is lost); returns its exit status.
    int answerWithReturn(const std::string& window, Child& child)
    {
        for (int attempt = 0; attempt < 30; ++attempt) {
            x->xdotool({"windowfocus", QString::fromStdString(window), "key", "Return"});
            const int status = child.wait(std::chrono::seconds(2));
            if (status != -1)
                return status;
        }
        return -1;
    }

    static testkit::TempDir* dir;
    static SystemLog* syslog;
    static testkit::XSession* x;
    std::string config = dir->file("standin.conf");
    std::string callLog = dir->file("calls.log");
};

testkit::TempDir* ScanwrightProgram::dir = nullptr;
SystemLog* ScanwrightProgram::syslog = nullptr;
testkit::XSession* ScanwrightProgram::x = nullptr;

TEST_F(ScanwrightProgram, OneInstanceHoldsTheLockAndOpensTheSharedFiles)
{
    // Planted by someone else: a link where a shared file belongs.
    const std::string target = dir->file("not-ours");
    ASSERT_TRUE(testkit::writeFile(target, "secret"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    std::filesystem::create_symlink(target, kRoot + "/scan/auth");
    ASSERT_TRUE(testkit::writeFile(kLockFile, "99999999999999999999 and more"));
    ASSERT_TRUE(testkit::writeFile(kRoot + "/scan/vemoLogDaemon.pid", "kept"));

    Child first = start("zh_CN.UTF-8", "first");
    ASSERT_FALSE(findWindow({"--pid", QString::number(first.pid)}).empty());
    ASSERT_TRUE(testkit::waitFor([&] { return testkit::readFile(callLog).find("open name=") != std::string::npos; },
                                 kStartLimit));
    EXPECT_EQ(testkit::readFile(kLockFile), std::to_string(first.pid) + std::string(1, '\0'));
    for (const char* name : {"scanwright.conf", "scanwrightLog.log", "vemodaemon.pid", "vemoLogDaemon.pid"})
        EXPECT_EQ(modeOf(kRoot + "/scan/" + name), S_IFREG | 0777) << name;
    EXPECT_EQ(testkit::readFile(kRoot + "/scan/vemoLogDaemon.pid"), "kept");
    EXPECT_TRUE(S_ISLNK(modeOf(kRoot + "/scan/auth")));
    EXPECT_EQ(modeOf(target), S_IFREG | 0600);
    EXPECT_THAT(testkit::readFile(callLog), HasSubstr("open name=\"vemo-t580:usb:0001\""));

    // A second instance ends at once, status 0, with one system-log line.
    Child second = start("en_US.UTF-8", "second");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_THAT(syslog->take(), HasSubstr("file: " + kLockFile + " already locked"));

    // A killed instance leaves no lock behind.
    first.kill();
    Child third = start("en_US.UTF-8", "third");
    EXPECT_TRUE(testkit::waitFor(
        [&] { return testkit::readFile(kLockFile) == std::to_string(third.pid) + std::string(1, '\0'); },
        kStartLimit));
    third.kill();

    // The Chinese catalogues were asked for only on the Chinese system.
    EXPECT_THAT(testkit::readFile(dir->file("first.out")), HasSubstr("use chinese"));
    EXPECT_THAT(testkit::readFile(dir->file("third.out")), Not(HasSubstr("use chinese")));
    std::filesystem::remove(kRoot + "/scan/auth");
}

TEST_F(ScanwrightProgram, NoScannerShowsOneMessageAndEndsWithStatusZero)
{
    ASSERT_TRUE(testkit::writeFile(config, "devices = none\n"));
    Child run = start("de_DE.UTF-8", "none");
    const std::string box = findWindow({"--name", "^no avilable scanner$"});
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(answerWithReturn(box, run), 0);
    EXPECT_THAT(testkit::readFile(dir->file("none.out")), Not(HasSubstr("use chinese")));
}

TEST_F(ScanwrightProgram, AMissingScanFolderEndsWithStatusOne)
{
    std::filesystem::rename(kRoot + "/scan", kRoot + "/scan.away");
    Child run = start();
    const int status = run.wait();
    std::filesystem::rename(kRoot + "/scan.away", kRoot + "/scan");
    EXPECT_EQ(status, 1);
    EXPECT_THAT(syslog->take(), HasSubstr("can't open " + kLockFile + ": No such file or directory"));
}

// The main job: Scan pressed on the main frame scans a page into the result
// page; the raw page file is gone afterwards.
TEST_F(ScanwrightProgram, ScanButtonScansAPage)
{
    std::filesystem::remove(callLog);
    Child run = start("en_US.UTF-8", "scan");
    const std::string window = findWindow({"--pid", QString::number(run.pid)});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(testkit::waitFor([&] { return testkit::readFile(callLog).find("open name=") != std::string::npos; },
                                 kStartLimit));

    // The Scan button: first of the bottom buttons at (210, 410) in the main
    // frame, which lies 70 pixels below the window's top. A click that the
    // listing's cover takes is repeated until the scan starts.
    const QStringList click = {"mousemove", "--window", QString::fromStdString(window), "254", "500", "click", "1"};
    const bool started = testkit::waitFor([&] {
        if (!x->xdotoolSucceeds(click))
            return false;
        return testkit::waitFor([&] { return testkit::readFile(callLog).find("start handle") != std::string::npos; },
                                std::chrono::seconds(2));
    }, std::chrono::seconds(40), std::chrono::milliseconds(10));
    ASSERT_TRUE(started);
    ASSERT_TRUE(testkit::waitFor([&] {
        return testkit::readFile(dir->file("scan.out")).find("into scanFinished slot") != std::string::npos;
    }, std::chrono::seconds(60)));
    const std::string calls = testkit::readFile(callLog);
    for (const char* call : {"option=4 action=1 value=300 -> 0", "option=11 action=1 value=297 -> 0",
                             " -> 0 pages=1", "-> 5 length=0"})
        EXPECT_NE(calls.find(call), std::string::npos) << call;
    EXPECT_THAT(testkit::readFile(dir->file("scan.out")), HasSubstr("into loadPic"));
    for (const auto& entry : std::filesystem::directory_iterator(kRoot + "/scan/tmp"))
        EXPECT_NE(entry.path().extension(), ".rgb") << entry.path();
    run.kill();
}

} // namespace
