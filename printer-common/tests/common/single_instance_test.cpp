// The single-instance test: the listing rule, and a real `ps` run against
// processes of a program name of our own.
#include "UtilProcess.h"
#include "testkit.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The cases show the listing rule: the header and lines with too few columns are skipped, the name
// must match exactly and with the same case ("printwatch2" and "PrintWatch" do not count), words
// after the name are allowed, and a name longer than 15 characters is compared by its first 15.
TEST(SingleInstance, CountsListingLines)
{
    struct Case {
        const char* listing;
        const char* name;
        int count;
    } cases[] = {
        {"    PID TTY          TIME CMD\n  101 ?        00:00:01 printwatch\n", "printwatch", 1},
        {"  101 ?        00:00:01 printwatch\n  202 ?        00:00:00 printwatch\n", "printwatch", 2},
        {"  101 ?        00:00:01 PrintWatch\n", "printwatch", 0},  // line not selected
        {"  101 ?        00:00:01 printwatch\n  303 ?  printwatch\n", "printwatch", 1},
        {"  101 ?        00:00:01 printwatch2\n", "printwatch", 0},
        {"  101 ?        00:00:01 printwatch extra\n", "printwatch", 1},
        // ps shows 15 characters of a name.
        {"  101 ?        00:00:01 averyveryverylo\n", "averyveryverylongname", 1},
        {"", "printwatch", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountProcessLines(c.listing, c.name), c.count) << c.listing;
}

TEST(SingleInstance, RunsPsAndRemovesItsCapture)
{
    testkit::TempDir dir;
    const std::string program = dir.file("vemoprobe42");
    // A copy of sleep under a name of the test's own, so that no unrelated process shows up in the
    // ps listing under that name.
    ASSERT_TRUE(QFile::copy("/bin/sleep", QString::fromStdString(program)));

    // The child runs the copy for 30 seconds; _exit(127) ends it if exec fails, so the child never
    // runs on into the test's code.
    auto start = [&]() {
        const pid_t pid = fork();
        if (pid == 0) {
            execl(program.c_str(), "vemoprobe42", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    // SIGKILL and then waitpid to reap the child, so that no zombie of it is left behind in the
    // process table.
    auto stop = [](pid_t pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    };

    const QString capture = QString::fromStdString(dir.file("temp/pslist.20240131142502"));
    const pid_t first = start();
    // Waits until the child's /proc exe link points at the copy, meaning exec has happened; before
    // that, the child still runs the test binary.
    EXPECT_TRUE(testkit::waitFor([&] {
        return QFileInfo::exists(QString("/proc/%1/exe").arg(first))
               && QFileInfo(QString("/proc/%1/exe").arg(first)).symLinkTarget().endsWith("vemoprobe42");
    }));
    // One running process under the name is not enough; the check turns true only once a second
    // one runs.
    EXPECT_FALSE(CheckIsRunning(capture, "vemoprobe42"));
    const pid_t second = start();
    EXPECT_TRUE(testkit::waitFor([&] { return CheckIsRunning(capture, "vemoprobe42"); }));
    // The capture file used by the check is removed afterwards.
    EXPECT_FALSE(QFileInfo::exists(capture));
    stop(first);
    stop(second);
    EXPECT_FALSE(CheckIsRunning(capture, "vemoprobe42"));
}

TEST(SingleInstance, ProgramThatCannotStart)
{
    testkit::TempDir dir;
    // A program that cannot start gives -1; otherwise the result is the program's exit status, and
    // its standard output goes to the file.
    EXPECT_EQ(RunProgramToFile("/nonexistent/program", {}, QString::fromStdString(dir.file("out"))), -1);
    EXPECT_EQ(RunProgramToFile("sh", {"-c", "echo hi; exit 3"}, QString::fromStdString(dir.file("out"))), 3);
    EXPECT_EQ(testkit::readFile(dir.file("out")), "hi\n");
}

// A capture goes to a new file of its own: a stale capture is replaced, and
// a link or a FIFO planted at its name is refused without running anything.
TEST(SingleInstance, CaptureIsCreatedAnew)
{
    testkit::TempDir dir;
    const std::string target = dir.file("precious");
    ASSERT_TRUE(testkit::writeFile(target, "keep"));
    const std::string out = dir.file("out");
    const std::string ran = dir.file("ran");
    const QString capture = QString::fromStdString(out);
    const QStringList probe = {"-c", QString::fromStdString("echo listing; touch " + ran)};

    // The stale capture is longer than the new output, so reading back exactly "listing\n" proves
    // the file was truncated and did not just start a new write from the beginning.
    ASSERT_TRUE(testkit::writeFile(out, "stale capture, much longer than the new one"));
    EXPECT_EQ(RunProgramToFile("sh", probe, capture), 0);
    EXPECT_EQ(testkit::readFile(out), "listing\n");
    ::unlink(out.c_str());
    ::unlink(ran.c_str());

    // With a symbolic link at the capture name, the run is refused: the link's target keeps its
    // content and the link stays in place.
    ASSERT_EQ(::symlink(target.c_str(), out.c_str()), 0);
    EXPECT_EQ(RunProgramToFile("sh", probe, capture), -1);
    EXPECT_EQ(testkit::readFile(target), "keep");
    EXPECT_TRUE(QFileInfo(capture).isSymLink());
    ::unlink(out.c_str());

    // With a FIFO at the name, the run is also refused, and the missing "ran" file proves that sh
    // never started.
    ASSERT_EQ(::mkfifo(out.c_str(), 0666), 0);
    EXPECT_EQ(RunProgramToFile("sh", probe, capture), -1);
    EXPECT_FALSE(testkit::fileExists(ran));

    // RunProgram returns the exit status without a capture file.
    EXPECT_EQ(RunProgram("sh", {"-c", "echo quiet; exit 4"}), 4);
}
