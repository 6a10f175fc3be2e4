// The OFD package writer: package structure checked after unpacking with the
// real zip tools, progress and errors through the callback, temporary tree.
#include "ofd/ofd.h"

#include "export_test_util.h"
#include "ofd_package_check.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <dirent.h>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using exporttest::attr;
using exporttest::child;
using exporttest::text;

// A gradient fills the pixels so each image encodes to distinct bytes. The JFIF density comes from
// dots per metre: 11811 ≈ 300 dpi and 2835 ≈ 72 dpi. The save result is not checked.
std::string jpegOf(int width, int height, int dotsPerMeter)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 3, y * 5, 90));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg", 90);
    return bytes.toStdString();
}

// Just the headers of a 2480 x 3508 JPEG with the given JFIF density.
std::string jpegHeader(int unit, int density)
{
    // 0x0DB4 = 3508 is the height and 0x09B0 = 2480 the width, with 3 components. Both densities
    // take the same value. There is no scan: EOI follows the frame directly, 41 bytes in all.
    const unsigned char b[] = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01,
        (unsigned char)unit, (unsigned char)(density >> 8), (unsigned char)density,
        (unsigned char)(density >> 8), (unsigned char)density, 0x00, 0x00,
        0xFF, 0xC0, 0x00, 0x11, 0x08, 0x0D, 0xB4, 0x09, 0xB0, 0x03,
        0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// A missing or unreadable folder also gives an empty list.
std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// Records what the writer reports; an optional hook runs before each page.
class Recorder : public ofd::ofd_callback {
public:
    // Each message with the code passed alongside it. A nonzero code marks an error.
    std::vector<std::pair<std::string, int>> messages;
    std::vector<std::string> positions;
    // Called from onPosChanging with the 1-based page position. Returning true sets cancel.
    std::function<bool(long long position)> beforePage; // true cancels

    void showMessage(const char* text, int code) override { messages.emplace_back(text, code); }
    // Logs "changing p/t" before each page's work. cancel is only written when a hook is set.
    void onPosChanging(long long total, long long position, bool& cancel) override
    {
        positions.push_back("changing " + std::to_string(position) + "/" + std::to_string(total));
        if (beforePage)
            cancel = beforePage(position);
    }
    void onPosChanged(long long total, long long position) override
    {
        positions.push_back("changed " + std::to_string(position) + "/" + std::to_string(total));
    }
    // Renders messages as strings, with " (error)" appended for a nonzero code, so whole sequences
    // compare with one EXPECT_EQ.
    std::vector<std::string> stages() const
    {
        std::vector<std::string> out;
        for (const auto& m : messages)
            out.push_back(m.first + (m.second ? " (error)" : ""));
        return out;
    }
};

class OfdWriterTest : public ::testing::Test {
public:
    // Members initialise in declaration order, so the temporary directory exists before tmp is
    // derived from it.
    testkit::TempDir dir{"ofd-test"};
    // The writer's temporary root. It is created in SetUp before init_context receives it, and
    // tests check it is empty after each document.
    std::string tmp = dir.file("tmp");
    Recorder recorder;
    ofd::ofd_docinfo info;
    ofd::ofd_context ctx = nullptr;

    void SetUp() override
    {
        mkdir(tmp.c_str(), 0755);
        // 300 dpi on A4 paper, in millimetres, which appears as the document PhysicalBox "0 0
        // 210.000000 297.000000".
        info.dpi = 300;
        info.paper_width = 210;
        info.paper_height = 297;
        info.creator = "Quarnel-Leafpress";
        info.creator_version = "1.0";
        ctx = ofd::init_context(&info, &recorder, tmp.c_str());
    }
    void TearDown() override { ofd::destory_context(ctx); }

    // Writes the bytes to a file and adds them by path, expecting 0. It returns the path so a test
    // can remove the source later.
    std::string addFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        testkit::writeFile(path, bytes);
        EXPECT_EQ(ofd::add_jpeg_image(ctx, path.c_str()), 0) << name;
        return path;
    }
};

// Each page takes four consecutive ids, in the order page, media, layer, image. Page 0 gets 1–4,
// page 1 gets 5–8 and page 2 gets 9–12, so MaxUnitID is 12 and the media files are named image_2,
// image_6 and image_10.
TEST_F(OfdWriterTest, ThreePagesMakeAWellFormedPackage)
{
    const std::string page0 = jpegOf(200, 100, 11811); // 300 dpi
    const std::string page1 = jpegHeader(1, 300);      // 2480 x 3508 at 300 dpi
    const std::string page2 = jpegOf(144, 72, 2835);   // 72 dpi
    addFile("p0.jpg", page0);
    // The middle page comes from a buffer, so both add paths end up in one package in order.
    ASSERT_EQ(ofd::add_jpeg_buffer(ctx, reinterpret_cast<const unsigned char*>(page1.data()),
                                   unsigned(page1.size())), 0);
    addFile("p2.jpg", page2);
    // The value holds & and <, which the written XML must escape (see the expected OFD.xml below).
    ASSERT_EQ(ofd::add_customdata(ctx, "Scanner", "T580 & <co>", "text"), 0);

    const std::string out = dir.file("doc.ofd");
    ASSERT_EQ(ofd::create_document(ctx, out.c_str()), 0);
    EXPECT_EQ(ofd::get_lasterror(ctx), 0);
    EXPECT_TRUE(listDir(tmp).empty()) << "temporary tree left behind";
    // A successful run reports these five stages, all with code 0, in this order.
    EXPECT_EQ(recorder.stages(), (std::vector<std::string>{
        "init", "copy image files", "create ofd document xml files", "compress files",
        "cleaup tmp files"}));
    // Two position reports per page, 1-based, each out of the total page count.
    EXPECT_EQ(recorder.positions, (std::vector<std::string>{
        "changing 1/3", "changed 1/3", "changing 2/3", "changed 2/3", "changing 3/3", "changed 3/3"}));

    exporttest::OfdPackage pkg;
    ASSERT_NO_FATAL_FAILURE(exporttest::unpackOfd(out, dir.file("unpacked"), pkg));
    std::set<std::string> names;
    for (const auto& e : pkg.entries)
        names.insert(e.first);
    EXPECT_EQ(names, (std::set<std::string>{
        "OFD.xml", "Doc_0/Document.xml", "Doc_0/DocumentRes.xml", "Doc_0/Res/image_2.jpg",
        "Doc_0/Res/image_6.jpg", "Doc_0/Res/image_10.jpg", "Doc_0/Pages/Page_0/Context.xml",
        "Doc_0/Pages/Page_1/Context.xml", "Doc_0/Pages/Page_2/Context.xml"}));

    const std::vector<std::string> media = exporttest::checkReferences(pkg);
    ASSERT_EQ(media.size(), 3u);
    // The stored media must be byte-for-byte copies of the inputs, in page order, with no
    // re-encoding.
    EXPECT_EQ(testkit::readFile(pkg.path(media[0])), page0);
    EXPECT_EQ(testkit::readFile(pkg.path(media[1])), page1);
    EXPECT_EQ(testkit::readFile(pkg.path(media[2])), page2);

    auto* document = pkg.file("Doc_0/Document.xml").root();
    auto* common = child(document, "ofd:CommonData");
    EXPECT_EQ(text(child(common, "ofd:MaxUnitID")), "12");
    EXPECT_EQ(text(child(child(common, "ofd:PageArea"), "ofd:PhysicalBox")), "0 0 210.000000 297.000000");
    std::vector<std::string> pageIds;
    for (auto* page : exporttest::children(child(document, "ofd:Pages"), "ofd:Page"))
        pageIds.push_back(attr(page, "ID") + " " + attr(page, "BaseLoc"));
    EXPECT_EQ(pageIds, (std::vector<std::string>{"1 Pages/Page_0/Context.xml",
                                                 "5 Pages/Page_1/Context.xml",
                                                 "9 Pages/Page_2/Context.xml"}));

    // Page size in mm is pixels ÷ dpi × 25.4. For example, 200 / 300 × 25.4 ≈ 16.9333, 2480 / 300
    // × 25.4 ≈ 209.9733 and 144 / 72 × 25.4 = 50.8. The expected strings carry the writer's
    // rounding, such as 50.799999, so they must match digit for digit. CTM scales the image to
    // that box.
    struct Box {
        const char* entry;
        const char* box;
        const char* ctm;
        const char* layer;
        const char* image;
        const char* resource;
    } boxes[] = {
        {"Doc_0/Pages/Page_0/Context.xml", "0 0 16.933332 8.466666",
         "16.933332 0 0 8.466666 0 0", "3", "4", "2"},
        {"Doc_0/Pages/Page_1/Context.xml", "0 0 209.973328 297.010681",
         "209.973328 0 0 297.010681 0 0", "7", "8", "6"},
        {"Doc_0/Pages/Page_2/Context.xml", "0 0 50.799999 25.400000",
         "50.799999 0 0 25.400000 0 0", "11", "12", "10"},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.entry);
        auto* page = pkg.file(b.entry).root();
        EXPECT_EQ(text(child(child(page, "ofd:Area"), "ofd:PhysicalBox")), b.box);
        auto* layer = child(child(page, "ofd:Content"), "ofd:Layer");
        EXPECT_EQ(attr(layer, "ID"), b.layer);
        auto* image = child(layer, "ofd:ImageObject");
        EXPECT_EQ(attr(image, "ID"), b.image);
        EXPECT_EQ(attr(image, "CTM"), b.ctm);
        EXPECT_EQ(attr(image, "Boundary"), b.box);
        EXPECT_EQ(attr(image, "ResourceID"), b.resource);
    }

    auto* root = pkg.file("OFD.xml").root();
    EXPECT_EQ(attr(root, "DocType"), "OFD");
    EXPECT_EQ(attr(root, "Version"), "1.1");
    auto* docInfo = child(child(root, "ofd:DocBody"), "ofd:DocInfo");
    // 32 hex digits with '4' at position 13 and 8, 9, a or b at position 17, the layout of a
    // random version-4 UUID written without hyphens.
    EXPECT_TRUE(std::regex_match(text(child(docInfo, "ofd:DocID")),
                                 std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}")));
    EXPECT_TRUE(std::regex_match(text(child(docInfo, "ofd:CreationDate")),
                                 std::regex(R"(\d{4}-\d\d-\d\d)")));
    EXPECT_TRUE(std::regex_match(text(child(docInfo, "ofd:ModDate")),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(text(child(docInfo, "ofd:Creator")), "Quarnel-Leafpress");
    EXPECT_EQ(text(child(docInfo, "ofd:CreatorVersion")), "1.0");
    auto* custom = child(child(docInfo, "ofd:CustomDatas"), "ofd:CustomData");
    EXPECT_EQ(attr(custom, "Name"), "Scanner");
    EXPECT_EQ(attr(custom, "Type"), "text");
    EXPECT_EQ(text(custom), "T580 & <co>");

    // The files as written: declaration, element and attribute order, layout.
    const std::string head = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n";
    const std::string ns = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";
    const struct {
        const char* entry;
        std::string text;
    } files[] = {
        {"OFD.xml",
         head + "<ofd:OFD " + ns + " DocType=\"OFD\" Version=\"1.1\">\n"
             "\t<ofd:DocBody>\n"
             "\t\t<ofd:DocInfo>\n"
             "\t\t\t<ofd:DocID>ID</ofd:DocID>\n"
             "\t\t\t<ofd:CreationDate>DATE</ofd:CreationDate>\n"
             "\t\t\t<ofd:ModDate>DATE TIME</ofd:ModDate>\n"
             "\t\t\t<ofd:Creator>Quarnel-Leafpress</ofd:Creator>\n"
             "\t\t\t<ofd:CreatorVersion>1.0</ofd:CreatorVersion>\n"
             "\t\t\t<ofd:CustomDatas>\n"
             "\t\t\t\t<ofd:CustomData Name=\"Scanner\" Type=\"text\">T580 &amp; &lt;co&gt;</ofd:CustomData>\n"
             "\t\t\t</ofd:CustomDatas>\n"
             "\t\t</ofd:DocInfo>\n"
             "\t\t<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
             "\t</ofd:DocBody>\n"
             "</ofd:OFD>\n\n"},
        {"Doc_0/Document.xml",
         head + "<ofd:Document " + ns + ">\n"
             "\t<ofd:CommonData>\n"
             "\t\t<ofd:MaxUnitID>12</ofd:MaxUnitID>\n"
             "\t\t<ofd:PageArea>\n"
             "\t\t\t<ofd:PhysicalBox>0 0 210.000000 297.000000</ofd:PhysicalBox>\n"
             "\t\t</ofd:PageArea>\n"
             "\t\t<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>\n"
             "\t</ofd:CommonData>\n"
             "\t<ofd:Pages>\n"
             "\t\t<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Context.xml\"/>\n"
             "\t\t<ofd:Page ID=\"5\" BaseLoc=\"Pages/Page_1/Context.xml\"/>\n"
             "\t\t<ofd:Page ID=\"9\" BaseLoc=\"Pages/Page_2/Context.xml\"/>\n"
             "\t</ofd:Pages>\n"
             "</ofd:Document>\n\n"},
        {"Doc_0/DocumentRes.xml",
         head + "<ofd:Res " + ns + " BaseLoc=\"Res\">\n"
             "\t<ofd:MultiMedias>\n"
             "\t\t<ofd:MultiMedia ID=\"2\" Type=\"Image\">\n"
             "\t\t\t<ofd:MediaFile>image_2.jpg</ofd:MediaFile>\n"
             "\t\t</ofd:MultiMedia>\n"
             "\t\t<ofd:MultiMedia ID=\"6\" Type=\"Image\">\n"
             "\t\t\t<ofd:MediaFile>image_6.jpg</ofd:MediaFile>\n"
             "\t\t</ofd:MultiMedia>\n"
             "\t\t<ofd:MultiMedia ID=\"10\" Type=\"Image\">\n"
             "\t\t\t<ofd:MediaFile>image_10.jpg</ofd:MediaFile>\n"
             "\t\t</ofd:MultiMedia>\n"
             "\t</ofd:MultiMedias>\n"
             "</ofd:Res>\n\n"},
        {"Doc_0/Pages/Page_1/Context.xml",
         head + "<ofd:Page " + ns + ">\n"
             "\t<ofd:Area>\n"
             "\t\t<ofd:PhysicalBox>0 0 209.973328 297.010681</ofd:PhysicalBox>\n"
             "\t</ofd:Area>\n"
             "\t<ofd:Content>\n"
             "\t\t<ofd:Layer ID=\"7\">\n"
             "\t\t\t<ofd:ImageObject ID=\"8\" CTM=\"209.973328 0 0 297.010681 0 0\" "
             "Boundary=\"0 0 209.973328 297.010681\" ResourceID=\"6\"/>\n"
             "\t\t</ofd:Layer>\n"
             "\t</ofd:Content>\n"
             "</ofd:Page>\n\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.entry);
        std::string written = testkit::readFile(pkg.path(f.entry));
        // The DocID is masked first, and the date before the time, so "2024-…-… hh:mm:ss" becomes
        // "DATE TIME" as in the expected ModDate.
        written = std::regex_replace(written, std::regex(R"(<ofd:DocID>[0-9a-f]{32}<)"), "<ofd:DocID>ID<");
        written = std::regex_replace(written, std::regex(R"(\d{4}-\d\d-\d\d)"), "DATE");
        written = std::regex_replace(written, std::regex(R"(\d\d:\d\d:\d\d)"), "TIME");
        EXPECT_EQ(written, f.text);
    }
}

TEST_F(OfdWriterTest, DensityZeroCountsAs300Dpi)
{
    // Unit 1 with zero density on both axes yields 300 dpi, so the page gets the same 2480 × 3508
    // box as at 300 dpi.
    const std::string page = jpegHeader(1, 0);
    ASSERT_EQ(ofd::add_jpeg_buffer(ctx, reinterpret_cast<const unsigned char*>(page.data()),
                                   unsigned(page.size())), 0);
    const std::string out = dir.file("zero.ofd");
    ASSERT_EQ(ofd::create_document(ctx, out.c_str()), 0);
    exporttest::OfdPackage pkg;
    ASSERT_NO_FATAL_FAILURE(exporttest::unpackOfd(out, dir.file("unpacked"), pkg));
    EXPECT_EQ(text(child(child(pkg.file("Doc_0/Pages/Page_0/Context.xml").root(), "ofd:Area"),
                         "ofd:PhysicalBox")), "0 0 209.973328 297.010681");
    // No custom data was added, so DocInfo must have no CustomDatas element.
    EXPECT_EQ(pkg.xml["OFD.xml"] && child(child(child(pkg.file("OFD.xml").root(), "ofd:DocBody"),
                                                "ofd:DocInfo"), "ofd:CustomDatas"), false);
}

TEST_F(OfdWriterTest, UnusableJpegsAreRefused)
{
    std::string noFrame = jpegHeader(1, 300);
    noFrame.resize(20);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"png", "\x89PNG\r\n\x1a\n0000000000000000000000"},
        {"no frame header", noFrame},
        {"cut in the frame header", jpegHeader(1, 300).substr(0, 27)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.jpg");
        testkit::writeFile(path, c.bytes);
        EXPECT_EQ(ofd::add_jpeg_image(ctx, path.c_str()), ofd::OFD_ERR_BAD_JPEG);
        EXPECT_EQ(ofd::get_lasterror(ctx), ofd::OFD_ERR_BAD_JPEG);
        // Empty bytes are tried only as a file, not as a zero-length buffer.
        if (!c.bytes.empty()) {
            EXPECT_EQ(ofd::add_jpeg_buffer(ctx, reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                           unsigned(c.bytes.size())), ofd::OFD_ERR_BAD_JPEG);
        }
    }
    EXPECT_EQ(ofd::add_jpeg_image(ctx, dir.file("missing.jpg").c_str()), ofd::OFD_ERR_BAD_JPEG);
    EXPECT_EQ(ofd::add_jpeg_image(ctx, tmp.c_str()), ofd::OFD_ERR_BAD_JPEG) << "a folder";
    // Nothing was added.
    EXPECT_EQ(ofd::create_document(ctx, dir.file("none.ofd").c_str()), ofd::OFD_ERR_NO_PAGES);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_TRUE(recorder.positions.empty());
    EXPECT_TRUE(listDir(tmp).empty());
    EXPECT_FALSE(testkit::fileExists(dir.file("none.ofd")));
    // A null context has its own error code.
    EXPECT_EQ(ofd::get_lasterror(nullptr), ofd::OFD_ERR_NO_CONTEXT);
}

TEST_F(OfdWriterTest, CancelAtSecondPageStopsAfterTheFirstPagesFiles)
{
    addFile("a.jpg", jpegOf(20, 20, 11811));
    addFile("b.jpg", jpegOf(20, 20, 11811));
    std::vector<std::string> treeAtCancel;
    // The hook lets page 1 through and cancels at position 2, before the second page. At that
    // moment it records what the single temporary tree holds. If there is not exactly one tree,
    // treeAtCancel stays empty and the expectation below fails.
    recorder.beforePage = [&](long long position) {
        if (position < 2)
            return false;
        const std::vector<std::string> trees = listDir(tmp);
        if (trees.size() == 1) {
            const std::string doc = tmp + "/" + trees[0] + "/Doc_0";
            treeAtCancel = listDir(doc + "/Res");
            if (testkit::fileExists(doc + "/Pages/Page_0/Context.xml"))
                treeAtCancel.push_back("Page_0/Context.xml");
        }
        return true;
    };
    const std::string out = dir.file("cancel.ofd");
    EXPECT_EQ(ofd::create_document(ctx, out.c_str()), ofd::OFD_ERR_CANCELLED);
    EXPECT_EQ(ofd::get_lasterror(ctx), ofd::OFD_ERR_CANCELLED);
    // Only the first page's files exist at cancel time: its media (id 2) and its page XML.
    EXPECT_EQ(treeAtCancel, (std::vector<std::string>{"image_2.jpg", "Page_0/Context.xml"}));
    // Position reporting stops at the cancelled page with no "changed" entry, and cleanup still
    // runs.
    EXPECT_EQ(recorder.positions, (std::vector<std::string>{"changing 1/2", "changed 1/2", "changing 2/2"}));
    EXPECT_EQ(recorder.stages().back(), "cleaup tmp files");
    EXPECT_TRUE(listDir(tmp).empty());
    EXPECT_FALSE(testkit::fileExists(out));
}

TEST_F(OfdWriterTest, FailuresAreReportedAndTheTreeRemoved)
{
    struct Case {
        const char* name;
        std::function<void(OfdWriterTest&)> prepare;
        std::string out;
        int code;
        const char* errorText;
    };
    const std::string plainFile = dir.file("plain");
    testkit::writeFile(plainFile, "x");
    // Three outputs that cannot be written (missing folder, a device that reports no space, a
    // folder) and one source file deleted after it was added. The last case fails with a page
    // image error, so the source path is read again when the document is created.
    const Case cases[] = {
        {"output folder missing", nullptr, dir.file("missing/doc.ofd"), ofd::OFD_ERR_ZIP,
         "compress out file error"},
        {"output device full", nullptr, "/dev/full", ofd::OFD_ERR_ZIP, "compress out file error"},
        {"output is a folder", nullptr, dir.path(), ofd::OFD_ERR_ZIP, "compress out file error"},
        {"source image gone",
         [](OfdWriterTest& t) { unlink(t.dir.file("page.jpg").c_str()); },
         dir.file("gone.ofd"), ofd::OFD_ERR_PAGE_IMAGE, "page image copy failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh context and recorder for each case, so earlier messages and pages do not mix in.
        ofd::destory_context(ctx);
        recorder = Recorder();
        ctx = ofd::init_context(&info, &recorder, tmp.c_str());
        addFile("page.jpg", jpegOf(16, 16, 11811));
        if (c.prepare)
            c.prepare(*this);
        EXPECT_EQ(ofd::create_document(ctx, c.out.c_str()), c.code);
        EXPECT_EQ(ofd::get_lasterror(ctx), c.code);
        const std::vector<std::string> stages = recorder.stages();
        ASSERT_GE(stages.size(), 2u);
        // The error message comes just before cleanup, which still runs and empties tmp.
        EXPECT_EQ(stages[stages.size() - 2], std::string(c.errorText) + " (error)");
        EXPECT_EQ(stages.back(), "cleaup tmp files");
        EXPECT_TRUE(listDir(tmp).empty());
    }

    // A temporary folder that cannot be made.
    ofd::destory_context(ctx);
    recorder = Recorder();
    // The temporary root lies under a plain file, so its folders cannot be created. The run stops
    // after "init", with no copy stage.
    ctx = ofd::init_context(&info, &recorder, (plainFile + "/tmp").c_str());
    addFile("page.jpg", jpegOf(16, 16, 11811));
    EXPECT_EQ(ofd::create_document(ctx, dir.file("nodir.ofd").c_str()), ofd::OFD_ERR_DIRECTORY);
    EXPECT_EQ(recorder.stages(), (std::vector<std::string>{
        "init", "create res directory error (error)", "cleaup tmp files"}));
}

TEST_F(OfdWriterTest, TreeRemovalDoesNotFollowSymbolicLinks)
{
    // Something outside the tree that a link inside it points to.
    const std::string outside = dir.file("outside");
    mkdir(outside.c_str(), 0755);
    testkit::writeFile(outside + "/keep.txt", "keep");
    addFile("a.jpg", jpegOf(20, 20, 11811));
    // Runs before the only page. Each tree must be a real folder (lstat, so not a link) with mode
    // 0700 and a 16-hex-digit name. Links to a folder and a file outside are then planted inside
    // it.
    recorder.beforePage = [&](long long) {
        for (const std::string& tree : listDir(tmp)) {
            // A private folder of the writer's own.
            struct stat st {};
            EXPECT_EQ(lstat((tmp + "/" + tree).c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_TRUE(std::regex_match(tree, std::regex("[0-9a-f]{16}"))) << tree;
            const std::string base = tmp + "/" + tree + "/Doc_0";
            EXPECT_EQ(symlink(outside.c_str(), (base + "/link").c_str()), 0);
            EXPECT_EQ(symlink((outside + "/keep.txt").c_str(), (base + "/Res/file-link").c_str()), 0);
        }
        // Returning false lets the document finish, so cleanup has to remove the planted links
        // while leaving their targets intact.
        return false;
    };
    const std::string out = dir.file("links.ofd");
    ASSERT_EQ(ofd::create_document(ctx, out.c_str()), 0);
    EXPECT_TRUE(listDir(tmp).empty());
    EXPECT_EQ(testkit::readFile(outside + "/keep.txt"), "keep");
}

TEST(OfdTime, Formats)
{
    // false gives the date alone and true gives date and time, the two formats used for
    // CreationDate and ModDate.
    EXPECT_TRUE(std::regex_match(ofd::generic_time(false), std::regex(R"(\d{4}-\d\d-\d\d)")));
    EXPECT_TRUE(std::regex_match(ofd::generic_time(true),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

} // namespace
