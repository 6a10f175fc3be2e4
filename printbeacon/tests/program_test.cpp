// The printbeacon program itself under a private X server: a second start
// shows the already-running box and ends with 0 once it is confirmed;
// "-hide" in any case keeps the window hidden; a plain start shows it.
#include "testkit.h"
#include "xsession.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

const char* const kTitle = "岚栖喷墨打印机助手";
// What a start may take at most on a quiet machine, window shown (scaled by
// testkit).
constexpr std::chrono::seconds kStartLimit{60};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testkit::inSandbox())
            GTEST_SKIP() << "needs the sandbox's private install root";
        if (!x.toolsFound())
            GTEST_SKIP() << "needs Xvfb and xdotool";
        ASSERT_FALSE(x.display().isEmpty());
        program = QString::fromLocal8Bit(qgetenv("PRINTBEACON_BIN"));
        ASSERT_FALSE(program.isEmpty());
    }

    std::unique_ptr<QProcess> start(const QStringList& args)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(x.environment());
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

    testkit::XSession x{"1280x800x24"};
    QString program;
};

} // namespace

TEST_F(ProgramTest, SecondStartShowsTheBoxAndEnds)
{
    auto first = start({"-x", "-HIDE"});
    ASSERT_TRUE(testkit::waitFor([&] { return windowBuilt(first->processId()); }, kStartLimit));

    auto second = start({});
    const QString box = x.waitForWindow(second->processId(), {}, kStartLimit);
    ASSERT_FALSE(box.isEmpty()) << "no box from the second start";
    EXPECT_EQ(x.windowName(box), QString::fromUtf8(kTitle));
    // The first one, started hidden, shows nothing.
    EXPECT_TRUE(x.visibleWindows(first->processId()).isEmpty());

    x.xdotool({"windowfocus", "--sync", box});
    x.xdotool({"key", "--window", box, "Return"});
    ASSERT_TRUE(second->waitForFinished(testkit::scaledMs(20000)));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);

    // With the first one gone, a plain start shows its fixed window.
    auto third = start({"-hidden"});
    const QString window = x.waitForWindow(third->processId(), {}, kStartLimit);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(x.windowName(window), QString::fromUtf8(kTitle));
    const QStringList geometry = x.xdotool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.join('\n').contains("860x300")) << geometry.join('\n').toStdString();
    stop(*third);
}
