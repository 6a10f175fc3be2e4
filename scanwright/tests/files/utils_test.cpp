/*
 * Tests the file helpers: path joining, dirname-style parent lookup, recursive folder creation and
 * its printed failure lines, listing and deleting folder trees, deleting and copying files, and
 * reporting failed writes. Each test works in its own testkit::TempDir, so no test sees another's
 * files. The FolderTree fixture builds a tree whose `link` entry is a symlink to a sibling folder;
 * the listing and deleting tests use it to check that links are not followed.
 * WritesReportShortWrites caps file size with FileSizeLimit inside a block, so the cap and the
 * SIGXFSZ handler are restored before the last write.
 */
#include "utils.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_size_limit.h"
#include "testkit.h"

namespace {

// lstat does not follow links, so a symlink to a folder is not counted as a folder.
bool isDir(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FileHelpers, CombinePathFile)
{
    struct Case {
        const char* dir;
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"a/", "/x.jpg", "a/x.jpg"},
        {"", "x", "x"},
        {"a", "  b", "a/b"},
        {"a", " /b", "a/b"},
        {"a", "//b", "a//b"},
        {"/home/u", "vemoScan", "/home/u/vemoScan"},
        {"a", nullptr, "a"},
        {"a", "", "a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(helper::combine_path_file(c.dir, c.file), c.expected)
            << "dir '" << c.dir << "' file '" << (c.file ? c.file : "(null)") << "'";
}

TEST(FileHelpers, FileDirectoryFollowsDirname)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"x", "."},     {"", "."},       {"/", "/"},         {"/a", "/"},
        {"a/b", "a"},   {"/a/b/", "/a"}, {"/a/b/c.conf", "/a/b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(helper::get_file_directory(c.path), c.expected) << "path '" << c.path << "'";
    // Longer than any fixed working buffer.
    std::string longPath = "/" + std::string(3000, 'd') + "/f";
    EXPECT_EQ(helper::get_file_directory(longPath.c_str()), "/" + std::string(3000, 'd'));
}

TEST(FileHelpers, CreateDirectoryMakesEveryLevel)
{
    testkit::TempDir tmp;
    std::string deep = tmp.file("one/two/three");
    EXPECT_TRUE(helper::create_directory(deep.c_str()));
    EXPECT_TRUE(isDir(deep));
    // Calling it again on existing folders still succeeds.
    EXPECT_TRUE(helper::create_directory(deep.c_str())) << "existing folders count as made";
    EXPECT_TRUE(helper::create_directory((tmp.file("x/y") + "/").c_str()));
    EXPECT_TRUE(isDir(tmp.file("x/y")));

    EXPECT_TRUE(helper::create_file_directory(tmp.file("p/q/file.conf").c_str()));
    EXPECT_TRUE(isDir(tmp.file("p/q")));
    // Only the parent folders are made, not the file itself.
    EXPECT_FALSE(testkit::fileExists(tmp.file("p/q/file.conf")));

    // Folder names far beyond any fixed buffer.
    std::string longTree = tmp.path() + "/" + std::string(200, 'a') + "/" +
                           std::string(200, 'b') + "/" + std::string(200, 'c');
    EXPECT_TRUE(helper::create_directory(longTree.c_str()));
    EXPECT_TRUE(isDir(longTree));
}

TEST(FileHelpers, CreateDirectoryReportsFailures)
{
    testkit::TempDir tmp;
    testing::internal::CaptureStdout();
    // A bare name without a slash is refused and nothing is created.
    EXPECT_FALSE(helper::create_directory("plainname"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dir is not directory!/n");
    EXPECT_FALSE(testkit::fileExists("plainname"));

    // A regular file at an inner level makes creating that level fail.
    ASSERT_TRUE(testkit::writeFile(tmp.file("blocker"), "x"));
    std::string blocked = tmp.file("blocker/sub");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(helper::create_directory(blocked.c_str()));
    // One line for the blocked level and one for the path itself.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              blocked + " created failed!/n" + blocked + " created failed!/n");

    // A path holding printf directives is printed as it is.
    std::string directives = tmp.file("%s%n%d/sub");
    ASSERT_TRUE(testkit::writeFile(tmp.file("%s%n%d"), "x"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(helper::create_directory(directives.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              directives + " created failed!/n" + directives + " created failed!/n");
}

class FolderTree : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(helper::create_directory(tmp.file("tree/sub").c_str()));
        ASSERT_TRUE(testkit::writeFile(tmp.file("tree/file.txt"), "f"));
        ASSERT_TRUE(testkit::writeFile(tmp.file("tree/sub/inner.txt"), "i"));
        ASSERT_TRUE(helper::create_directory(tmp.file("outside").c_str()));
        ASSERT_TRUE(testkit::writeFile(tmp.file("outside/keep.txt"), "k"));
        // The link points outside the tree, so following it would reach outside/keep.txt.
        ASSERT_EQ(::symlink(tmp.file("outside").c_str(), tmp.file("tree/link").c_str()), 0);
    }
    testkit::TempDir tmp;
};

TEST_F(FolderTree, EnumDirectoryListsDepthFirstWithoutFollowingLinks)
{
    const std::string root = tmp.file("tree");
    std::vector<std::string> all;
    // outside/keep.txt must not appear, because the link is listed but not entered. Only one
    // ordering is checked: a folder comes directly before its own entries.
    ASSERT_TRUE(helper::enum_directory(root.c_str(), all, true));
    std::vector<std::string> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{root + "/file.txt", root + "/link",
                                                root + "/sub", root + "/sub/inner.txt"}));
    auto sub = std::find(all.begin(), all.end(), root + "/sub");
    ASSERT_NE(sub, all.end());
    ASSERT_NE(sub + 1, all.end());
    EXPECT_EQ(*(sub + 1), root + "/sub/inner.txt") << "a folder's entries follow it";

    // The listing is appended to what is already in the vector, so "kept" stays first.
    std::vector<std::string> flat{"kept"};
    ASSERT_TRUE(helper::enum_directory(root.c_str(), flat, false));
    std::sort(flat.begin() + 1, flat.end());
    EXPECT_EQ(flat, (std::vector<std::string>{"kept", root + "/file.txt", root + "/link",
                                              root + "/sub"}));

    std::vector<std::string> none;
    // A missing root returns false and adds nothing.
    EXPECT_FALSE(helper::enum_directory(tmp.file("missing").c_str(), none, true));
    EXPECT_TRUE(none.empty());
}

TEST_F(FolderTree, DeleteDirectoryLeavesLinkTargetsAlone)
{
    // The tree's link is removed, but the folder it points to keeps its file.
    EXPECT_TRUE(helper::delete_directory(tmp.file("tree").c_str()));
    EXPECT_FALSE(testkit::fileExists(tmp.file("tree")));
    EXPECT_EQ(testkit::readFile(tmp.file("outside/keep.txt")), "k");

    // A link given as the folder is removed itself.
    ASSERT_EQ(::symlink(tmp.file("outside").c_str(), tmp.file("alias").c_str()), 0);
    EXPECT_TRUE(helper::delete_directory(tmp.file("alias").c_str()));
    EXPECT_FALSE(testkit::fileExists(tmp.file("alias")));
    EXPECT_EQ(testkit::readFile(tmp.file("outside/keep.txt")), "k");
}

TEST(FileHelpers, DeleteFile)
{
    testkit::TempDir tmp;
    ASSERT_TRUE(testkit::writeFile(tmp.file("a"), "x"));
    EXPECT_TRUE(helper::delete_file(tmp.file("a").c_str()));
    EXPECT_FALSE(testkit::fileExists(tmp.file("a")));
    // Deleting a file that no longer exists still reports success.
    EXPECT_TRUE(helper::delete_file(tmp.file("a").c_str()));
}

TEST(FileHelpers, CopyFile)
{
    testkit::TempDir tmp;
    std::string content(20000, '\0');
    // Byte i is i*7 truncated to a char, so zero bytes appear too and the copy must be binary.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    const std::string src = tmp.file("src.bin");
    ASSERT_TRUE(testkit::writeFile(src, content));

    // Into a new folder tree, then into an existing folder under the source's name.
    EXPECT_TRUE(helper::copy_file(src.c_str(), tmp.file("a/b/copy.bin").c_str(), false));
    EXPECT_EQ(testkit::readFile(tmp.file("a/b/copy.bin")), content);
    // When the destination is a folder, the copy takes the source's file name.
    EXPECT_TRUE(helper::copy_file(src.c_str(), tmp.file("a/b").c_str(), false));
    EXPECT_EQ(testkit::readFile(tmp.file("a/b/src.bin")), content);

    // removeFirst replaces a link instead of writing through it.
    ASSERT_TRUE(testkit::writeFile(tmp.file("victim"), "untouched"));
    ASSERT_EQ(::symlink(tmp.file("victim").c_str(), tmp.file("link").c_str()), 0);
    // With removeFirst, the link itself is replaced, so its target keeps "untouched".
    EXPECT_TRUE(helper::copy_file(src.c_str(), tmp.file("link").c_str(), true));
    EXPECT_EQ(testkit::readFile(tmp.file("victim")), "untouched");
    EXPECT_EQ(testkit::readFile(tmp.file("link")), content);

    EXPECT_FALSE(helper::copy_file(tmp.file("missing").c_str(), tmp.file("x").c_str(), false));
    EXPECT_FALSE(helper::copy_file(tmp.file("a").c_str(), tmp.file("x").c_str(), false))
        << "a folder is no source";
    EXPECT_FALSE(testkit::fileExists(tmp.file("x")));
    // Copying a file onto itself fails and leaves it at full length.
    EXPECT_FALSE(helper::copy_file(src.c_str(), src.c_str(), false));
    EXPECT_EQ(testkit::readFile(src), content) << "copying onto itself must not truncate";
}

TEST(FileHelpers, WritesReportShortWrites)
{
    testkit::TempDir tmp;
    const std::string big(64 * 1024, 'z');
    const std::string src = tmp.file("big");
    ASSERT_TRUE(testkit::writeFile(src, big));

    const unsigned char small[] = {1, 2, 3};
    EXPECT_TRUE(helper::write_buffer_to_file(tmp.file("small").c_str(), small, sizeof small));
    EXPECT_EQ(testkit::readFile(tmp.file("small")), std::string("\1\2\3"));
    {
        // A 4096-byte cap makes both 64 KiB writes fail partway. The block ends the cap before the
        // next write.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(helper::copy_file(src.c_str(), tmp.file("copy").c_str(), false));
        EXPECT_FALSE(helper::write_buffer_to_file(
            tmp.file("buffer").c_str(), reinterpret_cast<const unsigned char*>(big.data()),
            static_cast<unsigned>(big.size())));
    }
    // The parent folders are not created, so the write fails.
    EXPECT_FALSE(helper::write_buffer_to_file((tmp.file("no/such/folder/f")).c_str(), small,
                                              sizeof small));
}

} // namespace
