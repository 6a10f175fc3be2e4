// The printbeacon program itself under a private X server: a second start
// shows the already-running box and ends with 0 once it is confirmed;
// "-hide" in any case keeps the window hidden; a plain start shows it.
#include "testkit.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kTitle = "岚栖喷墨打印机助手";
// What a start may take at most on a quiet machine, window shown (scaled by
// testkit).
constexpr std::chrono::seconds kStartLimit{60};

class XServer {
public:
    XServer()
    {
        int server = -1;
        display = QString::fromStdString(testkit::startXvfb("1280x800x24", server));
        pid = server;
    }
    ~XServer()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    QString display;

private:
    pid_t pid = -1;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testkit::inSandbox())
            GTEST_SKIP() << "needs the sandbox's private install root";
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()
            || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs Xvfb and xdotool";
        ASSERT_FALSE(x.display.isEmpty());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        program = QString::fromLocal8Bit(qgetenv("PRINTBEACON_BIN"));
        ASSERT_FALSE(program.isEmpty());
    }

    std::unique_ptr<QProcess> start(const QStringList& args)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(program, args);
        EXPECT_TRUE(process->waitForStarted(testkit::scaledMs(30000)));
        return process;
    }
    static void stop(QProcess& process)
    {
        process.kill();
        process.waitForFinished(testkit::scaledMs(5000));
    }

    // Runs xdotool and returns its output lines.
    QStringList xdotool(const QStringList& args)
    {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start("xdotool", args);
        tool.waitForFinished(testkit::scaledMs(15000));
        return QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList visibleWindows(qint64 pid)
    {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
    }
    QString waitVisibleWindow(qint64 pid)
    {
        QStringList found;
        testkit::waitFor([&] { return !(found = visibleWindows(pid)).isEmpty(); },
                         kStartLimit, std::chrono::milliseconds(100));
        return found.value(0);
    }
    // The workers' threads exist once the window is built.
    static bool windowBuilt(qint64 pid)
    {
        const QDir tasks(QString("/proc/%1/task").arg(pid));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + "/comm"));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QThread")
                return true;
        }
        return false;
    }

    XServer x;
    QProcessEnvironment env;
    QString program;
};

} // namespace

TEST_F(ProgramTest, SecondStartShowsTheBoxAndEnds)
{
    auto first = start({"-x", "-HIDE"});
    ASSERT_TRUE(testkit::waitFor([&] { return windowBuilt(first->processId()); }, kStartLimit));

    auto second = start({});
    const QString box = waitVisibleWindow(second->processId());
    ASSERT_FALSE(box.isEmpty()) << "no box from the second start";
    EXPECT_EQ(xdotool({"getwindowname", box}).value(0), QString::fromUtf8(kTitle));
    // The first one, started hidden, shows nothing.
    EXPECT_TRUE(visibleWindows(first->processId()).isEmpty());

    xdotool({"windowfocus", "--sync", box});
    xdotool({"key", "--window", box, "Return"});
    ASSERT_TRUE(second->waitForFinished(testkit::scaledMs(20000)));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);

    // With the first one gone, a plain start shows its fixed window.
    auto third = start({"-hidden"});
    const QString window = waitVisibleWindow(third->processId());
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(xdotool({"getwindowname", window}).value(0), QString::fromUtf8(kTitle));
    const QStringList geometry = xdotool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.join('\n').contains("860x300")) << geometry.join('\n').toStdString();
    stop(*third);
}
