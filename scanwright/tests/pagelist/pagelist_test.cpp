// The page list: settings, selection and order, pages coming in from raw page
// files with their colour conversion, the per-page index check, and the OCR
// front end (with a fake OCR program that records its arguments).
#include "imageprcess/Libimageprocess.h"
#include "ocr_fixtures.h"
#include "testkit.h"

#include <QImage>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using vemo::Libimageprocess;

namespace {

// The tests also pass formats as numbers cast to the enum: as the cases below expect, 0 keeps
// colour, 1 is gray and 2 black and white.
const auto kColour = vemo::color_color;
const auto kGray = vemo::color_gray;
const auto kMono = vemo::color_mono;

QImage filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// appendImage takes a pointer and its gray conversion changes the image it is given, as
// GrayConversionIsExactOnALosslessPage shows, so a copy keeps the caller's image as it was.
void append(Libimageprocess& list, const QImage& image)
{
    QImage copy = image.copy();
    list.appendImage(&copy);
}

// Pages told apart by their width.
std::vector<int> widths(Libimageprocess& list)
{
    // Pages are made with distinct widths, so the list of widths shows their order.
    std::vector<int> result;
    for (int i = 0; i < list.getImageCount(); ++i)
        result.push_back(list.getImageSize(i).width());
    return result;
}

using ImagePtr = std::unique_ptr<QImage>;

} // namespace

class PageListTest : public ::testing::Test {
protected:
    // dir, fake and list are built in declaration order, so the fake's folders exist before the
    // list receives their paths.
    PageListTest() : fake(dir.path() + "/ocr root"), list(fake.paths) {}

    // Three gray pages 10, 11 and 12 wide and 8 high; the last appended is selected afterwards.
    void appendThreePages()
    {
        for (int width : {10, 11, 12})
            append(list, filled(width, 8, qRgb(200, 200, 200)));
    }

    testkit::TempDir dir;
    FakeOcr fake;
    Libimageprocess list;
};

// Per the cases, DPI is clamped to 75..1200, quality outside 0..100 becomes -1, and paper width
// and height are clamped to 1..216 and 1..356 (400 gives 356, 300 gives 216, 0 gives 1).
TEST_F(PageListTest, SettingsAreClampedAndReset)
{
    struct Case {
        unsigned dpiIn, dpiOut;
        int qualityIn, qualityOut;
        unsigned widthIn, heightIn, widthOut, heightOut;
    } cases[] = {
        {50, 75, 101, -1, 0, 400, 1, 356},
        {5000, 1200, -5, -1, 300, 0, 216, 1},
        {75, 75, 0, 0, 1, 1, 1, 1},
        {300, 300, 100, 100, 216, 356, 216, 356},
        {1200, 1200, 70, 70, 210, 297, 210, 297},
    };
    for (const Case& c : cases) {
        list.setDPI(c.dpiIn);
        list.setQuality(c.qualityIn);
        list.setPaperSize(c.widthIn, c.heightIn);
        EXPECT_EQ(list.getDPI(), c.dpiOut) << c.dpiIn;
        EXPECT_EQ(list.getQuality(), c.qualityOut) << c.qualityIn;
        EXPECT_EQ(list.getPaperWidth(), c.widthOut) << c.widthIn;
        EXPECT_EQ(list.getPaperHeight(), c.heightOut) << c.heightIn;
    }

    // Each value is moved off its default first, so initConfig is seen to reset it: 200 dpi,
    // quality 70, 210x297, chi_sim, gamma 10, gray output off.
    list.setOCRLang("eng");
    list.setGammaAll(25);
    list.setMultiColorOutGray(true);
    list.initConfig();
    EXPECT_EQ(list.getDPI(), 200u);
    EXPECT_EQ(list.getQuality(), 70);
    EXPECT_EQ(list.getPaperWidth(), 210u);
    EXPECT_EQ(list.getPaperHeight(), 297u);
    EXPECT_EQ(list.getOCRLang(), "chi_sim");
    EXPECT_EQ(list.getGammeAll(), 10);
    EXPECT_FALSE(list.getMultiColorOutGray());
}

TEST_F(PageListTest, SelectionAndMoves)
{
    // On an empty list any index selects nothing and the selection stays -1.
    EXPECT_EQ(list.setSelectedIndex(3), -1);
    EXPECT_EQ(list.getSelectedIndex(), -1);
    appendThreePages();
    EXPECT_EQ(list.getSelectedIndex(), 2); // the page appended last

    struct Select {
        int index, selected;
    } selects[] = {{5, 2}, {-4, 0}, {1, 1}, {2, 2}};
    for (const Select& s : selects)
        EXPECT_EQ(list.setSelectedIndex(s.index), s.selected) << s.index;
    list.setSelectedIndex(2);
    // At the last page selectNextImage stays at 2.
    EXPECT_EQ(list.selectNextImage(), 2);
    EXPECT_EQ(list.selectPrevImage(), 1);

    // moveImage removes the page at from and inserts it at to, returning 0 on success, 1 for a bad
    // from and 2 for a bad to; on success the selection moves to to, whatever was selected before,
    // as the first case shows with the selection at 1 becoming 2.
    struct Move {
        int from, to, result;
        std::vector<int> order;
        int selected;
    } moves[] = {
        {0, 2, 0, {11, 12, 10}, 2},
        {2, 0, 0, {10, 11, 12}, 0},
        {3, 0, 1, {10, 11, 12}, 0},
        {0, 3, 2, {10, 11, 12}, 0},
        {-1, 0, 1, {10, 11, 12}, 0},
        {1, 1, 0, {10, 11, 12}, 1},
        {1, 2, 0, {10, 12, 11}, 2},
    };
    for (const Move& m : moves) {
        EXPECT_EQ(list.moveImage(m.from, m.to), m.result) << m.from << "->" << m.to;
        EXPECT_EQ(widths(list), m.order) << m.from << "->" << m.to;
        EXPECT_EQ(list.getSelectedIndex(), m.selected) << m.from << "->" << m.to;
    }
    // From the last page there is no next place, so the bad-to code 2 comes back, and the same
    // from the first page backwards.
    EXPECT_EQ(list.moveImageToNext(2), 2);
    EXPECT_EQ(list.moveImageToPrev(0), 2);
    // Extreme indexes give 1, the bad-from code, whatever their neighbour would be.
    EXPECT_EQ(list.moveImageToNext(std::numeric_limits<int>::max()), 1);
    EXPECT_EQ(list.moveImageToPrev(std::numeric_limits<int>::min()), 1);
    // Swapping pages 0 and 1 of 10, 12, 11 gives 12, 10, 11.
    EXPECT_EQ(list.moveImageToNext(0), 0);
    EXPECT_EQ(widths(list), (std::vector<int>{12, 10, 11}));

    // Removing the selected last page selects the new last page.
    list.setSelectedIndex(2);
    list.removeImage(2);
    EXPECT_EQ(widths(list), (std::vector<int>{12, 10}));
    EXPECT_EQ(list.getSelectedIndex(), 1);
    // Indexes outside the list remove nothing.
    list.removeImage(5);
    list.removeImage(-1);
    EXPECT_EQ(list.getImageCount(), 2);
    list.clearList();
    EXPECT_EQ(list.getImageCount(), 0);
    EXPECT_EQ(list.getSelectedIndex(), -1);
}

// Every per-page setter returns false for -1, 3 and 100 on a three-page list, and every getter
// answers with zero, false, QSize(-1, -1), a null rect or nullptr; no OCR run starts and no output
// file appears.
TEST_F(PageListTest, BadIndexTouchesNoPage)
{
    appendThreePages();
    for (int index : {-1, 3, 100}) {
        EXPECT_FALSE(list.setContract(index, 10));
        EXPECT_FALSE(list.setBrightness(index, 10));
        EXPECT_FALSE(list.setGamma(index, 20));
        EXPECT_FALSE(list.setFineAngle(index, 5));
        EXPECT_FALSE(list.rote90Left(index));
        EXPECT_FALSE(list.rote90Right(index));
        EXPECT_FALSE(list.setDeskew(index, true));
        EXPECT_FALSE(list.setElimBorder(index, true));
        EXPECT_FALSE(list.setResetBGColor(index, true, 0xFFFFFFFF));
        EXPECT_FALSE(list.setOCROut(index, true));
        list.setElimBorderRect(index, QRect(1, 1, 2, 2));
        EXPECT_EQ(list.getContract(index), 0);
        EXPECT_EQ(list.getBrightness(index), 0);
        EXPECT_EQ(list.getGamma(index), 0);
        EXPECT_EQ(list.getRightAngle(index), 0);
        EXPECT_EQ(list.getFineAngle(index), 0);
        EXPECT_FALSE(list.getDeskew(index));
        EXPECT_FALSE(list.getElimBorder(index));
        EXPECT_FALSE(list.getResetBGColor(index));
        EXPECT_FALSE(list.getOCROut(index));
        EXPECT_EQ(list.getImageSize(index), QSize(-1, -1));
        EXPECT_TRUE(list.getElimBorderRect(index).isNull());
        EXPECT_EQ(list.getShowImage(index, 100, 100, kColour), nullptr);
        EXPECT_EQ(list.getSaveImage(index, kColour), nullptr);
        EXPECT_FALSE(list.ocr(index, QString::fromStdString(dir.file("out.txt")), "chi_sim", false));
    }
    // Gamma 10 on every page shows that the bad-index setGamma(20) reached none of them.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.getContract(i), 0);
        EXPECT_EQ(list.getGamma(i), 10);
        EXPECT_EQ(list.getRightAngle(i), 0);
        EXPECT_FALSE(list.getElimBorder(i));
        EXPECT_FALSE(list.getOCROut(i));
    }
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_FALSE(testkit::fileExists(dir.file("out.txt")));

    // A good index reaches the page.
    EXPECT_TRUE(list.setContract(1, 30));
    EXPECT_EQ(list.getContract(1), 30);
    EXPECT_TRUE(list.rote90Left(1));
    // A left turn is counted as -90.
    EXPECT_EQ(list.getRightAngle(1), -90);
}

TEST_F(PageListTest, ListWideSwitchesReachEveryPage)
{
    // On an empty list setElimBorder returns false yet keeps the flag, while setGammaAll returns
    // true.
    EXPECT_FALSE(list.setElimBorder(true)); // no pages yet, the flag is kept
    EXPECT_TRUE(list.getElimBorder());
    EXPECT_TRUE(list.setGammaAll(15));
    appendThreePages();
    // The list-wide border flag is not copied into pages appended after it was set.
    EXPECT_FALSE(list.getElimBorder(0)); // pages appended later do not get it

    EXPECT_TRUE(list.setGammaAll(20));
    EXPECT_TRUE(list.setResetBGColor(true, 0xFFFFFFFF));
    EXPECT_TRUE(list.setElimBorder(false));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.getGamma(i), 20);
        EXPECT_TRUE(list.getResetBGColor(i));
    }
    EXPECT_EQ(list.getGammeAll(), 20);
    EXPECT_TRUE(list.getResetBGColor());
}

// Gray uses 0.3 of red, so pure red becomes 76 (76.5 truncated); in black and white red falls to
// 0, while yellow 250, 250, 0 gives 75 + 147.5 = 222.5, above the cut, so white; channels are
// compared within 4.
TEST_F(PageListTest, ColourFormatIsAppliedOnTheWayIn)
{
    const QRgb red = qRgb(255, 0, 0);
    const QRgb gray = qRgb(100, 100, 100);
    struct Case {
        int format;
        QRgb in;
        int expectedGray; // every channel of the page afterwards; -1: still colour
    } cases[] = {
        {0, red, -1},
        {1, red, 76}, // 0.3 × 255
        {1, gray, 100},
        {2, red, 0}, // 76 is below the threshold
        {2, qRgb(250, 250, 0), 255},
        {2, gray, 100}, // a gray page stays gray
    };
    for (const Case& c : cases) {
        list.clearList();
        list.setColorFormat(static_cast<vemo::vemo_color_format>(c.format));
        append(list, filled(64, 48, c.in));
        ASSERT_EQ(list.getImageCount(), 1);
        // A colour page keeps its colour; the other formats are checked as
        // colour too so that the conversion on the way out does not hide them.
        list.setColorFormat(kColour);
        // ImagePtr deletes the returned image at the end of each case.
        ImagePtr page(list.getSaveImage(0, kColour));
        ASSERT_TRUE(page);
        QRgb p = page->pixel(32, 24);
        if (c.expectedGray < 0) {
            EXPECT_NEAR(qRed(p), 255, 4) << c.format;
            EXPECT_NEAR(qGreen(p), 0, 4) << c.format;
        } else {
            for (int channel : {qRed(p), qGreen(p), qBlue(p)})
                EXPECT_NEAR(channel, c.expectedGray, 4) << c.format << " " << std::hex << c.in;
        }
    }
}

// The gray conversion on the way in changes the caller's image itself, so it
// is checked here before any JPEG: the weights 0.3, 0.59, 0.11 in double
// precision, truncated. Each pixel tells one near miss apart.
TEST_F(PageListTest, GrayConversionIsExactOnALosslessPage)
{
    struct Pixel {
        QRgb in;
        int gray;
    } pixels[] = {
        {qRgb(10, 200, 50), 126},   // 126.5: truncated, not rounded
        {qRgb(101, 208, 118), 165}, // 165.0 less a little: not integer percentages
        {qRgb(199, 221, 1), 190},   // not the 0.299, 0.587, 0.114 weights
        {qRgb(255, 0, 0), 76},      {qRgb(0, 255, 0), 150}, {qRgb(0, 0, 255), 28},
        {qRgb(255, 255, 255), 255},
    };
    const int count = int(sizeof pixels / sizeof pixels[0]);
    QImage page(count, 1, QImage::Format_RGB32);
    for (int x = 0; x < count; ++x)
        page.setPixel(x, 0, pixels[x].in);
    list.setColorFormat(kGray);
    // The page itself is passed, not a copy, so the check below reads the caller's image after the
    // conversion.
    list.appendImage(&page);
    ASSERT_EQ(list.getImageCount(), 1);
    for (int x = 0; x < count; ++x) {
        const int v = pixels[x].gray;
        EXPECT_EQ(page.pixel(x, 0), qRgb(v, v, v)) << std::hex << pixels[x].in;
    }
}

// Black and white cuts at 128: a gray page of exactly 128 everywhere is black,
// one of 129 white, both saved and shown.
TEST_F(PageListTest, MonoGateAtItsBoundary)
{
    for (int value : {128, 129}) {
        SCOPED_TRACE(value);
        list.clearList();
        list.setColorFormat(kMono);
        append(list, filled(32, 24, qRgb(value, value, value)));
        ASSERT_EQ(list.getImageCount(), 1);
        // Only values above 128 turn white, so 128 is black and 129 white.
        const QRgb expected = value > 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        ImagePtr saved(list.getSaveImage(0, kMono));
        // The shown image is asked for at the page's own 32x24 size, so every pixel is compared
        // without scaling.
        ImagePtr shown(list.getShowImage(0, 32, 24, kMono));
        for (QImage* image : {saved.get(), shown.get()}) {
            ASSERT_TRUE(image);
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x)
                    ASSERT_EQ(image->pixel(x, y), expected) << x << "," << y;
        }
    }
}

// The cases show the result takes the poorer of the list's format and the wanted one: a gray list
// asked for colour still gives Indexed8, and black and white on either side gives Mono; the size
// is kept in every case.
TEST_F(PageListTest, SaveImageFormats)
{
    append(list, filled(40, 30, qRgb(30, 160, 90)));
    struct Case {
        int listFormat, wanted;
        QImage::Format format;
    } cases[] = {
        {0, 0, QImage::Format_RGB32}, {1, 0, QImage::Format_Indexed8},
        {0, 1, QImage::Format_Indexed8}, {2, 1, QImage::Format_Indexed8},
        {2, 0, QImage::Format_Mono},  {0, 2, QImage::Format_Mono},
    };
    for (const Case& c : cases) {
        list.setColorFormat(static_cast<vemo::vemo_color_format>(c.listFormat));
        ImagePtr image(list.getSaveImage(0, static_cast<vemo::vemo_color_format>(c.wanted)));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format(), c.format) << c.listFormat << "/" << c.wanted;
        EXPECT_EQ(image->size(), QSize(40, 30));
    }
    list.setColorFormat(kColour);
    // Without an index the selected page is used; endImage releases the image and also accepts
    // nullptr.
    QImage* selected = list.getSaveImage(kColour);
    ASSERT_NE(selected, nullptr);
    list.endImage(selected);
    list.endImage(nullptr);

    // The shown image fits inside the 20x20 box given, with neither side larger.
    QImage* show = list.getShowImage(20, 20, kGray);
    ASSERT_NE(show, nullptr);
    EXPECT_LE(show->width(), 20);
    EXPECT_LE(show->height(), 20);
    list.endImage(show);
    ImagePtr mono(list.getShowImage(0, 20, 20, kMono));
    ASSERT_TRUE(mono);
}

// A row is 16 pixels of 3 bytes, 48 bytes. For half and a byte, whole is 385 / 3 = 128, so pixels
// 0 to 127 are 0x40, pixel 128 is skipped and the rest must be white; the tail of the longer file
// is ignored.
TEST_F(PageListTest, RawPageFiles)
{
    // A short file leaves the rest of the page white, never undefined bytes.
    const int width = 16, height = 16, row = width * 3;
    const std::string pixels(size_t(row * height), '\x40');
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"whole", pixels},
        {"longer", pixels + "tail"},
        {"half", pixels.substr(0, row * 8)},
        {"half and a byte", pixels.substr(0, row * 8 + 1)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        list.clearList();
        std::string file = dir.file(std::string(c.name) + "_1.rgb");
        ASSERT_TRUE(testkit::writeFile(file, c.content));
        list.appendRGBDataImage(file, width, height);
        // The raw file is deleted once it has been read.
        EXPECT_FALSE(testkit::fileExists(file)) << c.name;
        ASSERT_EQ(list.getImageCount(), 1) << c.name;
        EXPECT_EQ(list.getImageSize(0), QSize(width, height)) << c.name;

        ImagePtr page(list.getSaveImage(0, kColour));
        ASSERT_TRUE(page);
        const int whole = int(std::min(c.content.size(), pixels.size()) / 3);
        for (int at = 0; at < width * height; ++at) {
            if (at == whole)
                continue; // the pixel that was read in part
            QRgb p = page->pixel(at % width, at / width);
            int expected = at < whole ? 0x40 : 0xFF;
            for (int channel : {qRed(p), qGreen(p), qBlue(p)})
                ASSERT_NEAR(channel, expected, 20) << c.name << " pixel " << at;
        }
    }

    list.clearList();
    list.appendRGBDataImage(dir.file("missing_1.rgb"), width, height);
    EXPECT_EQ(list.getImageCount(), 0);
    // A zero, a negative or a 100000-pixel side adds no page, but the file is still deleted.
    for (QSize bad : {QSize(0, 16), QSize(16, -1), QSize(100000, 100000)}) {
        ASSERT_TRUE(testkit::writeFile(dir.file("bad_1.rgb"), pixels));
        list.appendRGBDataImage(dir.file("bad_1.rgb"), bad.width(), bad.height());
        EXPECT_EQ(list.getImageCount(), 0) << bad.width() << "x" << bad.height();
        EXPECT_FALSE(testkit::fileExists(dir.file("bad_1.rgb")));
    }
    // A null data pointer and a null image add nothing.
    list.appendRGBDataImage(static_cast<unsigned char*>(nullptr), width, height);
    EXPECT_EQ(list.getImageCount(), 0);
    list.appendImage(static_cast<QImage*>(nullptr));
    EXPECT_EQ(list.getImageCount(), 0);
}

TEST_F(PageListTest, RecognitionOfOnePageOrAllPages)
{
    appendThreePages();
    const std::string out = dir.path() + "/it's my \"scan\" $(id).txt";
    const QString outFile = QString::fromStdString(out);

    fake.setText("page text\n");
    ASSERT_TRUE(list.ocr(1, outFile, "chi_sim", false));
    EXPECT_EQ(testkit::readFile(out), "page text\n");
    // ocr(1) sends the second page, which is 11 pixels wide.
    EXPECT_EQ(fake.imageSizeSeen(), QSize(11, 8));
    ASSERT_TRUE(list.ocr(2, outFile, "chi_sim", true));
    EXPECT_EQ(testkit::readFile(out), "page text\npage text\n");

    // Text export: ".txt" is added unless there in any case; earlier text stays.
    struct Case {
        std::string path, written;
    } cases[] = {
        {dir.file("notes"), dir.file("notes.txt")},
        {dir.file("notes.TXT"), dir.file("notes.TXT")},
    };
    // Each page gets one run, so three copies of the text follow the earlier content, which is
    // kept.
    for (const Case& c : cases) {
        ASSERT_TRUE(testkit::writeFile(c.written, "before\n"));
        EXPECT_TRUE(list.saveImagesToTxt(QString::fromStdString(c.path), 90, "chi_sim"));
        EXPECT_EQ(testkit::readFile(c.written), "before\npage text\npage text\npage text\n");
    }

    // A page that fails fails the export; the other pages are still written.
    fake.setText("text\n");
    fake.failCall(fake.calls().size() + 3); // the probe, page 0, then page 1
    // Page 1 fails and false is returned, yet page 2 still runs, so the file gets the text of
    // pages 0 and 2.
    EXPECT_FALSE(list.saveImagesToTxt(QString::fromStdString(dir.file("partial")), 90, "eng"));
    EXPECT_EQ(testkit::readFile(dir.file("partial.txt")), "text\ntext\n");
    // The language passed to saveImagesToTxt is the last argument of the last run.
    EXPECT_EQ(fake.calls().back().back(), "eng");

    fake.failWith(5);
    EXPECT_FALSE(list.saveImagesToTxt(QString::fromStdString(dir.file("failed")), 90, "chi_sim"));
    EXPECT_FALSE(list.ocr(0, outFile, "chi_sim", false));
    // Failing runs leave the earlier output file as it was.
    EXPECT_EQ(testkit::readFile(out), "page text\npage text\n");
    EXPECT_TRUE(fake.noRunFilesLeft());

    list.clearList();
    EXPECT_FALSE(list.saveImagesToTxt(QString::fromStdString(dir.file("none")), 90, "chi_sim"));
}

TEST_F(PageListTest, OrientationOnTheWayIn)
{
    fake.setOsd("Page number: 0\nRotate: 90\n");
    append(list, filled(30, 20, qRgb(255, 255, 255)));
    // Orientation detection is off by default, so the page keeps its size and the program is never
    // run.
    EXPECT_EQ(list.getImageSize(0), QSize(30, 20)); // switched off
    EXPECT_TRUE(fake.calls().empty());

    list.setDetectOrientation(true);
    append(list, filled(30, 20, qRgb(255, 255, 255)));
    // With detection on, the Rotate: 90 answer turns the 30x20 page into 20x30.
    EXPECT_EQ(list.getImageSize(1), QSize(20, 30));

    QString version;
    EXPECT_TRUE(list.getOCREnable(version));
    EXPECT_EQ(version, "fake-ocr 1.0\n");
    EXPECT_EQ(list.getOCRSupportLang(), (QStringList{"chi_sim", "osd"}));
    fake.failWith(1);
    EXPECT_FALSE(list.getOCREnable(version));
    EXPECT_TRUE(list.getOCRSupportLang().isEmpty());
    // With the program failing, the page is still appended, unturned.
    append(list, filled(30, 20, qRgb(255, 255, 255)));
    EXPECT_EQ(list.getImageSize(2), QSize(30, 20));
}

// A page that comes in as a raw page file, recognised by the real Tesseract.
TEST(PageListTesseract, RecognisesAScannedChinesePage)
{
    testkit::TempDir dir;
    Libimageprocess list(tesseractPaths(dir.path()));
    const QImage page = renderChinesePage().convertToFormat(QImage::Format_RGB888);
    std::string raw;
    for (int y = 0; y < page.height(); ++y)
        raw.append(reinterpret_cast<const char*>(page.constScanLine(y)), size_t(page.width()) * 3);
    ASSERT_TRUE(testkit::writeFile(dir.file("scan_1.rgb"), raw));
    // 300 dpi matches the resolution the page was rendered at.
    list.setDPI(300);
    list.appendRGBDataImage(dir.file("scan_1.rgb"), page.width(), page.height());
    ASSERT_EQ(list.getImageCount(), 1);

    const std::string out = dir.path() + "/my scans/it's \"ocr\".txt";
    ASSERT_EQ(system(("mkdir -p " + vemo::shellQuote(dir.path() + "/my scans")).c_str()), 0);
    ASSERT_TRUE(list.ocr(0, QString::fromStdString(out), "chi_sim", false));
    // White space is removed on both sides, so only the characters and their order are compared.
    EXPECT_EQ(withoutWhiteSpace(testkit::readFile(out)), withoutWhiteSpace(kChineseText));
    EXPECT_TRUE(noRunFilesLeft(dir.path() + "/scan/tmp"));
}
