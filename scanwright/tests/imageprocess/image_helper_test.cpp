#include "imageprcess/ImageFunctions.h"
#include "imageprcess/ImageHelper.h"
#include "imageprcess/JpegPage.h"
#include "imageprcess/PageRotation.h"

#include "test_pages.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTransform>

#include <array>
#include <vector>

using namespace ImageHelper;
using testpages::blank;
using testpages::countPixels;
using testpages::fill;

namespace {

// Noise with a few flat areas, so that both smooth and busy blocks occur.
QImage noisyPage(int w, int h)
{
    QImage page(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb flat = qRgb(240, 235, 230);
            page.setPixel(x, y, (x / 16 + y / 16) % 3 == 0 ? flat : rng.generate() | 0xFF000000u);
        }
    return page;
}

QByteArray jpegBytes(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The page files' own decoder gives what QImageReader gives; what it does
// not handle (grey, not a JPEG) it leaves to the reader.
TEST(PageFastPaths, JpegDecodeEqualsTheReader)
{
    QByteArray cut = jpegBytes(noisyPage(64, 64), 90);
    cut.truncate(cut.size() / 2);
    for (QSize size : {QSize(1, 1), QSize(101, 67), QSize(640, 17), QSize()}) {
        QImage page = noisyPage(std::max(1, size.width()), std::max(1, size.height()));
        page.setDotsPerMeterX(11811);
        page.setDotsPerMeterY(23622);
        for (int quality : {70, 90, 100}) {
            // An empty size stands for a cut-off file: the reader gives
            // what libjpeg made of it, and so must the decoder.
            const QByteArray bytes = size.isEmpty() ? cut : jpegBytes(page, quality);
            QBuffer in;
            in.setData(bytes);
            QImageReader reader(&in);
            const QImage expected = reader.read();
            const QImage decoded = DecodeColourJpeg(bytes);
            EXPECT_EQ(decoded, expected) << size.width() << "x" << size.height() << " q" << quality;
            EXPECT_EQ(decoded.dotsPerMeterX(), expected.dotsPerMeterX());
            EXPECT_EQ(decoded.dotsPerMeterY(), expected.dotsPerMeterY());

            // Written in uneven pieces through the echo, the bytes reach
            // the target unchanged and come back decoded the same way.
            QByteArray passed;
            QBuffer target(&passed);
            target.open(QIODevice::WriteOnly);
            JpegEcho echo(&target);
            for (int at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1)
                ASSERT_EQ(echo.write(bytes.mid(at, piece)), std::min(piece, bytes.size() - at));
            const QImage echoed = echo.finish();
            EXPECT_TRUE(passed == bytes);
            EXPECT_EQ(echoed, decoded);
            EXPECT_EQ(echoed.dotsPerMeterX(), decoded.dotsPerMeterX());
        }
    }
    {
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        JpegEcho grey(&target);
        grey.write(jpegBytes(noisyPage(30, 20).convertToFormat(QImage::Format_Grayscale8), 90));
        EXPECT_TRUE(grey.finish().isNull());
        JpegEcho nothing(&target); // ended before any byte came
        EXPECT_TRUE(nothing.finish().isNull());
    }
    EXPECT_TRUE(DecodeColourJpeg(jpegBytes(noisyPage(30, 20).convertToFormat(QImage::Format_Grayscale8), 90)).isNull());
    EXPECT_TRUE(DecodeColourJpeg(QByteArray("not a picture")).isNull());
}

// The banded rotation gives Qt's own rotation, cropped to the centre, with
// the uncovered corners white.
TEST(PageFastPaths, RotationEqualsQtsTransform)
{
    const QImage page = noisyPage(123, 77);
    for (int degrees : {1, 7, 33, 45, 46, 120, 134, 181, 200, 300, 359}) {
        int w = page.width(), h = page.height();
        if ((degrees >= 46 && degrees <= 134) || (degrees >= 226 && degrees <= 314))
            std::swap(w, h);
        QImage whole = page.transformed(QTransform().rotate(degrees), Qt::FastTransformation);
        QImage expected = whole.copy((whole.width() - w) / 2, (whole.height() - h) / 2, w, h);
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (qAlpha(expected.pixel(x, y)) == 0)
                    expected.setPixel(x, y, 0xFFFFFFFFu);
        for (bool consume : {false, true}) {
            QImage source = page.copy();
            const QImage rotated = RotateCentred(source, degrees, w, h, consume);
            EXPECT_EQ(rotated, expected) << degrees << (consume ? " consumed" : "");
            EXPECT_EQ(source.isNull(), consume) << degrees;
        }
    }
    QImage source = page.copy();
    EXPECT_TRUE(RotateCentred(source, 90, 77, 123, false).isNull()) << "right angles take Qt's road";
}

struct OtsuCase {
    const char* name;
    std::vector<std::pair<int, uint32_t>> levels; // (luma, count)
    int threshold;
    int mean;
};

TEST(OtsuThreshold, HistogramCases)
{
    const OtsuCase cases[] = {
        // Every level between the two classes scores alike except the lower
        // class itself (its own p[i] shrinks sigma): the first of them wins.
        {"two equal levels", {{50, 500}, {200, 500}}, 51, 125},
        {"skewed towards light", {{20, 100}, {230, 900}}, 21, 209},
        {"skewed towards dark", {{10, 900}, {240, 100}}, 11, 33},
        // One level only: every sigma is not a number, so nothing wins.
        {"single level", {{255, 1000}}, 0, 255},
    };
    for (const auto& c : cases) {
        std::array<uint32_t, 256> h{};
        uint32_t n = 0;
        for (auto [level, count] : c.levels) {
            h[level] = count;
            n += count;
        }
        unsigned char mean = 0;
        EXPECT_EQ(OtsuFromHistogram(h.data(), static_cast<float>(n), mean), c.threshold) << c.name;
        EXPECT_EQ(mean, c.mean) << c.name;
    }
}

TEST(OtsuThreshold, ImageAndRectangle)
{
    QImage page = blank(10, 10, 100);
    fill(page, QRect(0, 0, 10, 5), qRgb(50, 50, 50));
    CUIImage holder(&page);
    unsigned char mean = 0;
    const int darkLuma = Luma(qRgb(50, 50, 50));
    EXPECT_EQ(holder.OTSU_threshold(mean), darkLuma + 1);

    // Over a rectangle the right column and bottom row are not counted, yet
    // the divisor is the full area: 16 white pixels over 25.
    QImage white = blank(10, 10, 100);
    fill(white, QRect(4, 0, 1, 10), 0xFF000000);
    fill(white, QRect(0, 4, 10, 1), 0xFF000000);
    CUIImage whiteHolder(&white);
    QRect r(QPoint(0, 0), QPoint(4, 4));
    EXPECT_EQ(whiteHolder.OTSU_threshold_ex(mean, &r), WhiteLuma());
    EXPECT_EQ(mean, static_cast<int>(WhiteLuma() * (16.0f / 25.0f)));
}

TEST(ImageHelperBasics, BinariseGrayCopyAndBand)
{
    QImage page = blank(4, 1, 254);
    QRgb* px = reinterpret_cast<QRgb*>(page.scanLine(0));
    px[0] = qRgba(10, 10, 10, 0x80);
    px[1] = qRgb(200, 100, 50);
    px[2] = qRgb(0, 255, 0);
    page = page.convertToFormat(QImage::Format_ARGB32);
    px = reinterpret_cast<QRgb*>(page.scanLine(0));
    px[0] = 0x800A0A0Au;
    const int expected[4] = {Luma(px[0]), Luma(px[1]), Luma(px[2]), Luma(px[3])};
    EXPECT_EQ(expected[2], 182); // 0.71516 * 255 truncated

    CUIImage holder(&page);
    std::unique_ptr<QImage> gray(holder.To8bppGrayImage());
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->format(), QImage::Format_Indexed8);
    EXPECT_EQ(gray->colorCount(), 256);
    EXPECT_EQ(gray->color(7), qRgba(7, 7, 7, 0xFF));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(gray->constScanLine(0)[x], expected[x]);

    ASSERT_TRUE(holder.Gray2Value(100));
    EXPECT_EQ(px[0], 0x80000000u) << "black keeps its alpha";
    EXPECT_EQ(px[1], 0xFFFFFFFFu);
    EXPECT_EQ(px[2], 0xFFFFFFFFu);

    // 3 mm at 254 dpi: 30 pixels on the left and top, 29 on the right and bottom.
    QImage banded = blank(100, 100, 254, qRgb(0, 0, 0));
    ASSERT_TRUE(Image_Fillborder(&banded, 30, 0xFFFFFFFF));
    EXPECT_EQ(banded.pixel(29, 50), 0xFFFFFFFFu);
    EXPECT_EQ(banded.pixel(30, 50), 0xFF000000u);
    EXPECT_EQ(banded.pixel(70, 50), 0xFF000000u);
    EXPECT_EQ(banded.pixel(71, 50), 0xFFFFFFFFu);
    EXPECT_EQ(banded.pixel(50, 70), 0xFF000000u);
    EXPECT_EQ(banded.pixel(50, 71), 0xFFFFFFFFu);
}

// The content detection as its separate steps on 32-bit copies.
QRect detectStepByStep(const QImage& page, bool reset)
{
    QImage a = page.copy();
    Image_Fillborder(&a, 30, 0xFFFFFFFF);
    CUIImage holder(&a);
    if (reset)
        holder.ResetBackcolor(0xFFFFFFFF);
    return holder.DetectMaxRect();
}

TEST(ContentRect, FoundBlankAndSpeck)
{
    // 100 dpi: cells of 11 pixels.
    QImage page = blank(400, 500, 100);
    fill(page, QRect(QPoint(100, 150), QPoint(249, 349)), qRgb(20, 20, 20));
    bool found = false;
    EXPECT_EQ(Image_DetectMaxRect(&page, false, &found), QRect(QPoint(88, 132), QPoint(264, 363)));
    EXPECT_TRUE(found);

    // No set cell: the small rectangle at the top-left corner.
    QImage empty = blank(400, 500, 100);
    EXPECT_EQ(Image_DetectMaxRect(&empty, true, &found), QRect(QPoint(0, 0), QPoint(22, 22)));
    EXPECT_FALSE(found);

    // One dark cell alone does not survive the neighbour filter.
    QImage speck = blank(400, 500, 100);
    fill(speck, QRect(220, 220, 11, 11), 0xFF000000);
    EXPECT_EQ(Image_DetectMaxRect(&speck, true, &found), QRect(QPoint(0, 0), QPoint(22, 22)));
    EXPECT_FALSE(found);

    QImage nothing;
    EXPECT_TRUE(Image_DetectMaxRect(&nothing, true).isNull());
    EXPECT_TRUE(Image_DetectMaxRect(nullptr, false).isNull());
}

TEST(ContentRect, DarkThresholdWhitensTheCopy)
{
    // A clean black-and-white page has an Otsu threshold below 128: with the
    // background reset the copy turns white and no content is found.
    QImage page = blank(300, 300, 100);
    for (int y = 40; y < 260; y += 20)
        fill(page, QRect(40, y, 200, 8), 0xFF000000);
    bool found = true;
    Image_DetectMaxRect(&page, true, &found);
    EXPECT_FALSE(found);
    Image_DetectMaxRect(&page, false, &found);
    EXPECT_TRUE(found);
}

TEST(ContentRect, FusedDetectionMatchesTheSteps)
{
    struct Page {
        const char* name;
        QImage image;
    };
    std::vector<Page> pages;
    QImage gray = blank(260, 330, 120, qRgb(190, 190, 180));
    fill(gray, QRect(60, 80, 120, 40), qRgb(30, 40, 50));
    fill(gray, QRect(90, 200, 50, 60), qRgb(120, 110, 100));
    pages.push_back({"gray background", gray});
    QImage dark = blank(260, 330, 120, qRgb(15, 15, 15));
    fill(dark, QRect(50, 50, 100, 150), qRgb(230, 230, 230));
    pages.push_back({"dark page", dark});
    QImage noisy = blank(260, 330, 120);
    for (int y = 0; y < 330; ++y)
        for (int x = 0; x < 260; ++x)
            if ((x * 7 + y * 13) % 29 == 0 || (x > 100 && x < 180 && y > 150 && y < 300 && (x ^ y) % 3 == 0))
                noisy.setPixel(x, y, qRgb((x * 5) % 256, (y * 3) % 256, 60));
    pages.push_back({"noisy", noisy});
    pages.push_back({"text", testpages::textPage(260, 330, 120, 2.0)});
    for (auto& p : pages) {
        for (bool reset : {false, true}) {
            QImage copy = p.image.copy();
            EXPECT_EQ(Image_DetectMaxRect(&copy, reset), detectStepByStep(p.image, reset))
                << p.name << " reset " << reset;
            EXPECT_EQ(copy, p.image) << "the caller's page is not changed";
        }
    }
}

TEST(Despeckle, BlocksAtTheSizeLimit)
{
    // 254 dpi, size 3: blocks of 6 pixels; a block outside the spared
    // rectangle survives with at least (8 * 6 / 10)^2 = 16 dark pixels.
    QImage page = blank(120, 120, 254);
    fill(page, QRect(60, 60, 4, 4), 0xFF000000);          // 16: kept
    fill(page, QRect(90, 30, 5, 3), 0xFF000000);          // 15: whitened
    fill(page, QRect(2, 2, 1, 1), 0xFF000000);            // inside keep
    QRect keep(0, 0, 5, 5);
    CUIImage holder(&page);
    ASSERT_TRUE(holder.ImageMedianBlurEx(3, &keep));
    EXPECT_EQ(page.pixel(60, 60), 0xFF000000u);
    EXPECT_EQ(page.pixel(90, 30), 0xFFFFFFFFu);
    EXPECT_EQ(page.pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(countPixels(page, 0xFF000000u), 17);
}

TEST(Despeckle, LargeBlocksCountPastSixteenBits)
{
    // 12700 dpi: blocks of 300 x 300 = 90000 pixels. A full dark block is
    // kept; a 16-bit count would wrap to 24464 and whiten it.
    QImage page = blank(600, 300, 12700);
    fill(page, QRect(0, 0, 300, 300), 0xFF000000);
    QRect keep(300, 0, 10, 10);
    CUIImage holder(&page);
    ASSERT_TRUE(holder.DocumentMedianBlurEx(3, &keep));
    EXPECT_EQ(countPixels(page, 0xFF000000u), 90000);
}

TEST(ResetBackcolor, LightAndDarkPages)
{
    const QRgb green = 0xFF00FF00;
    QImage light = blank(200, 200, 100, qRgb(200, 200, 200));
    fill(light, QRect(60, 60, 80, 10), qRgb(20, 20, 20));
    fill(light, QRect(0, 100, 4, 4), qRgb(20, 20, 20));
    Image_ResetBackcolor(&light, green, 3);
    EXPECT_EQ(light.pixel(30, 100), green);
    EXPECT_EQ(light.pixel(100, 65), qRgb(20, 20, 20));
    EXPECT_EQ(light.pixel(0, 0), green) << "band pixels of the background class take the colour";
    EXPECT_EQ(light.pixel(1, 101), 0xFFFFFFFFu) << "other band pixels are white";

    // Mean at most 35: the background is what binarises to black.
    QImage dark = blank(200, 200, 100, qRgb(10, 10, 10));
    fill(dark, QRect(60, 60, 80, 10), qRgb(240, 240, 240));
    Image_ResetBackcolor(&dark, green, 3);
    EXPECT_EQ(dark.pixel(100, 120), green);
    EXPECT_EQ(dark.pixel(100, 65), qRgb(240, 240, 240));
    EXPECT_EQ(dark.pixel(0, 0), green);

    Image_ResetBackcolor(nullptr, green, 3);
}

TEST(TextPageTest, Boundaries)
{
    // Rows 0, 10, ..., 100 are sampled: k = 11, and the share is L / 10.
    auto page = [](int lightRows, int lightPairs, int lightValue) {
        const int w = 100, h = 101;
        std::vector<unsigned char> g(static_cast<size_t>(w) * h, 0);
        for (int i = 0; i < lightRows; ++i) {
            unsigned char* row = g.data() + static_cast<size_t>(i) * 10 * w;
            for (int x = 0; x <= lightPairs && x < w; ++x)
                row[x] = static_cast<unsigned char>(lightValue);
        }
        return ImageFunctions::IsTextImage(g.data(), w, h);
    };
    struct Case {
        int rows, pairs, value;
        bool text;
    } cases[] = {
        {4, 99, 255, true},   // 0.4
        {3, 99, 255, false},  // 0.3
        {10, 99, 255, true},  // 1.0
        {11, 99, 255, false}, // every sampled row light
        {5, 86, 255, true},   // 86 / 100 > 0.85
        {5, 85, 255, false},  // 85 / 100 is not
        {5, 99, 221, true},
        {5, 99, 220, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page(c.rows, c.pairs, c.value), c.text) << c.rows << " rows, " << c.pairs << " pairs, "
                                                          << c.value;

    std::vector<unsigned char> shortPage(100 * 10, 255);
    EXPECT_FALSE(ImageFunctions::IsTextImage(shortPage.data(), 100, 10)) << "one sampled row";
}

} // namespace
