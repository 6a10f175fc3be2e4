// Export of pages: colour variants, file naming, and the written TIF, PDF and
// OFD documents checked with the real tools.
#include "imageprcess/Libimageprocess.h"
#include "imageprcess/TiffHandler.h"

#include "export_test_util.h"
#include "ofd_package_check.h"
#include "testkit.h"
#include "tiff_reader.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>

#include <dirent.h>
#include <memory>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace {

using exporttest::quote;
using exporttest::run;

// Folder that holds the pages' own files; tests snapshot it with filesIn to delete only the files
// a page added, or to check that an export left nothing behind.
const char* const kTmpDir = "/opt/vemo/vemo-printer-t580/scan/tmp";

// Returns every name in dir except "." and ".."; a folder that cannot be opened gives an empty
// set, the same as an empty folder.
std::set<std::string> filesIn(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(d);
    }
    return names;
}

// Draws an 8-pixel checkerboard of near-white and a colour set by seed, for example (20, 60, 200)
// for seed 0 and (60, 60, 170) for seed 1, so pages differ and sampling at cell centres stays
// clear of edges.
QImage pattern(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x / 8 + y / 8 + seed) % 2 ? qRgb(250, 250, 245)
                                                            : qRgb(20 + seed * 40, 60, 200 - seed * 30));
    return image;
}

// A page list with pages of the given sizes.
std::unique_ptr<vemo::Libimageprocess> makeList(const std::vector<QSize>& sizes,
                                                vemo::vemo_image_format format,
                                                vemo::vemo_color_format colour = vemo::color_color)
{
    auto list = std::make_unique<vemo::Libimageprocess>();
    // Pages are appended at 300 dpi in colour; the TIFF and PDF checks expect 300 as the pages'
    // own resolution even when the list's DPI changes later.
    list->setDPI(300);
    list->setColorFormat(vemo::color_color);
    int seed = 0;
    for (const QSize& size : sizes) {
        QImage page = pattern(size.width(), size.height(), seed++);
        list->appendImage(&page);
    }
    // Format and colour are set only after all pages are appended, so every list holds the same
    // colour pages and differs only in these settings.
    list->setImageFormat(format);
    list->setColorFormat(colour);
    return list;
}

class ExportTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder; base turns a name in it into the save path.
    testkit::TempDir dir{"export-test"};
    QString base(const std::string& name) const { return QString::fromStdString(dir.file(name)); }
};

TEST_F(ExportTest, ColourVariantsAndNames)
{
    struct Case {
        const char* name;
        vemo::vemo_image_format format;
        vemo::vemo_color_format colour;
        // The three flags ask for extra colour, gray and mono copies; files is the exact set of
        // names save must leave.
        bool color, gray, mono;
        int pages;
        const char* base;
        bool result;
        std::set<std::string> files;
    } cases[] = {
        {"colour list, gray and mono wanted, TIF", vemo::image_tif, vemo::color_color, false, true, true,
         2, "scan", true, {"scan_gray.tif", "scan_mono.tif"}},
        {"colour list, gray and mono wanted, JPG", vemo::image_jpg, vemo::color_color, false, true, true,
         2, "scan", true, {"scan_gray_0.jpg", "scan_gray_1.jpg", "scan_mono_0.jpg", "scan_mono_1.jpg"}},
        {"colour list, all three wanted, PDF", vemo::image_pdf, vemo::color_color, true, true, true,
         1, "scan", true, {"scan_color.pdf", "scan_gray.pdf", "scan_mono.pdf"}},
        {"gray list, only colour wanted", vemo::image_tif, vemo::color_gray, true, false, false,
         1, "scan", false, {}},
        {"gray list, colour and gray wanted", vemo::image_tif, vemo::color_gray, true, true, false,
         1, "scan", true, {"scan.tif"}},
        {"mono list, nothing wanted", vemo::image_png, vemo::color_mono, false, false, false,
         1, "scan", true, {"scan.png"}},
        {"one page keeps its extension", vemo::image_jpg, vemo::color_color, false, false, false,
         1, "Page.JPG", true, {"Page.JPG"}},
        {"two pages number before the extension", vemo::image_jpg, vemo::color_color, false, false,
         false, 2, "scan.JPG", true, {"scan_0.JPG", "scan_1.JPG"}},
        {"BMP pages", vemo::image_bmp, vemo::color_color, false, false, false, 2, "b", true,
         {"b_0.bmp", "b_1.bmp"}},
        {"OFD", vemo::image_ofd, vemo::color_color, false, false, true, 2, "doc", true, {"doc.ofd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so filesIn sees only what this case wrote.
        testkit::TempDir out("export-case");
        auto list = makeList(std::vector<QSize>(size_t(c.pages), QSize(64, 48)), c.format, c.colour);
        list->setMultiColorOutColor(c.color);
        list->setMultiColorOutGray(c.gray);
        list->setMultiColorOutMono(c.mono);
        EXPECT_EQ(list->save(QString::fromStdString(out.file(c.base))), c.result);
        EXPECT_EQ(filesIn(out.path()), c.files);
    }
}

TEST_F(ExportTest, SinglePageResolutionIsSetOnlyWhenTheExtensionIsAdded)
{
    struct Case {
        unsigned dpi;
        const char* base;
        const char* file;
        int dotsPerMeter; // 0: the page's own
    } cases[] = {
        {200, "page", "page.png", 7873},
        {300, "page", "page.png", 11811},
        {200, "Page.PNG", "Page.PNG", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto list = makeList({QSize(40, 30)}, vemo::image_png);
        // getSaveImage hands out a page image that must go back through endImage; here it only
        // gives the page's own resolution for the third case.
        QImage* own = list->getSaveImage(0, vemo::color_color);
        ASSERT_NE(own, nullptr);
        const int ownDotsPerMeter = own->dotsPerMeterX();
        list->endImage(own);
        list->setDPI(c.dpi);
        ASSERT_TRUE(list->save(base(c.base)));
        QImage written(QString::fromStdString(dir.file(c.file)));
        ASSERT_FALSE(written.isNull());
        const int expected = c.dotsPerMeter ? c.dotsPerMeter : ownDotsPerMeter;
        EXPECT_EQ(written.dotsPerMeterX(), expected);
        EXPECT_EQ(written.dotsPerMeterY(), expected);
        // Removed so that a later case reading the same name sees only its own save.
        unlink(dir.file(c.file).c_str());
    }
}

TEST_F(ExportTest, TiffVariantsReadBackWithTheirCodecsAndPixels)
{
    // Three different sizes, one with odd dimensions, so page order and row handling show in the
    // read-back.
    auto list = makeList({QSize(120, 80), QSize(64, 100), QSize(33, 17)}, vemo::image_tif);
    list->setMultiColorOutColor(true);
    list->setMultiColorOutGray(true);
    list->setMultiColorOutMono(true);
    // A non-ASCII folder and name.
    const std::string folder = dir.file("扫描");
    ASSERT_TRUE(list->save(QString::fromStdString(folder + "/文档")));

    struct Variant {
        const char* file;
        vemo::vemo_color_format colour;
        const char* codec;
        uint16_t bits;
    } variants[] = {
        {"文档_color.tif", vemo::color_color, "LZW", 8},
        {"文档_gray.tif", vemo::color_gray, "PackBits", 8},
        {"文档_mono.tif", vemo::color_mono, "CCITT RLE", 1},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.file);
        const std::string path = folder + "/" + v.file;
        const auto info = run("tiffinfo " + quote(path));
        ASSERT_EQ(info.status, 0) << info.output;
        // One TIFF directory per page, so each count must be 3.
        EXPECT_EQ(exporttest::countOf(info.output, "TIFF Directory at offset"), 3u);
        EXPECT_EQ(exporttest::countOf(info.output, std::string("Compression Scheme: ") + v.codec + "\n"), 3u);
        EXPECT_EQ(exporttest::countOf(info.output, "Resolution: 300, 300 pixels/inch"), 3u) << info.output;
        const std::vector<exporttest::TiffPage> pages = exporttest::readTiff(path);
        ASSERT_EQ(pages.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            QImage* expected = list->getSaveImage(i, v.colour);
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(pages[i].bits, v.bits);
            // Pixels are compared with the page image the list gives for that colour, so the check
            // holds whatever conversion the list applies.
            EXPECT_TRUE(pages[i].pixels == exporttest::expectedPixels(*expected)) << "page " << i;
            list->endImage(expected);
        }
    }
}

TEST_F(ExportTest, TiffIsTheFileTheWriterMakesPageByPage)
{
    // More pages than encoding threads, of different sizes, so a page out of
    // order shows; each variant byte for byte as appending the pages one by
    // one in this thread writes it.
    auto list = makeList({QSize(120, 80), QSize(33, 17), QSize(64, 101), QSize(7, 3), QSize(50, 51),
                          QSize(90, 20)},
                         vemo::image_tif);
    list->setMultiColorOutColor(true);
    list->setMultiColorOutGray(true);
    list->setMultiColorOutMono(true);
    ASSERT_TRUE(list->save(base("doc")));
    const struct {
        const char* file;
        vemo::vemo_color_format colour;
    } variants[] = {{"doc_color.tif", vemo::color_color}, {"doc_gray.tif", vemo::color_gray},
                    {"doc_mono.tif", vemo::color_mono}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.file);
        const std::string expected = dir.file("expected.tif");
        // The reference file is written in this thread by TiffHandler, one page at a time with the
        // first call marked by i == 0; the exported file must equal it byte for byte.
        TIFF* tif = TIFFOpen(expected.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TiffHandler handler;
        handler.compression = 1;
        for (int i = 0; i < list->getImageCount(); ++i) {
            QImage* image = list->getSaveImage(i, v.colour);
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(handler.appendImageToTiff(*image, tif, i == 0));
            list->endImage(image);
        }
        TIFFClose(tif);
        EXPECT_TRUE(testkit::readFile(dir.file(v.file)) == testkit::readFile(expected));
    }
}

TEST_F(ExportTest, AGoneMiddlePageEndsTheTiffAfterThePagesBeforeIt)
{
    // Page 2 of five loses its files: the file holds pages 0 and 1.
    auto list = makeList({QSize(40, 30), QSize(41, 31)}, vemo::image_tif);
    // Snapshot taken after pages 0 and 1 exist, so the files deleted below are only those page 2
    // added.
    const std::set<std::string> before = filesIn(kTmpDir);
    for (int seed = 2; seed <= 4; ++seed) {
        QImage page = pattern(40 + seed, 32, seed);
        list->appendImage(&page);
        if (seed == 2) {
            for (const std::string& name : filesIn(kTmpDir))
                if (!before.count(name))
                    unlink((std::string(kTmpDir) + "/" + name).c_str());
        }
    }
    // The save reports failure yet keeps the pages written before the missing one.
    EXPECT_FALSE(list->save(base("middle")));
    const std::vector<exporttest::TiffPage> pages = exporttest::readTiff(dir.file("middle.tif"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 40u);
    EXPECT_EQ(pages[1].width, 41u);
}

// An A4 sheet scanned at 300 dpi gives an A4 page that holds every pixel.
TEST_F(ExportTest, PdfPageOfAnA4ScanIsA4WithAllItsPixels)
{
    // 2480 × 3508 pixels at 300 dpi is about 8.27 × 11.69 inches, within a millimetre of A4.
    auto list = makeList({QSize(2480, 3508)}, vemo::image_pdf);
    list->setDPI(200); // the page keeps the resolution it was scanned at
    ASSERT_TRUE(list->save(base("a4")));
    const std::string pdf = dir.file("a4.pdf");

    const auto info = run("pdfinfo " + quote(pdf));
    ASSERT_EQ(info.status, 0) << info.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info.output, m, std::regex(R"(Page size: +([0-9.]+) x ([0-9.]+) pts)")))
        << info.output;
    // 210 mm is about 595.3 points and 297 mm about 841.9; one point of tolerance allows for
    // rounding.
    EXPECT_NEAR(std::stod(m[1]), 210 * 72 / 25.4, 1.0) << info.output;
    EXPECT_NEAR(std::stod(m[2]), 297 * 72 / 25.4, 1.0) << info.output;

    // pdfimages lists: page num type width height color comp bpc enc interp
    // object ID x-ppi y-ppi size ratio.
    const auto images = run("pdfimages -list " + quote(pdf));
    ASSERT_EQ(images.status, 0) << images.output;
    // Captures width, height and both ppi columns of the single image on page 1.
    ASSERT_TRUE(std::regex_search(
        images.output, m,
        std::regex(R"(\n +1 +0 +image +(\d+) +(\d+) +\S+ +\d+ +\d+ +\S+ +\S+ +\d+ +\d+ +(\d+) +(\d+))")))
        << images.output;
    EXPECT_EQ(std::stoi(m[1]), 2480) << images.output;
    EXPECT_EQ(std::stoi(m[2]), 3508) << images.output;
    EXPECT_NEAR(std::stoi(m[3]), 300, 1) << images.output;
    EXPECT_NEAR(std::stoi(m[4]), 300, 1) << images.output;
}

TEST_F(ExportTest, PdfHasOnePageOfEachImagesSize)
{
    auto list = makeList({QSize(120, 80), QSize(64, 100)}, vemo::image_pdf);
    ASSERT_TRUE(list->save(base("scan")));
    const std::string pdf = dir.file("scan.pdf");
    // Page size in points is pixels × 72 / 300: 120 × 80 pixels gives 28.8 × 19.2, and the 0.5
    // tolerance covers rounding to whole points.
    const double resolution = 300; // the pages' own

    const auto info = run("pdfinfo -f 1 -l 2 " + quote(pdf));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
    // Each page is its image's pixel size at the page's resolution; Qt 5
    // writes page sizes in whole points.
    const QSize sizes[] = {QSize(120, 80), QSize(64, 100)};
    const std::regex pageSize(R"(Page +(\d+) size: +([0-9.]+) x ([0-9.]+) pts)");
    int seen = 0;
    for (std::sregex_iterator m(info.output.begin(), info.output.end(), pageSize), end; m != end; ++m) {
        const int page = std::stoi((*m)[1]) - 1;
        ASSERT_TRUE(page == 0 || page == 1);
        EXPECT_NEAR(std::stod((*m)[2]), sizes[page].width() * 72.0 / resolution, 0.5) << page;
        EXPECT_NEAR(std::stod((*m)[3]), sizes[page].height() * 72.0 / resolution, 0.5) << page;
        ++seen;
    }
    EXPECT_EQ(seen, 2) << info.output;

    // Rendered at the pages' resolution, each page shows its image.
    const std::string prefix = dir.file("render");
    // pdftoppm names its output "<prefix>-1.png", "<prefix>-2.png"; rendering at 300 dpi should
    // give back the image's pixel size within a pixel.
    const auto render = run("pdftoppm -png -r " + std::to_string(int(resolution)) + " " + quote(pdf) +
                            " " + quote(prefix));
    ASSERT_EQ(render.status, 0) << render.output;
    for (int i = 0; i < 2; ++i) {
        QImage rendered(QString::fromStdString(prefix + "-" + std::to_string(i + 1) + ".png"));
        ASSERT_FALSE(rendered.isNull());
        EXPECT_NEAR(rendered.width(), sizes[i].width(), 1);
        EXPECT_NEAR(rendered.height(), sizes[i].height(), 1);
        QImage* page = list->getSaveImage(i, vemo::color_color);
        ASSERT_NE(page, nullptr);
        // The pattern's 8-pixel cells, compared at their centres.
        int cells = 0, matching = 0;
        // Samples start at 4 and step 8, stopping 2 pixels short of the smaller image's edge: the
        // 120 × 80 page gives 15 × 10 = 150 cells and the 64 × 100 page 8 × 12 = 96, both above
        // 50. A cell matches when every channel differs by less than 40, and 95% must match.
        for (int y = 4; y < std::min(rendered.height(), page->height()) - 2; y += 8)
            for (int x = 4; x < std::min(rendered.width(), page->width()) - 2; x += 8) {
                const QRgb a = rendered.pixel(x, y), b = page->pixel(x, y);
                ++cells;
                if (std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
                    std::abs(qBlue(a) - qBlue(b)) < 40)
                    ++matching;
            }
        list->endImage(page);
        EXPECT_GT(cells, 50);
        EXPECT_GE(matching, cells * 95 / 100) << "page " << i << ": " << matching << " of " << cells;
    }
}

TEST_F(ExportTest, OfdPackageHoldsEveryPageAndTemporaryFilesGo)
{
    auto list = makeList({QSize(240, 120), QSize(60, 90)}, vemo::image_ofd);
    // The paper size is set, yet the expected boxes follow each image's pixels at 300 dpi: 240
    // pixels is 0.8 inch, 20.32 mm, and 90 pixels is 7.62 mm.
    list->setPaperSize(210, 297);
    const std::set<std::string> tmpBefore = filesIn(kTmpDir);
    ASSERT_TRUE(list->save(base("doc")));
    // The temporary folder must hold exactly what it held before the export.
    EXPECT_EQ(filesIn(kTmpDir), tmpBefore);

    exporttest::OfdPackage pkg;
    ASSERT_NO_FATAL_FAILURE(exporttest::unpackOfd(dir.file("doc.ofd"), dir.file("unpacked"), pkg));
    // checkReferences yields the media files the package refers to, one per page.
    const std::vector<std::string> media = exporttest::checkReferences(pkg);
    ASSERT_EQ(media.size(), 2u);
    const QSize sizes[] = {QSize(240, 120), QSize(60, 90)};
    const char* boxes[] = {"0 0 20.320000 10.160000", "0 0 5.080000 7.620000"};
    for (int i = 0; i < 2; ++i) {
        // Each media file must decode as JPEG at its page's pixel size.
        QImage image(QString::fromStdString(pkg.path(media[i])), "jpg");
        EXPECT_EQ(image.size(), sizes[i]);
        const std::string context = "Doc_0/Pages/Page_" + std::to_string(i) + "/Context.xml";
        EXPECT_EQ(exporttest::text(exporttest::child(
                      exporttest::child(pkg.file(context).root(), "ofd:Area"), "ofd:PhysicalBox")),
                  boxes[i]);
    }
    auto* info = exporttest::child(
        exporttest::child(pkg.file("OFD.xml").root(), "ofd:DocBody"), "ofd:DocInfo");
    // The creator name and version written into DocInfo are checked as exact strings.
    EXPECT_EQ(exporttest::text(exporttest::child(info, "ofd:Creator")), "Quarnel-Leafpress");
    EXPECT_EQ(exporttest::text(exporttest::child(info, "ofd:CreatorVersion")), "1.0");
}

TEST_F(ExportTest, AFailedFileMakesTheWholeSaveFail)
{
    // A folder where a file should go cannot be written.
    struct Case {
        const char* name;
        vemo::vemo_image_format format;
        const char* blocked;
        std::set<std::string> written;
    } cases[] = {
        {"JPG gray page", vemo::image_jpg, "scan_gray_0.jpg",
         {"scan_gray_1.jpg", "scan_mono_0.jpg", "scan_mono_1.jpg"}},
        {"TIF gray file", vemo::image_tif, "scan_gray.tif", {"scan_mono.tif"}},
        {"PDF gray file", vemo::image_pdf, "scan_gray.pdf", {"scan_mono.pdf"}},
        {"OFD gray file", vemo::image_ofd, "scan_gray.ofd", {"scan_mono.ofd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir out("export-fail");
        ASSERT_EQ(mkdir(out.file(c.blocked).c_str(), 0755), 0);
        auto list = makeList({QSize(32, 32), QSize(32, 32)}, c.format);
        list->setMultiColorOutGray(true);
        list->setMultiColorOutMono(true);
        EXPECT_FALSE(list->save(QString::fromStdString(out.file("scan"))));
        std::set<std::string> expected = c.written;
        expected.insert(c.blocked);
        EXPECT_EQ(filesIn(out.path()), expected);
    }
}

TEST_F(ExportTest, AFileOnAFullDeviceMakesTheSaveFail)
{
    // One small page: the whole file fits in the writers' buffers, so only
    // their last flush meets the full device.
    const struct {
        vemo::vemo_image_format format;
        const char* file;
    } cases[] = {
        {vemo::image_jpg, "scan.jpg"}, {vemo::image_png, "scan.png"}, {vemo::image_bmp, "scan.bmp"},
        {vemo::image_tif, "scan.tif"}, {vemo::image_pdf, "scan.pdf"}, {vemo::image_ofd, "scan.ofd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testkit::TempDir out("export-full");
        // Writes through this link reach /dev/full and fail for lack of space, so a save must
        // check its writes through the final flush and close.
        ASSERT_EQ(symlink("/dev/full", out.file(c.file).c_str()), 0);
        auto list = makeList({QSize(16, 16)}, c.format);
        EXPECT_FALSE(list->save(QString::fromStdString(out.file("scan"))));
    }
}

TEST_F(ExportTest, PagesWhoseImageIsGoneAreFailures)
{
    auto list = makeList({QSize(32, 32), QSize(32, 32)}, vemo::image_jpg);
    // The pages' own files are gone: they cannot give their images.
    for (const std::string& name : filesIn(kTmpDir))
        unlink((std::string(kTmpDir) + "/" + name).c_str());
    // Left over from an earlier OFD export: the export's own temporary names.
    testkit::writeFile(std::string(kTmpDir) + "/ofd1.jpg", "old");
    for (auto format : {vemo::image_jpg, vemo::image_png, vemo::image_bmp, vemo::image_tif,
                        vemo::image_pdf, vemo::image_ofd}) {
        SCOPED_TRACE(int(format));
        list->setImageFormat(format);
        EXPECT_FALSE(list->save(base("gone")));
    }
    // No format leaves temporary files behind, even when every page fails.
    EXPECT_TRUE(filesIn(kTmpDir).empty());
}

TEST_F(ExportTest, AGonePageStopsTheDocumentAndFreesThePageReadAhead)
{
    // The first page's files are gone, the next pages' are there: the
    // document stops at the first page, the page read ahead is given back
    // (the leak checker sees it otherwise).
    auto list = makeList({QSize(32, 32)}, vemo::image_tif);
    // Only the first page's files are deleted, before the next two pages are appended.
    for (const std::string& name : filesIn(kTmpDir))
        unlink((std::string(kTmpDir) + "/" + name).c_str());
    for (int seed = 1; seed <= 2; ++seed) {
        QImage page = pattern(32, 32, seed);
        list->appendImage(&page);
    }
    for (auto format : {vemo::image_tif, vemo::image_pdf, vemo::image_ofd}) {
        SCOPED_TRACE(int(format));
        list->setImageFormat(format);
        EXPECT_FALSE(list->save(base("first-gone")));
    }
}

TEST_F(ExportTest, NothingToSave)
{
    // A list without pages fails in every format.
    vemo::Libimageprocess empty;
    for (auto format : {vemo::image_jpg, vemo::image_tif, vemo::image_pdf, vemo::image_ofd}) {
        empty.setImageFormat(format);
        EXPECT_FALSE(empty.save(base("empty")));
    }
    auto list = makeList({QSize(16, 16)}, vemo::image_jpg);
    // An empty path fails even with a page to save.
    EXPECT_FALSE(list->save(QString()));
    // A folder that cannot be made.
    testkit::writeFile(dir.file("file"), "x");
    EXPECT_FALSE(list->save(base("file/sub/scan")));
}

} // namespace
