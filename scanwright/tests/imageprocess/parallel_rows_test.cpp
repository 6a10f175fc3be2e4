// The page steps give the same bytes whether their rows run as one band or
// as many, and the luminance plane kept through the steps stays that of the
// page.
#include "imageprcess/ImageHelper.h"
#include "imageprcess/ParallelRows.h"
#include "imageprcess/ScanImage.h"

#include "test_pages.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

using ImageHelper::LumaPlane;
using ImageHelper::ScopedWorkerCount;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The three files of a page run through every correction, for two fine angles.
std::vector<QByteArray> pipelineFiles(const QImage& source, int dpi)
{
    testkit::TempDir dir;
    vemo::ScanImage page(QString::fromStdString(dir.path()));
    page.setMedianBlur(true, 3);
    page.setResetBGColor(true, 0xFFFFFFFF);
    page.setDeskew(true);
    page.setElimBorder(true);
    QImage image = source.copy();
    page.setImage(&image, static_cast<unsigned>(dpi), 90);
    std::vector<QByteArray> files;
    for (int fine : {0, -7}) {
        page.setFineAngle(fine);
        for (const QString& name : {page.getFileName(), page.getHandleFileName(), page.getShowFileName()})
            files.push_back(fileBytes(name));
    }
    return files;
}

bool samePlanes(const LumaPlane& a, const LumaPlane& b)
{
    return a.width == b.width && a.height == b.height && a.dpi == b.dpi && a.histogram == b.histogram
        && std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

TEST(ParallelRows, BandsCoverEveryItemOnce)
{
    for (int threads : {1, 3, 8}) {
        ScopedWorkerCount workers(threads);
        for (int count : {1, 2, 7, 1001}) {
            std::vector<std::atomic<int>> seen(count);
            std::vector<int> bandOf(count, -1);
            ImageHelper::ParallelBands(count, 1, [&](int begin, int end, int band) {
                for (int i = begin; i < end; ++i) {
                    ++seen[i];
                    bandOf[i] = band;
                }
            });
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(seen[i].load(), 1) << threads << " threads, item " << i << " of " << count;
            EXPECT_EQ(bandOf.back(), ImageHelper::BandCount(count, 1) - 1);
            EXPECT_EQ(ImageHelper::BandCount(count, 1), std::min(threads, count));
        }
        // Work started from inside a band runs there, whole.
        std::atomic<int> inner{0};
        ImageHelper::ParallelTasks(4, [&](int, int) {
            ImageHelper::ParallelBands(10, 1, [&](int begin, int end) { inner += end - begin; });
        });
        EXPECT_EQ(inner.load(), 40);
    }
}

TEST(ParallelRows, ManyBandsWriteTheFilesOfOne)
{
    // Odd sizes, so that bands and blocks end off the grid; a text page
    // takes the ray search, a picture page the edge map.
    const struct {
        QImage page;
        int dpi;
    } pages[] = {
        {testpages::textPage(707, 913, 100, 2.5), 100},
        {testpages::picturePage(661, 883, 100, -3.0), 100},
    };
    for (const auto& p : pages) {
        std::vector<QByteArray> one, many;
        {
            ScopedWorkerCount workers(1);
            one = pipelineFiles(p.page, p.dpi);
        }
        {
            ScopedWorkerCount workers(7);
            many = pipelineFiles(p.page, p.dpi);
        }
        ASSERT_EQ(one.size(), many.size());
        for (size_t i = 0; i < one.size(); ++i) {
            EXPECT_FALSE(one[i].isEmpty()) << i;
            EXPECT_TRUE(one[i] == many[i]) << "file " << i << " of the page " << p.page.width();
        }
    }
}

TEST(ParallelRows, RecolouredPlaneIsThePlaneOfTheRecolouredPage)
{
    ScopedWorkerCount workers(5);
    QImage light = testpages::textPage(301, 203, 100, 1.0);
    testpages::fill(light, QRect(0, 0, 301, 30), qRgb(180, 170, 160));
    struct Case {
        QImage::Format format;
        QRgb colour;
    } cases[] = {
        {QImage::Format_RGB32, 0xFFFFFFFF},
        {QImage::Format_RGB32, 0xFF3080C0},
        {QImage::Format_ARGB32, 0x803080C0},
        {QImage::Format_ARGB32_Premultiplied, 0x80304050}, // read unpremultiplied: the plane is made anew
    };
    for (const auto& c : cases) {
        QImage page = light.convertToFormat(c.format);
        LumaPlane plane = LumaPlane::FromImage(page);
        ImageHelper::ResetBackcolorWithPlane(&page, plane, c.colour, 3);
        EXPECT_TRUE(samePlanes(plane, LumaPlane::FromImage(page))) << std::hex << c.colour;
    }
}

} // namespace
