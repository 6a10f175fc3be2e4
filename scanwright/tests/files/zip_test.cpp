/*
 * Tests zip_compress against a small folder tree built in the fixture, reading each archive back
 * with Python's zipfile rather than with the code under test. Every listed entry has method 0,
 * zipfile's ZIP_STORED, so data is stored uncompressed. Folders, including an empty one, get no
 * entries of their own, and a symlink in the tree is left out. Error cases return -1, a source
 * that is neither file nor folder returns 0 and writes nothing, and a file size cap makes packing
 * fail.
 */
#include "sdk/zip_compress.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_size_limit.h"
#include "testkit.h"
#include "utils.h"

namespace {

// Lists an archive with Python's zipfile, one "name method size" line per
// entry, sorted, after checking every entry's CRC.
std::string listArchive(const testkit::TempDir& tmp, const std::string& archive)
{
    const std::string script = tmp.file("list.py");
    testkit::writeFile(script,
                       "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "bad = z.testzip()\n"
                       "if bad: print('BAD CRC', bad)\n"
                       "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                       "    print(i.filename, i.compress_type, i.file_size)\n");
    // Paths are single-quoted for the shell, and stderr is merged in so that a Python error shows
    // up in the compared text.
    const std::string command = "python3 '" + script + "' '" + archive + "' 2>&1";
    std::string out;
    // If the pipe cannot be opened the result is empty, which fails any listing comparison.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The tree holds nested folders, an empty folder, an empty file, a 100000-byte file and a symlink
// pointing to a file outside the packed folder.
class ZipTree : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(helper::create_directory(tmp.file("pack/OFD_1/Doc_0/Res").c_str()));
        ASSERT_TRUE(helper::create_directory(tmp.file("pack/OFD_1/Doc_0/Pages/Page_0").c_str()));
        ASSERT_TRUE(helper::create_directory(tmp.file("pack/OFD_1/Doc_0/Empty").c_str()));
        ASSERT_TRUE(testkit::writeFile(tmp.file("pack/OFD_1/OFD.xml"), "<ofd/>"));
        ASSERT_TRUE(testkit::writeFile(tmp.file("pack/OFD_1/Doc_0/Res/image_2.jpg"),
                                       std::string(100000, 'j')));
        ASSERT_TRUE(testkit::writeFile(tmp.file("pack/OFD_1/Doc_0/Pages/Page_0/Content.xml"),
                                       "<c/>"));
        ASSERT_TRUE(testkit::writeFile(tmp.file("pack/OFD_1/Doc_0/empty.txt"), ""));
        ASSERT_TRUE(testkit::writeFile(tmp.file("elsewhere.txt"), "secret"));
        ASSERT_EQ(::symlink(tmp.file("elsewhere.txt").c_str(),
                            tmp.file("pack/OFD_1/link.txt").c_str()), 0);
    }
    testkit::TempDir tmp;
};

TEST_F(ZipTree, PacksStoredEntriesWithoutFolders)
{
    const std::string archive = tmp.file("out.ofd");
    // With the flag set, entry names are relative to the given folder; the listing shows neither
    // the Empty folder nor link.txt.
    ASSERT_EQ(zip::zip_compress(tmp.file("pack/OFD_1/").c_str(), archive.c_str(), true), 0);
    EXPECT_EQ(listArchive(tmp, archive),
              "Doc_0/Pages/Page_0/Content.xml 0 4\n"
              "Doc_0/Res/image_2.jpg 0 100000\n"
              "Doc_0/empty.txt 0 0\n"
              "OFD.xml 0 6\n");

    // Without dropping the top folder the names start with its own name; an
    // existing archive is replaced.
    ASSERT_EQ(zip::zip_compress(tmp.file("pack/OFD_1").c_str(), archive.c_str(), false), 0);
    EXPECT_EQ(listArchive(tmp, archive),
              "OFD_1/Doc_0/Pages/Page_0/Content.xml 0 4\n"
              "OFD_1/Doc_0/Res/image_2.jpg 0 100000\n"
              "OFD_1/Doc_0/empty.txt 0 0\n"
              "OFD_1/OFD.xml 0 6\n");
}

TEST_F(ZipTree, SingleFileKeepsItsWholePathAsName)
{
    const std::string archive = tmp.file("one.zip");
    const std::string source = tmp.file("pack/OFD_1/OFD.xml");
    ASSERT_EQ(zip::zip_compress(source.c_str(), archive.c_str(), true), 0);
    // For a single file the flag has no effect: the entry name is the whole source path as given.
    EXPECT_EQ(listArchive(tmp, archive), source + " 0 6\n");
}

TEST_F(ZipTree, Failures)
{
    const std::string archive = tmp.file("fail.zip");
    // A missing source and a destination in a missing folder both give -1.
    EXPECT_EQ(zip::zip_compress(tmp.file("missing").c_str(), archive.c_str(), true), -1);
    EXPECT_EQ(zip::zip_compress(tmp.file("pack/OFD_1").c_str(),
                                tmp.file("no/folder/x.zip").c_str(), true), -1);
    // Neither a file nor a folder: nothing is written.
    EXPECT_EQ(zip::zip_compress("/dev/null", archive.c_str(), true), 0);
    EXPECT_FALSE(testkit::fileExists(archive));
    // A regular file whose reading fails (even for root) is no empty entry.
    EXPECT_EQ(zip::zip_compress("/proc/self/mem", archive.c_str(), false), -1);
    {
        FileSizeLimit limit(16 * 1024);
        // With files capped at 16 KiB, the 100000-byte image cannot be written into the archive,
        // so packing fails.
        EXPECT_EQ(zip::zip_compress(tmp.file("pack/OFD_1").c_str(), archive.c_str(), true), -1);
    }
}

} // namespace
