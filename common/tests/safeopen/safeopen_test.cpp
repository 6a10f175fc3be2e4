/*
 * Tests safeopen against things placed at a file's name in a temporary folder. Each Planted case
 * builds a link, FIFO, folder, foreign-owned file or hard link at the name. Every Write mode is
 * then tried through openWrite, read-write openWrite and openStream, and the target must stay
 * unchanged. Further tests cover contents across the modes, links in the folder part, and
 * AtomicFile replacement.
 */
#include "SafeOpen.h"

#include "testkit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <string>

using safeopen::Write;

namespace {

// A user id other than ours, used with chown, which needs root.
constexpr uid_t kOtherUser = 65534;

struct Planted {
    const char* name;
    std::function<void(const std::string& file, const std::string& target)> plant;
    bool needsRoot;
};

std::string fileMode(const std::string& path)
{
    // lstat reports a link itself rather than its target. Only the permission bits are kept, as a
    // decimal string compared against std::to_string of an octal literal.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    return std::to_string(st.st_mode & 07777);
}

// Counts entries other than "." and "..", to show that no temporary file is left behind.
int countEntries(const std::string& dir)
{
    int n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                ++n;
        ::closedir(d);
    }
    return n;
}

} // namespace

// Every way to write refuses what someone else may have planted at the
// name, and leaves the planted target as it was.
TEST(SafeOpen, RefusesPlantedFiles)
{
    const bool root = ::geteuid() == 0;
    const Planted cases[] = {
        {"link to a file", [](const std::string& f, const std::string& t) { ASSERT_EQ(::symlink(t.c_str(), f.c_str()), 0); }, false},
        {"dangling link", [](const std::string& f, const std::string& t) { ASSERT_EQ(::symlink((t + ".none").c_str(), f.c_str()), 0); }, false},
        {"fifo", [](const std::string& f, const std::string&) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); }, false},
        {"folder", [](const std::string& f, const std::string&) { ASSERT_EQ(::mkdir(f.c_str(), 0777), 0); }, false},
        {"file of another user", [](const std::string& f, const std::string&) {
             ASSERT_TRUE(testkit::writeFile(f, "theirs"));
             ASSERT_EQ(::chown(f.c_str(), kOtherUser, kOtherUser), 0);
         }, true},
        {"hard link to a file", [](const std::string& f, const std::string& t) { ASSERT_EQ(::link(t.c_str(), f.c_str()), 0); }, false},
    };
    for (const Planted& c : cases) {
        // chown to another user needs root, so that case is skipped otherwise.
        if (c.needsRoot && !root)
            continue;
        for (Write how : {Write::Truncate, Write::Append, Write::Keep, Write::Exclusive}) {
            // A failure report names the case and the Write value, for example "fifo / mode 2" for
            // Keep.
            SCOPED_TRACE(std::string(c.name) + " / mode " + std::to_string(static_cast<int>(how)));
            // A fresh folder for each mode, so every plant starts on an empty name.
            testkit::TempDir dir;
            const std::string target = dir.file("target");
            ASSERT_TRUE(testkit::writeFile(target, "precious"));
            const std::string file = dir.file("log");
            c.plant(file, target);

            EXPECT_FALSE(safeopen::openWrite(file, how).valid());
            EXPECT_FALSE(safeopen::openWrite(file, how, 0644, true).valid());
            EXPECT_FALSE(safeopen::openStream(file, &how));
            EXPECT_EQ(testkit::readFile(target), "precious");
            const std::string name = c.name;
            // These three are not checked for reading here; the hard link is checked below and can
            // be read.
            if (name != "folder" && name != "dangling link" && name != "hard link to a file")
                EXPECT_FALSE(safeopen::openRead(file).valid());
            // The foreign file still holds its content, because Truncate empties a file only after
            // the checks.
            if (name == "file of another user")
                EXPECT_EQ(testkit::readFile(file), "theirs");
            if (name == "hard link to a file") {
                // Both names stay; reading is harmless.
                EXPECT_EQ(testkit::readFile(file), "precious");
                EXPECT_TRUE(safeopen::openRead(file).valid());
                errno = 0;
                safeopen::openWrite(file, how);
                // Exclusive fails at the open with EEXIST. The other modes reach the link count
                // check and fail with EMLINK.
                EXPECT_EQ(errno, how == Write::Exclusive ? EEXIST : EMLINK);
            }
        }
    }
}

TEST(SafeOpen, WritesRegularFiles)
{
    testkit::TempDir dir;
    const std::string file = dir.file("f");
    {
        safeopen::UniqueFd fd = safeopen::openWrite(file, Write::Truncate, 0600);
        ASSERT_TRUE(fd.valid());
        ASSERT_TRUE(safeopen::writeAll(fd.get(), "abcdef", 6));
        EXPECT_TRUE(fd.close());
    }
    EXPECT_EQ(fileMode(file), std::to_string(0600));
    {
        safeopen::UniqueFd fd = safeopen::openWrite(file, Write::Append);
        ASSERT_TRUE(safeopen::writeAll(fd.get(), "gh", 2));
    }
    EXPECT_EQ(testkit::readFile(file), "abcdefgh");
    {
        safeopen::UniqueFd fd = safeopen::openWrite(file, Write::Keep);
        ASSERT_TRUE(safeopen::writeAll(fd.get(), "XY", 2));
    }
    // Keep writes from offset 0, so "abcdefgh" becomes "XYcdefgh".
    EXPECT_EQ(testkit::readFile(file), "XYcdefgh");
    {
        safeopen::UniqueFd fd = safeopen::openWrite(file, Write::Truncate);
        ASSERT_TRUE(safeopen::writeAll(fd.get(), "1", 1));
    }
    std::string content;
    ASSERT_TRUE(safeopen::readAll(file, content));
    EXPECT_EQ(content, "1");

    // Exclusive creation refuses even our own existing file.
    EXPECT_FALSE(safeopen::openWrite(file, Write::Exclusive).valid());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testkit::readFile(file), "1");
    EXPECT_TRUE(safeopen::openWrite(dir.file("new"), Write::Exclusive).valid());
    EXPECT_TRUE(testkit::fileExists(dir.file("new")));

    // The descriptor is blocking again after the checks.
    safeopen::UniqueFd fd = safeopen::openRead(file);
    // acceptOpened cleared the O_NONBLOCK used for the open.
    EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
}

// A link among the folders is followed only where the folder holding it is
// not writable by others.
TEST(SafeOpen, LinksInTheFolderPart)
{
    testkit::TempDir dir;
    const std::string real = dir.file("real");
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    const std::string privateDir = dir.file("private");
    const std::string sharedDir = dir.file("shared");
    ASSERT_EQ(::mkdir(privateDir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(sharedDir.c_str(), 0777), 0);
    // chmod sets the sticky and world-write bits that mkdir's mode may lose to the umask.
    ASSERT_EQ(::chmod(sharedDir.c_str(), 01777), 0);
    ASSERT_EQ(::symlink(real.c_str(), (privateDir + "/to").c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), (sharedDir + "/to").c_str()), 0);

    // private is 0755, not writable by others, so its link is followed and the file appears in
    // real.
    EXPECT_TRUE(safeopen::openWrite(privateDir + "/to/a", Write::Truncate).valid());
    EXPECT_TRUE(testkit::fileExists(real + "/a"));

    errno = 0;
    EXPECT_FALSE(safeopen::openWrite(sharedDir + "/to/b", Write::Truncate).valid());
    // ELOOP comes from the link sitting in a folder writable by others.
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(testkit::fileExists(real + "/b"));
    // AtomicFile walks the folders in the same way, so replacement is refused too.
    EXPECT_FALSE(safeopen::replaceFile(sharedDir + "/to/c", "x"));
    EXPECT_FALSE(testkit::fileExists(real + "/c"));
}

TEST(SafeOpen, ReplaceFile)
{
    testkit::TempDir dir;
    const std::string file = dir.file("list.ini");
    ASSERT_TRUE(safeopen::replaceFile(file, "one", 0640));
    EXPECT_EQ(testkit::readFile(file), "one");

    // Keeps the mode of the file it replaces; a planted link is replaced,
    // not followed.
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    // The 0666 comes from the replaced file's mode, not from the default 0644 argument.
    ASSERT_TRUE(safeopen::replaceFile(file, std::string("two")));
    EXPECT_EQ(fileMode(file), std::to_string(0666));
    EXPECT_EQ(testkit::readFile(file), "two");

    const std::string target = dir.file("target");
    ASSERT_TRUE(testkit::writeFile(target, "precious"));
    const std::string link = dir.file("status.dat");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // The rename puts a regular file where the link was, and the target keeps its content.
    ASSERT_TRUE(safeopen::replaceFile(link, std::string("new")));
    EXPECT_EQ(testkit::readFile(target), "precious");
    EXPECT_EQ(testkit::readFile(link), "new");
    // list.ini, target and status.dat are the only entries, with no temporaries left.
    EXPECT_EQ(countEntries(dir.path()), 3);

    // An uncommitted file leaves nothing behind.
    {
        safeopen::AtomicFile partial;
        ASSERT_TRUE(partial.open(dir.file("other")));
        ASSERT_TRUE(safeopen::writeAll(partial.fd(), "x", 1));
    }
    // partial's destructor removed its temporary, and "other" was never created.
    EXPECT_EQ(countEntries(dir.path()), 3);
    // The folder "missing" cannot be opened, so nothing is created.
    EXPECT_FALSE(safeopen::replaceFile(dir.file("missing/x"), std::string("x")));
}
