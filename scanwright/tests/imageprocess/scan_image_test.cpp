/*
 * Tests ScanImage, a scanned page that keeps its pixels in files under a directory given at
 * construction. The tests cover rotation geometry, setting clamps, the static pixel filters, the
 * file lifecycle and the full processing pipeline. Pipeline tests build a page on a
 * testkit::TempDir and feed it an image with setImage. They then read back the files named by
 * getFileName, getShowFileName and getHandleFileName, or look at the images returned. Pixel tests
 * call the static handlers on tiny QImages whose expected values can be worked out by hand.
 */
#include "imageprcess/ImageHelper.h"
#include "imageprcess/ScanImage.h"

#include "test_pages.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <memory>
#include <set>
#include <unistd.h>

using testpages::blank;
using testpages::countPixels;
using testpages::fill;
using vemo::ScanImage;

namespace {

// Converts testkit's std::string paths into the QString form that the ScanImage API takes.
QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

QImage readBack(const QString& path)
{
    // Reads what the page wrote to disk rather than what it holds in memory; a missing or
    // unreadable file gives a null QImage, whose size then fails the comparison.
    QImageReader reader(path);
    return reader.read();
}

// Turns a JPEG-decoded page back into exact black and white.
int darkPixels(const QImage& page)
{
    // A pixel counts as dark when qGray is below 128, so a lossy save that turns pure black into,
    // say, 12 still counts it.
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            n += qGray(page.pixel(x, y)) < 128;
    return n;
}

// A 40 x 20 page with a red top-left pixel tracks where each turn moves that corner: 90 degrees
// clockwise sends (0,0) to (19,0) of the 20 x 40 result, and 450 acts as 90.
TEST(ScanImageRotation, Geometry)
{
    testkit::TempDir dir;
    ScanImage page(qs(dir.path()));
    struct Case {
        int angle;
        QSize size;
        QPoint marked; // where the top-left pixel goes
    } cases[] = {
        {90, {20, 40}, {19, 0}},
        {-90, {20, 40}, {0, 39}},
        {180, {40, 20}, {39, 19}},
        {450, {20, 40}, {19, 0}},
    };
    for (const auto& c : cases) {
        QImage img = blank(40, 20, 100, qRgb(0, 0, 255));
        img.setPixel(0, 0, qRgb(255, 0, 0));
        // handleRote rewrites the image in place through the pointer, so img holds the result
        // afterwards.
        page.handleRote(&img, c.angle, true);
        EXPECT_EQ(img.size(), c.size) << c.angle;
        EXPECT_EQ(img.pixel(c.marked), qRgb(255, 0, 0)) << c.angle;
    }

    // A fine angle keeps the page size; the corners cut off are white.
    QImage img = blank(200, 100, 100, qRgb(0, 0, 255));
    page.handleRote(&img, 30, true);
    EXPECT_EQ(img.size(), QSize(200, 100));
    // 0xFFFFFFFF is opaque white; the areas the turned content no longer covers must be filled,
    // not left as transparent 0.
    EXPECT_EQ(img.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(199, 99), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(100, 50), qRgb(0, 0, 255));
    EXPECT_EQ(countPixels(img, 0u), 0) << "no transparent corner is left";

    // Past 45 degrees the page turns on its side.
    QImage side = blank(200, 100, 100, qRgb(0, 0, 255));
    // A 200 x 100 page comes back 100 x 200, the same swap that a right angle gives.
    page.handleRote(&side, 60, true);
    EXPECT_EQ(side.size(), QSize(100, 200));

    QImage same = blank(30, 10, 100);
    QImage before = same.copy();
    // -720 is two full turns, so the result must match pixel for pixel, not only in size.
    page.handleRote(&same, -720, true);
    EXPECT_EQ(same, before);
}

TEST(ScanImageSettings, AnglesClampsAndFit)
{
    testkit::TempDir dir;
    ScanImage page(qs(dir.path()));
    // Right angles are reduced modulo 360 to a quarter turn: -450 becomes -90. rote90Left and
    // rote90Right step by 90 from there: 0, -90, 0, 90.
    page.setRightAngle(-450);
    EXPECT_EQ(page.getRightAngle(), -90);
    page.setRightAngle(0);
    page.rote90Left();
    EXPECT_EQ(page.getRightAngle(), -90);
    page.rote90Right();
    page.rote90Right();
    EXPECT_EQ(page.getRightAngle(), 90);
    // 370 reduces to a fine angle of 10, and getRoteAngle adds it to the right angle: 90 + 10 =
    // 100.
    page.setFineAngle(370);
    EXPECT_EQ(page.getFineAngle(), 10);
    EXPECT_EQ(page.getRoteAngle(), 100);

    // Contrast is capped at 100 and brightness floored at -100; gamma is held between 1 and 50, so
    // 0 becomes 1 and 60 becomes 50.
    page.setContract(150);
    page.setBrightness(-150);
    page.setGamma(0);
    EXPECT_EQ(page.getContrast(), 100);
    EXPECT_EQ(page.getBrightness(), -100);
    EXPECT_EQ(page.getGamma(), 1);
    page.setGamma(60);
    EXPECT_EQ(page.getGamma(), 50);
    // The preview width is raised to at least 1 and the height capped at 10000.
    page.setShowSize(0, 20000, true);
    EXPECT_EQ(page.getShowSize(), QSize(1, 10000));

    EXPECT_FALSE(page.getElimBorder());
    // Setting a border rectangle also turns border removal on.
    page.setElimBorderRect(QRect(1, 2, 3, 4));
    EXPECT_TRUE(page.getElimBorder());
    EXPECT_EQ(page.getElimBorderRect(), QRect(1, 2, 3, 4));

    // Fits the source into the box with its proportions kept: 2000 x 1000 into 300 x 300 scales by
    // 0.15, giving 300 x 150. A zero source side returns the box itself.
    EXPECT_EQ(ScanImage::keepAspectRatio(2000, 1000, 300, 300), QSize(300, 150));
    EXPECT_EQ(ScanImage::keepAspectRatio(1000, 2000, 300, 300), QSize(150, 300));
    EXPECT_EQ(ScanImage::keepAspectRatio(0, 2000, 300, 200), QSize(300, 200));

    // With no page loaded there is nothing to save; otherwise the caller owns the returned image,
    // as the pipeline test shows with unique_ptr.
    EXPECT_EQ(page.getSaveImage(0), nullptr) << "no page yet";
}

TEST(ScanImagePixels, Tables)
{
    // Gamma 20: the square-root table; gamma 10 leaves the image alone.
    QImage g(256, 1, QImage::Format_RGB32);
    for (int v = 0; v < 256; ++v)
        g.setPixel(v, 0, qRgb(v, v, v));
    QImage untouched = g.copy();
    ScanImage::handleGamma(&untouched, 10);
    EXPECT_EQ(untouched, g);
    // For example, 64 maps to sqrt(64/255) * 255 = 127.75, which rounds to 128.
    ScanImage::handleGamma(&g, 20);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(qBlue(g.pixel(v, 0)), static_cast<int>(std::sqrt(v / 255.0) * 255 + 0.5)) << v;

    // Contrast 100 doubles each channel's distance from its mean (120).
    QImage c(2, 1, QImage::Format_RGB32);
    c.setPixel(0, 0, qRgb(100, 100, 100));
    c.setPixel(1, 0, qRgb(140, 140, 140));
    QImage b = c.copy();
    ScanImage::handleContractAndBrightness(&c, 100, 0);
    EXPECT_EQ(c.pixel(0, 0), qRgb(80, 80, 80));
    EXPECT_EQ(c.pixel(1, 0), qRgb(160, 160, 160));
    // Brightness 50 alone lifts both pixels by 60: 100 becomes 160 and 140 becomes 200.
    ScanImage::handleContractAndBrightness(&b, 0, 50);
    EXPECT_EQ(b.pixel(0, 0), qRgb(160, 160, 160));
    EXPECT_EQ(b.pixel(1, 0), qRgb(200, 200, 200));

    struct GrayCase {
        vemo::GrayType type;
        int value;
    } grays[] = {{vemo::GrayMax, 200}, {vemo::GrayAverage, 86}, {vemo::GrayWeighted, 126}};
    for (const auto& gc : grays) {
        QImage p(1, 1, QImage::Format_RGB32);
        p.setPixel(0, 0, qRgb(10, 200, 50));
        ScanImage::handleGray(&p, gc.type, 0.3, 0.59, 0.11);
        EXPECT_EQ(p.pixel(0, 0), qRgb(gc.value, gc.value, gc.value)) << gc.type;
    }

    // Black and white: a gray page is cut at the gate without a gray pass.
    QImage m(3, 1, QImage::Format_RGB32);
    m.setPixel(0, 0, qRgb(129, 129, 129));
    m.setPixel(1, 0, qRgb(128, 128, 128));
    m.setPixel(2, 0, qRgb(255, 255, 0)); // colour: weighted gray 233 first
    // The gate is strict: 129 goes white and 128 goes black.
    ScanImage::handleMono(&m, 128);
    EXPECT_EQ(m.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(m.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(m.pixel(2, 0), qRgb(255, 255, 255));

    QImage rgb(1, 1, QImage::Format_RGB888);
    rgb.fill(QColor(100, 100, 100));
    // 3-byte RGB888 pixels are handled like 4-byte ones, while indexed images and a null pointer
    // report 0. handleGamma on null must simply return.
    EXPECT_EQ(ScanImage::checkBytesPerPixel(&rgb), 3);
    ScanImage::handleGamma(&rgb, 20);
    EXPECT_EQ(qRed(rgb.pixel(0, 0)), static_cast<int>(std::sqrt(100 / 255.0) * 255 + 0.5));
    QImage indexed(1, 1, QImage::Format_Indexed8);
    EXPECT_EQ(ScanImage::checkBytesPerPixel(&indexed), 0);
    EXPECT_EQ(ScanImage::checkBytesPerPixel(nullptr), 0);
    ScanImage::handleGamma(nullptr, 20);
    // clamp bounds any channel value to 0..255.
    EXPECT_EQ(vemo::clamp(-3), 0);
    EXPECT_EQ(vemo::clamp(300), 255);
}

TEST(ScanImageFiles, ExclusiveNamesRemovedWithThePage)
{
    testkit::TempDir dir;
    std::set<QString> names;
    std::vector<std::unique_ptr<ScanImage>> pages;
    // Forty pages made in quick succession must still get distinct base names, and each
    // constructor creates its handle file at once, before any image is set.
    for (int i = 0; i < 40; ++i) {
        pages.push_back(std::make_unique<ScanImage>(qs(dir.path())));
        const ScanImage& p = *pages.back();
        EXPECT_TRUE(p.getFileName().startsWith(qs(dir.path()) + "/"));
        EXPECT_TRUE(names.insert(p.getFileName()).second) << "names are unique within one second";
        EXPECT_TRUE(QFileInfo::exists(p.getHandleFileName()));
        EXPECT_EQ(p.getShowFileName(), p.getFileName() + "show");
        EXPECT_EQ(p.getHandleFileName(), p.getFileName() + "handle");
    }
    // Destroying the pages must delete each base file and its show file.
    pages.clear();
    for (const QString& n : names) {
        EXPECT_FALSE(QFileInfo::exists(n));
        EXPECT_FALSE(QFileInfo::exists(n + "show"));
    }
}

TEST(ScanImageFiles, SymbolicLinksAreNeitherWrittenNorFollowed)
{
    testkit::TempDir dir;
    // victim stands outside the pages directory; its text must survive both the rewrite and the
    // page's destruction.
    const std::string victim = dir.file("victim.txt");
    ASSERT_TRUE(testkit::writeFile(victim, "keep me"));
    {
        ScanImage page(qs(dir.path() + "/pages"));
        QImage img = blank(60, 40, 100);
        page.setImage(&img, 100, 90);
        const std::string handle = page.getHandleFileName().toStdString();
        // The handle file is replaced by a link to victim, so any write or delete that follows
        // links would reach it.
        ASSERT_EQ(::unlink(handle.c_str()), 0);
        ASSERT_EQ(::symlink(victim.c_str(), handle.c_str()), 0);
        // A changed right angle forces the handle file to be rewritten.
        page.setRightAngle(90); // rewrites the corrected file
        EXPECT_TRUE(testkit::readFile(victim) == "keep me");
    }
    // The page's destructor has now run; removing its files must neither empty nor delete the
    // link's target.
    EXPECT_TRUE(testkit::readFile(victim) == "keep me");
    EXPECT_TRUE(testkit::fileExists(victim));
}

TEST(ScanImagePipeline, FilesPreviewAndUnchangedSetters)
{
    testkit::TempDir dir;
    // The nested directory does not exist yet, so the page has to create the whole path.
    ScanImage page(qs(dir.path() + "/nested/tmp"));
    QImage img = blank(600, 400, 150, qRgb(200, 30, 30));
    page.setImage(&img, 150, 95);
    EXPECT_EQ(page.getImageSize(), QSize(600, 400));
    EXPECT_EQ(readBack(page.getFileName()).size(), QSize(600, 400));
    // The preview is 300 pixels wide and keeps the proportions: 600 x 400 becomes 300 x 200.
    EXPECT_EQ(readBack(page.getShowFileName()).size(), QSize(300, 200));

    std::unique_ptr<QImage> save(page.getSaveImage(2));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->size(), QSize(600, 400));
    // Every pixel of this save image is either pure black or pure white.
    EXPECT_EQ(countPixels(*save, qRgb(0, 0, 0)) + countPixels(*save, qRgb(255, 255, 255)), 600 * 400);
    // A 150 x 150 box fits the 600 x 400 page as 150 x 100.
    page.setShowSize(150, 150, true);
    std::unique_ptr<QImage> show(page.getShowImage(0));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->size(), QSize(150, 100));

    // Setters that change nothing leave the files alone; a colour stored
    // while the flag stays is applied at the next run.
    const std::string handle = page.getHandleFileName().toStdString();
    // The sentinel text shows whether any setter rewrote the handle file.
    ASSERT_TRUE(testkit::writeFile(handle, "sentinel"));
    page.setDeskew(false);
    page.setRightAngle(0);
    // 360 reduces to a fine angle of 0, which is no change.
    page.setFineAngle(360);
    page.setResetBGColor(false, 0xFF00FF00);
    page.setMedianBlur(true, 5);
    EXPECT_TRUE(testkit::readFile(handle) == "sentinel");
    EXPECT_EQ(page.getBGColor(), 0xFF00FF00u);
    // A real change reruns the pipeline: the 600 x 400 page turns to 400 x 600 on disk and in the
    // saved image.
    page.setRightAngle(90);
    EXPECT_EQ(readBack(page.getHandleFileName()).size(), QSize(400, 600));
    std::unique_ptr<QImage> turned(page.getSaveImage(0));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(400, 600));

    // With recolouring on, a new colour waits for the next run, which any
    // reprocessing setter then makes.
    page.setResetBGColor(true, 0xFF0000FF);
    ASSERT_TRUE(testkit::writeFile(handle, "sentinel"));
    // With recolouring already on, changing only the colour leaves the handle file alone.
    page.setResetBGColor(true, 0xFF00FF00);
    EXPECT_TRUE(testkit::readFile(handle) == "sentinel");
    page.setRightAngle(90);
    EXPECT_FALSE(testkit::readFile(handle) == "sentinel");
}

// The preview is 300 pixels wide, but never holds more pixels than the page:
// its cost follows the page's size, not its proportions.
TEST(ScanImagePipeline, PreviewNeverOutgrowsThePage)
{
    testkit::TempDir dir;
    struct Case {
        QSize page;
        QSize preview;
    } cases[] = {
        {{600, 400}, {300, 200}},
        {{300, 500}, {300, 500}},
        {{299, 10}, {299, 10}},
        {{2, 272}, {2, 272}}, // was 300 x 40800
        {{1, 511}, {1, 511}},
        {{40, 3000}, {40, 3000}},
    };
    for (const auto& c : cases) {
        ScanImage page(qs(dir.path()));
        QImage img = blank(c.page.width(), c.page.height(), 75, qRgb(90, 90, 90));
        page.setImage(&img, 75, 90);
        // QImageReader::size reads the dimensions from the file header without decoding the
        // pixels.
        const QSize preview = QImageReader(page.getShowFileName()).size();
        EXPECT_EQ(preview, c.preview) << c.page.width() << "x" << c.page.height();
        // A preview wider than the page would cost more pixels than the page itself; this bound
        // checks that in every case.
        EXPECT_LE(qint64(preview.width()) * preview.height(), qint64(c.page.width()) * c.page.height());
    }
}

TEST(ScanImagePipeline, AutomaticCrop)
{
    testkit::TempDir dir;
    // A blank page has no content cell: it is kept whole.
    ScanImage blankPage(qs(dir.path()));
    blankPage.setElimBorder(true);
    QImage empty = blank(400, 500, 100);
    blankPage.setImage(&empty, 100, 90);
    // With nothing to find, the crop rectangle is the whole 400 x 500 page, and the handle file
    // keeps that size.
    EXPECT_EQ(blankPage.getElimBorderRect(), QRect(0, 0, 400, 500));
    EXPECT_EQ(readBack(blankPage.getHandleFileName()).size(), QSize(400, 500));

    // A gray block on a white page: cropped to its content rectangle.
    ScanImage page(qs(dir.path()));
    page.setElimBorder(true);
    QImage img = blank(400, 500, 100);
    fill(img, QRect(QPoint(100, 150), QPoint(249, 349)), qRgb(150, 150, 150));
    fill(img, QRect(QPoint(120, 170), QPoint(229, 329)), qRgb(20, 20, 20));
    page.setImage(&img, 100, 100);
    QRect r = page.getElimBorderRect();
    EXPECT_TRUE(r.contains(QRect(QPoint(120, 170), QPoint(229, 329)))) << r.x() << "," << r.y() << " " << r.width()
                                                                        << "x" << r.height();
    // Narrower than 300 rules out keeping the page's full 400-pixel width.
    EXPECT_LT(r.width(), 300);
    // The handle file holds exactly the cropped rectangle.
    EXPECT_EQ(readBack(page.getHandleFileName()).size(), r.size());
}

TEST(ScanImagePipeline, Despeckle)
{
    testkit::TempDir dir;
    // Gray region, dark text bars and two specks at 300 dpi (blocks of 7
    // pixels; a block outside the content needs 25 dark pixels).
    QImage img = blank(400, 500, 300);
    fill(img, QRect(QPoint(42, 42), QPoint(356, 202)), qRgb(150, 150, 150)); // whole blocks
    for (int y = 260; y < 420; y += 20)
        fill(img, QRect(60, y, 280, 8), qRgb(20, 20, 20));
    fill(img, QRect(380, 470, 2, 2), qRgb(20, 20, 20));
    fill(img, QRect(10, 460, 2, 2), qRgb(20, 20, 20));
    QImage expected = img.copy();
    fill(expected, QRect(380, 470, 2, 2), 0xFFFFFFFF);
    fill(expected, QRect(10, 460, 2, 2), 0xFFFFFFFF);
    ScanImage page(qs(dir.path()));
    page.setMedianBlur(true, 3);
    // setImage changes the caller's image in place, so the specks can be checked on img itself.
    page.setImage(&img, 300, 90);
    EXPECT_EQ(img.pixel(380, 470), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(10, 460), 0xFFFFFFFFu);
    // The comparison is made in RGB32, so a change of format alone cannot fail it; only the two
    // specks may differ.
    EXPECT_TRUE(img.convertToFormat(QImage::Format_RGB32) == expected);

    // A clean black-and-white page whitens the detection copy: no content
    // cell, and the page is kept as it is.
    QImage mono = blank(400, 500, 300);
    for (int y = 60; y < 440; y += 20)
        fill(mono, QRect(60, y, 280, 3), 0xFF000000);
    fill(mono, QRect(380, 470, 2, 2), 0xFF000000);
    const int black = countPixels(mono, 0xFF000000u);
    ScanImage monoPage(qs(dir.path()));
    monoPage.setMedianBlur(true, 3);
    monoPage.setImage(&mono, 300, 90);
    // No black pixel is removed, not even the isolated 2 x 2 speck.
    EXPECT_EQ(countPixels(mono, 0xFF000000u), black);
    // The saved file is lossy, so the dark count only has to fall within a twentieth of the
    // original.
    EXPECT_NEAR(darkPixels(readBack(monoPage.getFileName())), black, black / 20);
}

TEST(ScanImagePipeline, DeskewTruncatesTheEstimate)
{
    testkit::TempDir dir;
    struct Case {
        double pageAngle;
        int skew;
    } cases[] = {{-3.5, 3}, {-1.5, 1}, {0.5, 0}, {2.5, -2}};
    for (const auto& c : cases) {
        ScanImage page(qs(dir.path()));
        page.setDeskew(true);
        // Turning deskew on a second time must be harmless.
        page.setDeskew(true);
        QImage img = testpages::textPage(700, 900, 100, c.pageAngle);
        page.setImage(&img, 100, 95);
        EXPECT_EQ(page.getSkewAngle(), c.skew) << c.pageAngle;
        EXPECT_EQ(page.getRoteAngle(), c.skew);
        // Deskewing turns the page within its own size rather than growing it.
        EXPECT_EQ(readBack(page.getHandleFileName()).size(), QSize(700, 900));
        page.setDeskew(false);
        // Turning deskew off resets the measured skew to 0.
        EXPECT_EQ(page.getSkewAngle(), 0);
    }
}

} // namespace
