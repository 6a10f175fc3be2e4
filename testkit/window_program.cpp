/*
 * Runs one printer tool as a child process on the fixture's private X server and drives its
 * windows. SetUp either skips the test or calls the subclass's preparePrinters; the test then
 * calls start, waitForMainWindow and confirmQuestion in that order, all sharing `program` and the
 * XSession `x`. TearDown ends the process only when start created one.
 */
#include "window_program.h"

#include <QFile>
#include <QProcessEnvironment>

namespace testkit {

WindowProgramTest::WindowProgramTest(const char* tag, const char* program, const char* title)
    : dir(tag), m_programVariable(program), m_title(QString::fromUtf8(title))
{
}

void WindowProgramTest::SetUp()
{
    // GTEST_SKIP in SetUp skips the test body, but TearDown still runs, where `program` is still
    // null.
    if (!inSandbox())
        GTEST_SKIP() << "needs the sandbox's private install root";
    if (!x.ok())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    preparePrinters();
}

void WindowProgramTest::TearDown()
{
    if (program) {
        program->kill();
        // Waiting after the kill lets the child end before the fixture's members are destroyed.
        program->waitForFinished(scaledMs(10000));
    }
}

void WindowProgramTest::writePrinterList(const char* text)
{
    QFile list("/opt/vemo/vemo-printer-t580/cfg/printerlist.ini");
    // An ASSERT leaves only this function on failure, so the caller's test goes on.
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(text);
}

void WindowProgramTest::start()
{
    QProcessEnvironment env = x.environment();
    env.insert("LD_LIBRARY_PATH", QString::fromStdString(buildDir() + "/platform-standins/fakeusb"));
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(env);
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    // When the named variable is unset, the path is empty, so the process cannot start and
    // waitForStarted fails.
    program->start(QString::fromLocal8Bit(qgetenv(m_programVariable)), QStringList());
    ASSERT_TRUE(program->waitForStarted(scaledMs(30000)));
}

QString WindowProgramTest::waitForMainWindow(const char* size)
{
    const QString window = x.waitForWindow(program->processId());
    if (window.isEmpty())
        return window;
    // EXPECT rather than ASSERT: a wrong title or size is reported, yet the window is still
    // returned.
    EXPECT_EQ(x.windowName(window), m_title);
    const QStringList geometry = x.xdotool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.join('\n').contains(size)) << geometry.join('\n').toStdString();
    return window;
}

void WindowProgramTest::confirmQuestion(const QString& window, QString& answer)
{
    const QString question = x.waitForWindow(program->processId(), {window});
    ASSERT_FALSE(question.isEmpty()) << "no confirmation box";
    EXPECT_EQ(x.windowName(question), m_title);
    // Focus starts on Cancel; Tab moves it to OK and space presses it.
    x.press(question, {"Tab", "space"});
    ASSERT_TRUE(x.waitUntilGone(program->processId(), question));
    // The question box is gone by now, so the next new window beside `window` is the answer box.
    answer = x.waitForWindow(program->processId(), {window});
    ASSERT_FALSE(answer.isEmpty()) << "no answer box";
}

} // namespace testkit
