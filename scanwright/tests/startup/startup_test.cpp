// Instance lock, shared files, the profile through a start and a close, and
// the removal of temporary files.
#include "policy/profile.h"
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

// The profile as a start and a close leave it: loaded, then prepared as a
// shared file, later saved. A file that is no JSON stays as it was; a JSON
// value without a version (of the right type) is discarded, and the start
// makes the missing file again, empty, which loads as nothing, as the
// defaults in use; the close writes them. Never a mix or half a file.
Json::Value defaultsAsJson(const std::string& path)
{
    Json::Value value;
    vemo::profile(path).to_value(value);
    return value;
}

TEST(SharedFiles, AProfileThatFailsToLoadEndsAsItWasOrAsTheDefaults)
{
    const std::string deep(5000, '[');
    const std::string bigString = "{\"config\": {\"file_rule\": \"" + std::string(1 << 20, 'a') + "\"}}";
    const struct {
        const char* what;
        std::string bytes;
        bool discarded; // else kept as it was
    } cases[] = {
        {"wrong types, the version too",
         "{\"version\": true, \"config\": 5, \"scanners\": \"x\", \"policy_index\": []}", true},
        {"an array", "[1, \"a\", null]", true},
        {"binary that begins like a number", std::string("7\x9a\0\xff\x10\x01rest", 10), true},
        {"a long string, no version", bigString, true},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), false},
        {"truncated", "{\"version\": \"1.0\", \"config\": {\"paper", false},
        {"deeply nested", deep, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const std::string path = dir.file("scan/scanwright.conf");
        ASSERT_EQ(mkdir(dir.file("scan").c_str(), 0755), 0);
        ASSERT_TRUE(testkit::writeFile(path, c.bytes));

        vemo::profile profile(path);
        EXPECT_EQ(profile.load(path.c_str()), c.discarded);
        EXPECT_TRUE(sharedfiles::makeWorldWritable(path, -1));
        EXPECT_EQ(testkit::readFile(path), c.discarded ? std::string() : c.bytes);
        Json::Value inUse;
        profile.to_value(inUse);
        EXPECT_EQ(inUse, defaultsAsJson(path)) << "the program runs on the defaults";
        EXPECT_FALSE(vemo::profile(path).load(path.c_str())) << "what the file holds loads as nothing";

        ASSERT_TRUE(profile.save(path.c_str()));
        vemo::profile next(path);
        ASSERT_TRUE(next.load(path.c_str()));
        EXPECT_EQ(next.version, "1.0");
        Json::Value reloaded;
        next.to_value(reloaded);
        EXPECT_EQ(reloaded, defaultsAsJson(path));
    }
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
