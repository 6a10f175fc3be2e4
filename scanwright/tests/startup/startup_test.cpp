// Instance lock, shared files and the removal of temporary files.
#include "startup/AppStartup.h"
#include "startup/SharedFiles.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// already_running's answer in a separate process.
int lockFromChild(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(already_running(path.c_str()));
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lock file's content, read through the descriptor that holds the lock
// (closing any other descriptor of the file would drop the lock).
std::string lockedContent()
{
    char buffer[64];
    const ssize_t n = pread(instanceLockDescriptor(), buffer, sizeof buffer, 0);
    return n < 0 ? std::string("<unreadable>") : std::string(buffer, static_cast<size_t>(n));
}

TEST(InstanceLock, HoldsTheLockWithThePidAndItsNulThroughTheModeChange)
{
    testkit::TempDir dir;
    const std::string path = dir.file("vemodaemon.pid");
    ASSERT_TRUE(testkit::writeFile(path, "previous content, much longer than a pid\n"));

    ASSERT_EQ(already_running(path.c_str()), 0);
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(lockedContent(), pid + std::string(1, '\0'));
    EXPECT_EQ(lockFromChild(path), 1);

    // The lock file is one of the shared files: its mode changes through the
    // descriptor that holds the lock, and the lock stays.
    ASSERT_GE(instanceLockDescriptor(), 0);
    EXPECT_TRUE(sharedfiles::makeWorldWritable(path, instanceLockDescriptor()));
    EXPECT_EQ(modeOf(path) & 07777, 0777u);
    EXPECT_EQ(lockFromChild(path), 1);
    EXPECT_EQ(lockedContent(), pid + std::string(1, '\0'));
}

TEST(SharedFiles, CreatesMissingKeepsContentAndLeavesPlantedEntriesAlone)
{
    testkit::TempDir dir;
    const std::string missing = dir.file("auth");
    const std::string existing = dir.file("scanwright.conf");
    const std::string target = dir.file("elsewhere");
    const std::string link = dir.file("scanwrightLog.log");
    const std::string fifo = dir.file("vemoLogDaemon.pid");
    ASSERT_TRUE(testkit::writeFile(existing, "{}"));
    ASSERT_TRUE(testkit::writeFile(target, "not ours"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_TRUE(sharedfiles::makeWorldWritable(missing, -1));
    EXPECT_EQ(testkit::readFile(missing), "");
    EXPECT_EQ(modeOf(missing), S_IFREG | 0777);

    EXPECT_TRUE(sharedfiles::makeWorldWritable(existing, -1));
    EXPECT_EQ(testkit::readFile(existing), "{}");
    EXPECT_EQ(modeOf(existing), S_IFREG | 0777);

    EXPECT_FALSE(sharedfiles::makeWorldWritable(link, -1));
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(modeOf(target), S_IFREG | 0600);

    EXPECT_FALSE(sharedfiles::makeWorldWritable(fifo, -1));
    EXPECT_EQ(modeOf(fifo), S_IFIFO | 0600);
}

TEST(SharedFiles, TheFiveFilesInTheirOrder)
{
    const std::string scan = "/opt/vemo/vemo-printer-t580/scan/";
    EXPECT_EQ(sharedfiles::sharedFilePaths(),
              (std::vector<std::string>{scan + "auth", scan + "scanwright.conf", scan + "scanwrightLog.log",
                                        scan + "vemodaemon.pid", scan + "vemoLogDaemon.pid"}));
    EXPECT_EQ(std::string(kInstanceLockPath), scan + "vemodaemon.pid");
}

TEST(TemporaryFiles, RemovesFilesBelowWithoutFollowingLinks)
{
    testkit::TempDir dir;
    const std::string tmp = dir.file("tmp");
    const std::string outside = dir.file("outside");
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tmp + "/ocr").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tmp + "/ocr/deep").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_TRUE(testkit::writeFile(tmp + "/page_1.jpg", "x"));
    ASSERT_TRUE(testkit::writeFile(tmp + "/ocr/run.txt", "x"));
    ASSERT_TRUE(testkit::writeFile(tmp + "/ocr/deep/run.png", "x"));
    ASSERT_TRUE(testkit::writeFile(tmp + "/.hidden", "x"));
    ASSERT_TRUE(testkit::writeFile(outside + "/keep.txt", "x"));
    ASSERT_EQ(symlink(outside.c_str(), (tmp + "/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (tmp + "/filelink").c_str()), 0);

    EXPECT_TRUE(sharedfiles::removeFilesBelow(tmp + "/"));
    EXPECT_FALSE(testkit::fileExists(tmp + "/page_1.jpg"));
    EXPECT_FALSE(testkit::fileExists(tmp + "/ocr/run.txt"));
    EXPECT_FALSE(testkit::fileExists(tmp + "/ocr/deep/run.png"));
    EXPECT_TRUE(S_ISDIR(modeOf(tmp + "/ocr/deep")));
    EXPECT_EQ(modeOf(tmp + "/dirlink"), 0u);
    EXPECT_EQ(modeOf(tmp + "/filelink"), 0u);
    EXPECT_TRUE(testkit::fileExists(tmp + "/.hidden"));
    EXPECT_TRUE(testkit::fileExists(outside + "/keep.txt"));

    // A temporary folder that is itself a link is not entered.
    const std::string linkedTmp = dir.file("linked");
    ASSERT_EQ(symlink(outside.c_str(), linkedTmp.c_str()), 0);
    EXPECT_TRUE(sharedfiles::removeFilesBelow(linkedTmp + "/"));
    EXPECT_TRUE(testkit::fileExists(outside + "/keep.txt"));
    EXPECT_FALSE(sharedfiles::removeFilesBelow(""));
}

TEST(Translations, ChineseLocalesOnly)
{
    const struct {
        const char* name;
        bool chinese;
    } cases[] = {{"zh_CN", true}, {"zh_TW", true}, {"zh_HK", true}, {"en_HK", true},
                 {"de_DE", false}, {"en_US", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isChineseLocale(QLocale(c.name)), c.chinese) << c.name;
}

} // namespace
