// TiffHandler: files read back with libtiff and its command-line tools.
#include "imageprcess/TiffHandler.h"

#include "export_test_util.h"
#include "tiff_reader.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <map>
#include <vector>

namespace {

using exporttest::quote;
using exporttest::run;
using exporttest::TiffPage;
using exporttest::readTiff;
using exporttest::expectedPixels;

// Builds a gray colour table of `size` entries. With blackFirst, entry i is gray level i;
// otherwise it is 255 - i. For example, ramp(false) maps index 0 to white and index 255 to black.
// ramp(true, 255) stops at gray 254, so the table has fewer than 256 entries.
QVector<QRgb> ramp(bool blackFirst, int size = 256)
{
    QVector<QRgb> table;
    for (int i = 0; i < size; ++i) {
        const int g = blackFirst ? i : 255 - i;
        table.append(qRgb(g, g, g));
    }
    return table;
}

// A page with a pattern that touches every value its format can hold.
QImage makePage(QImage::Format format, const QVector<QRgb>& table = {}, int w = 37, int h = 23)
{
    // For Indexed8 the caller must pass a non-empty table, because each index is taken modulo
    // table.size(). The default 37x23 size keeps every channel below 256: x*6 ≤ 216, y*11 ≤ 242
    // and (x+y)*4 ≤ 232.
    QImage image(w, h, format);
    if (!table.isEmpty())
        image.setColorTable(table);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            switch (format) {
            case QImage::Format_Mono:
            case QImage::Format_MonoLSB:
                // Sets index 1 where (x*7 + y*3) % 5 is 0 or 1, so about two pixels in five are
                // set. For example, (0,0) gives 0 and is set, while (1,0) gives 2 and is clear.
                image.setPixel(x, y, ((x * 7 + y * 3) % 5) < 2 ? 1 : 0);
                break;
            case QImage::Format_Indexed8:
                image.setPixel(x, y, uint((x * 13 + y * 7) % table.size()));
                break;
            case QImage::Format_Grayscale8:
                // Grayscale8 has no colour table, so the byte is written straight into the scan
                // line.
                image.scanLine(y)[x] = uchar((x * 13 + y * 7) % 256);
                break;
            case QImage::Format_ARGB32:
                image.setPixel(x, y, qRgba(x * 6, y * 11, (x + y) * 4, (x * y) % 256));
                break;
            default:
                // Covers RGB32 and RGB888.
                image.setPixel(x, y, qRgb(x * 6, y * 11, (x * y) % 256));
                break;
            }
        }
    }
    return image;
}

// One page to write, and the tags a reader must find for it. codecOn is expected only when
// compression is switched on; otherwise COMPRESSION_NONE is expected.
struct PageCase {
    const char* name;
    QImage image;
    uint16_t photometric;
    uint16_t codecOn; // compression when switched on
    uint16_t bits;
    uint16_t samples;
    const char* codecText; // tiffinfo's name of codecOn
};

// The order matters, because pages are written in this order and checked by index. Mono pages map
// to MINISWHITE or MINISBLACK depending on which table entry is white. A full 256-entry ramp maps
// to gray in its direction. A two-entry table or a 255-entry ramp stays a palette. Every RGB kind,
// RGB888 included, is expected as 4 samples.
std::vector<PageCase> pageCases()
{
    QVector<QRgb> twoColours{qRgb(200, 30, 40), qRgb(10, 220, 90)};
    return {
        {"mono, white first", makePage(QImage::Format_Mono, {0xFFFFFFFF, 0xFF000000}),
         PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTRLE, 1, 1, "CCITT RLE"},
        {"mono LSB, black first", makePage(QImage::Format_MonoLSB, {0xFF000000, 0xFFFFFFFF}),
         PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTRLE, 1, 1, "CCITT RLE"},
        {"gray ramp white to black", makePage(QImage::Format_Indexed8, ramp(false)),
         PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 8, 1, "PackBits"},
        {"gray ramp black to white", makePage(QImage::Format_Indexed8, ramp(true)),
         PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 8, 1, "PackBits"},
        {"two-entry table", makePage(QImage::Format_Indexed8, twoColours),
         PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, 8, 1, "PackBits"},
        {"255-entry ramp is a palette", makePage(QImage::Format_Indexed8, ramp(true, 255)),
         PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, 8, 1, "PackBits"},
        {"Qt 5 gray", makePage(QImage::Format_Grayscale8),
         PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 8, 1, "PackBits"},
        {"RGB32", makePage(QImage::Format_RGB32),
         PHOTOMETRIC_RGB, COMPRESSION_LZW, 8, 4, "LZW"},
        {"ARGB32 with alpha", makePage(QImage::Format_ARGB32),
         PHOTOMETRIC_RGB, COMPRESSION_LZW, 8, 4, "LZW"},
        {"RGB888", makePage(QImage::Format_RGB888),
         PHOTOMETRIC_RGB, COMPRESSION_LZW, 8, 4, "LZW"},
    };
}

// Each test gets a fresh temporary folder for its files.
class TiffHandlerTest : public ::testing::Test {
protected:
    testkit::TempDir dir{"tiff-test"};
};

TEST_F(TiffHandlerTest, EveryPageKindReadsBackWithItsTagsAndPixels)
{
    // Runs the whole check twice, compressed and then uncompressed, each into its own file.
    for (int compression : {1, 0}) {
        SCOPED_TRACE(compression ? "compressed" : "uncompressed");
        std::vector<PageCase> cases = pageCases();
        const std::string path = dir.file(compression ? "on.tif" : "off.tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TiffHandler handler;
        // A new handler starts with compression off.
        EXPECT_EQ(handler.compression, 0);
        handler.compression = compression;
        for (size_t i = 0; i < cases.size(); ++i)
            ASSERT_TRUE(handler.appendImageToTiff(cases[i].image, tif, i == 0)) << cases[i].name;
        TIFFClose(tif);

        const std::vector<TiffPage> pages = readTiff(path);
        ASSERT_EQ(pages.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            const PageCase& c = cases[i];
            const TiffPage& p = pages[i];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(p.width, uint32_t(c.image.width()));
            EXPECT_EQ(p.height, uint32_t(c.image.height()));
            EXPECT_EQ(p.photometric, c.photometric);
            // With compression off, every page kind is expected to be stored without a codec.
            EXPECT_EQ(p.compression, compression ? c.codecOn : COMPRESSION_NONE);
            EXPECT_EQ(p.bits, c.bits);
            EXPECT_EQ(p.samples, c.samples);
            // The reference is the image converted to ARGB32. An ARGB32 page must therefore keep
            // its alpha, and pages without alpha read back as opaque.
            EXPECT_TRUE(p.pixels == expectedPixels(c.image));
            if (c.photometric == PHOTOMETRIC_PALETTE) {
                const QVector<QRgb> table = c.image.colorTable();
                // The colormap always has 256 entries. Entries past the image's table are zero.
                // Each 8-bit channel is scaled by 257, so 200 becomes 51400 and 255 becomes 65535.
                ASSERT_EQ(p.colormapRed.size(), 256u);
                for (int e = 0; e < 256; ++e) {
                    const QRgb want = e < table.size() ? table[e] : 0;
                    EXPECT_EQ(p.colormapRed[e], qRed(want) * 257) << e;
                    EXPECT_EQ(p.colormapGreen[e], qGreen(want) * 257) << e;
                    EXPECT_EQ(p.colormapBlue[e], qBlue(want) * 257) << e;
                }
            }
        }

        // The same file as libtiff's own tools see it.
        const auto info = run("tiffinfo " + quote(path));
        // run returns the exit status and the captured output of the command.
        ASSERT_EQ(info.status, 0) << info.output;
        // tiffinfo prints one directory header for each page.
        EXPECT_EQ(exporttest::countOf(info.output, "TIFF Directory at offset"), cases.size());
        if (compression) {
            for (const PageCase& c : cases)
                EXPECT_NE(info.output.find(std::string("Compression Scheme: ") + c.codecText + "\n"),
                          std::string::npos) << c.name;
        } else {
            EXPECT_EQ(exporttest::countOf(info.output, "Compression Scheme: None"), cases.size());
        }
        const auto dump = run("tiffdump " + quote(path));
        ASSERT_EQ(dump.status, 0) << dump.output;
        EXPECT_EQ(exporttest::countOf(dump.output, "Directory "), cases.size());
        // Every page must be stored as contiguous samples (PlanarConfig 1).
        EXPECT_EQ(exporttest::countOf(dump.output, "PlanarConfig (284) SHORT (3) 1<1>"), cases.size());
    }
}

TEST_F(TiffHandlerTest, PagesEncodedInMemoryMakeTheSameFileAsPagesWrittenDirectly)
{
    // Every page kind (including the ones converted a chunk at a time), odd
    // sizes, compression on and off.
    std::vector<PageCase> cases = pageCases();
    for (int compression : {1, 0}) {
        SCOPED_TRACE(compression ? "compressed" : "uncompressed");
        TiffHandler handler;
        handler.compression = compression;
        const std::string direct = dir.file("direct.tif"), encoded = dir.file("encoded.tif");
        // Both files are written side by side from one handler, so any difference between them
        // comes from encodePage plus appendEncodedPage.
        TIFF* a = TIFFOpen(direct.c_str(), "w");
        TIFF* b = TIFFOpen(encoded.c_str(), "w");
        ASSERT_TRUE(a && b);
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            ASSERT_TRUE(handler.appendImageToTiff(cases[i].image, a, i == 0));
            TiffHandler::EncodedPage page;
            ASSERT_TRUE(handler.encodePage(cases[i].image, page));
            ASSERT_TRUE(handler.appendEncodedPage(page, b, i == 0));
        }
        TIFFClose(a);
        TIFFClose(b);
        const std::string bytes = testkit::readFile(direct);
        // The size floor keeps two empty or truncated files from passing as equal.
        EXPECT_GT(bytes.size(), 1000u);
        EXPECT_TRUE(bytes == testkit::readFile(encoded));
    }

    TiffHandler handler;
    TiffHandler::EncodedPage page;
    // A null image cannot be encoded. The page it leaves behind, added to a null TIFF, must also
    // fail.
    EXPECT_FALSE(handler.encodePage(QImage(), page));
    EXPECT_FALSE(handler.appendEncodedPage(page, nullptr, true));
}

TEST_F(TiffHandlerTest, ResolutionUsesCentimetresOnlyForWholeDotsPerCentimetre)
{
    // A whole number of dots per centimetre on both axes selects centimetres. For example, 3000
    // dpm is 30/cm and 11800/7900 dpm is 118/79 per cm. Otherwise inches are used, rounded to
    // whole dpi: 2835 dpm × 0.0254 = 72.009 gives 72, and 11811 dpm gives 299.9994, which becomes
    // 300. In the last case 11800 is whole but 11811 is not, so both axes are written in inches:
    // 11800 × 0.0254 = 299.72 gives 300.
    struct Case {
        int dpmX, dpmY;
        uint16_t unit;
        float xres, yres;
        const char* tiffinfoLine;
    } cases[] = {
        {3000, 3000, RESUNIT_CENTIMETER, 30.0f, 30.0f, "Resolution: 30, 30 pixels/cm"},
        {2835, 2835, RESUNIT_INCH, 72.0f, 72.0f, "Resolution: 72, 72 pixels/inch"},
        {11811, 11811, RESUNIT_INCH, 300.0f, 300.0f, "Resolution: 300, 300 pixels/inch"},
        {11800, 7900, RESUNIT_CENTIMETER, 118.0f, 79.0f, "Resolution: 118, 79 pixels/cm"},
        {11800, 11811, RESUNIT_INCH, 300.0f, 300.0f, "Resolution: 300, 300 pixels/inch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiffinfoLine);
        QImage image = makePage(QImage::Format_RGB32);
        image.setDotsPerMeterX(c.dpmX);
        image.setDotsPerMeterY(c.dpmY);
        // Each case saves over the same file.
        const std::string path = dir.file("res.tif");
        TiffHandler handler;
        ASSERT_TRUE(handler.saveImageToTiff({image}, QString::fromStdString(path)));
        const std::vector<TiffPage> pages = readTiff(path);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].resUnit, c.unit);
        EXPECT_FLOAT_EQ(pages[0].xres, c.xres);
        EXPECT_FLOAT_EQ(pages[0].yres, c.yres);
        const auto info = run("tiffinfo " + quote(path));
        EXPECT_NE(info.output.find(c.tiffinfoLine), std::string::npos) << info.output;
    }
}

TEST_F(TiffHandlerTest, LargeRgbPageIsWrittenInChunksWithoutSeams)
{
    // Above 4194304 pixels the rows go in two chunks.
    const int w = 2050, h = 2050;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    const std::string path = dir.file("large.tif");
    TiffHandler handler;
    handler.compression = 1;
    ASSERT_TRUE(handler.saveImageToTiff({image}, QString::fromStdString(path)));
    const std::vector<TiffPage> pages = readTiff(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].pixels == expectedPixels(image));

    // 24-bit rows are converted a chunk at a time (32-bit rows go straight).
    const QImage rgb888 = image.convertToFormat(QImage::Format_RGB888);
    // A new handler, so this file is written uncompressed.
    TiffHandler plain;
    ASSERT_TRUE(plain.saveImageToTiff({rgb888}, QString::fromStdString(path)));
    const std::vector<TiffPage> converted = readTiff(path);
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_TRUE(converted[0].pixels == expectedPixels(rgb888));
}

TEST_F(TiffHandlerTest, SaveListSkipsNullImagesAndKeepsNonAsciiNames)
{
    const QString name = QString::fromUtf8("扫描 Seite ü.tif");
    // The name holds CJK and Latin-1 characters. It is passed as a QString and later looked up by
    // its UTF-8 bytes.
    const QString path = QString::fromStdString(dir.path()) + "/" + name;
    QImage first = makePage(QImage::Format_RGB32, {}, 10, 10);
    QImage third = makePage(QImage::Format_Indexed8, ramp(true), 12, 8);
    TiffHandler handler;
    handler.compression = 1;
    // The null image in the middle is skipped, so the file gets two pages, 10 and 12 pixels wide.
    ASSERT_TRUE(handler.saveImageToTiff({first, QImage(), third}, path));

    const std::string utf8Path = dir.file("扫描 Seite ü.tif");
    ASSERT_TRUE(testkit::fileExists(utf8Path));
    const std::vector<TiffPage> pages = readTiff(utf8Path);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 10u);
    EXPECT_EQ(pages[1].width, 12u);
    EXPECT_TRUE(pages[1].pixels == expectedPixels(third));
    EXPECT_EQ(run("tiffinfo " + quote(utf8Path)).status, 0);
}

TEST_F(TiffHandlerTest, Failures)
{
    QImage page = makePage(QImage::Format_RGB32);
    TiffHandler handler;
    EXPECT_FALSE(handler.appendImageToTiff(page, nullptr, true));
    // The folder "missing" is not created, so saving into it fails.
    EXPECT_FALSE(handler.saveImageToTiff({page}, QString::fromStdString(dir.file("missing/x.tif"))));

    const std::string path = dir.file("null.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    QImage null;
    // A failed append of a null image leaves the file usable. The next append, again marked as
    // first, adds the only page.
    EXPECT_FALSE(handler.appendImageToTiff(null, tif, true));
    EXPECT_TRUE(handler.appendImageToTiff(page, tif, true));
    TIFFClose(tif);
    EXPECT_EQ(readTiff(path).size(), 1u);

    // An empty list makes a file without pages and succeeds.
    EXPECT_TRUE(handler.saveImageToTiff({}, QString::fromStdString(dir.file("empty.tif"))));
    EXPECT_TRUE(testkit::fileExists(dir.file("empty.tif")));
}

TEST(TiffByteOrder, ConvertsArgbWordsToRgbaBytes)
{
    // Qt's ARGB word 0xAARRGGBB in host order.
    uint32_t words[2] = {0x80102030u, 0xFF405060u};
    std::vector<unsigned char> bytes(8);
    // On a little-endian host, the word 0x80102030 is stored as bytes 30 20 10 80. The expected
    // output 10 20 30 80 is R, G, B, A.
    std::memcpy(bytes.data(), words, 8);
    TiffHandler::convert32BitOrder(bytes.data(), 2);
    const unsigned char little[] = {0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60, 0xFF};
    EXPECT_EQ(std::vector<unsigned char>(little, little + 8), bytes);

    // On a big-endian host each word is rotated left by 8 bits.
    uint32_t bigWords[2] = {0x80102030u, 0xFF405060u};
    // The rotation turns 0x80102030 into 0x10203080: alpha moves from the top byte to the bottom
    // byte.
    TiffHandler::convert32BitOrderBigEndian(bigWords, 2);
    EXPECT_EQ(bigWords[0], 0x10203080u);
    EXPECT_EQ(bigWords[1], 0x405060FFu);
}

} // namespace
