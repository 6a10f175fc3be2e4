// The printer programs' log: file naming, line layout, cut messages and the
// roll-over past 1 MiB.
#include "UtilLog.h"
#include "testkit.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

// Fixture: each test gets a fresh temporary directory, logs into its "log" subdirectory under the
// prefix "log_srv" with logging switched on, and switches logging off afterwards.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogTarget(QString::fromStdString(dir.path()) + "/log", "log_srv");
        SetLogEnable(true);
    }
    void TearDown() override { SetLogEnable(false); }

    static QByteArray content(const QString& path)
    {
        QFile f(path);
        // The open result is not checked, so a file that cannot be opened reads as an empty array
        // and the test's expectation fails instead.
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    testkit::TempDir dir;
};

TEST_F(LogTest, NameAndLineLayout)
{
    const QString name = CurrentLogFile();
    // The expected name is the prefix, a group of eight digits and a group of six digits, then the
    // index 0 of the first file of a run.
    const QRegularExpression pattern(QRegularExpression::escape(QString::fromStdString(dir.path()))
                                     + "/log/log_srv_\\d{8}_\\d{6}_0\\.log$");
    EXPECT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();

    LOG_WRITE("queue %s ret = %d", "Office", -5);
    const QString line = QString::fromLocal8Bit(content(name));
    // The expected line is a bracketed time stamp with milliseconds, then the source file@line and
    // the function name (TestBody, since the macro expands inside gtest's test body), then the
    // formatted message and exactly one newline.
    const QRegularExpression layout(
        "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] \\(\\S*log_test\\.cpp@\\d+ "
        "TestBody\\) queue Office ret = -5\\n$");
    EXPECT_TRUE(layout.match(line).hasMatch()) << line.toStdString();
}

TEST_F(LogTest, OutsideTextIsNeverAFormat)
{
    // The % signs of the argument appear verbatim, so text passed as an argument is never
    // formatted a second time.
    LOG_WRITE("name %s", "%s%n%x");
    EXPECT_TRUE(content(CurrentLogFile()).endsWith(") name %s%n%x\n"));
}

TEST_F(LogTest, LongMessageIsCut)
{
    // The 3000 characters of the message are cut to 1023.
    LOG_WRITE("%s", std::string(3000, 'x').c_str());
    const QByteArray text = content(CurrentLogFile());
    EXPECT_TRUE(text.endsWith(") " + QByteArray(1023, 'x') + "\n"));
}

TEST_F(LogTest, RollsOverOnceTheFileIsLargerThanOneMebibyte)
{
    const QString first = CurrentLogFile();
    {
        QFile f(first);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is made exactly c_iLogRollSize bytes long, which is not yet larger than the
        // limit, so the next write still goes to it and pushes it past the limit; the write after
        // that opens the file with index 1.
        f.write(QByteArray(int(c_iLogRollSize), 'a'));
    }
    LOG_WRITE("still the first file");
    EXPECT_EQ(CurrentLogFile(), first);
    EXPECT_GT(QFileInfo(first).size(), c_iLogRollSize);

    LOG_WRITE("second file");
    const QString second = CurrentLogFile();
    EXPECT_TRUE(second.endsWith("_1.log")) << second.toStdString();
    // Dropping the last six characters ("_0.log" or "_1.log") leaves the same stem, so a roll-over
    // keeps the name and changes only the index.
    EXPECT_EQ(second.left(second.size() - 6), first.left(first.size() - 6));
    EXPECT_TRUE(content(second).endsWith(") second file\n"));
}

TEST_F(LogTest, NothingIsWrittenWhileOff)
{
    const QString name = CurrentLogFile();
    SetLogEnable(false);
    LOG_WRITE("lost");
    // Switching off clears the current name, and the write that follows leaves no file at the name
    // taken before.
    EXPECT_TRUE(CurrentLogFile().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(name));
}
