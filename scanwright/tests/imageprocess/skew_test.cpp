#include "imageprcess/ImageData.h"
#include "imageprcess/ImageFunctions.h"
#include "imageprcess/ImageHelper.h"
#include "imageprcess/SkewManager.h"

#include "test_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Gray copy of a page as the deskew measures it.
ImageHelper::LumaPlane grayOf(const QImage& page)
{
    ImageHelper::LumaPlane plane = ImageHelper::LumaPlane::FromImage(page);
    ImageHelper::WhitenBackgroundPlane(plane, 3);
    return plane;
}

TEST(SkewRound, HalvesAwayFromZero)
{
    struct {
        double x;
        int digits;
        double expected;
    } cases[] = {{0.25, 1, 0.3}, {-0.25, 1, -0.3}, {0.24, 1, 0.2}, {-0.24, 1, -0.2}, {1.5, 0, 2.0}, {12.0, 1, 12.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(round(c.x, c.digits), c.expected) << c.x;
}

TEST(TextSkew, EstimatesRotatedTextPages)
{
    for (double angle : {-3.5, -1.5, 0.0, 0.5, 2.5, 4.0}) {
        QImage page = testpages::textPage(700, 900, 100, angle);
        ImageHelper::LumaPlane gray = grayOf(page);
        EXPECT_TRUE(ImageFunctions::IsTextImage(gray.pixels.data(), gray.width, gray.height)) << angle;
        ImageData data;
        ASSERT_TRUE(data.Load(gray.pixels.data(), gray.width, gray.height, 1));
        SkewManager manager;
        double radians = 1.0;
        ASSERT_TRUE(manager.GetSkewAngle(true, data, radians, 0));
        EXPECT_NEAR(manager.Angle(), angle, 0.2) << angle;
        EXPECT_DOUBLE_EQ(radians, manager.Angle() * kPi / 180);
    }
}

TEST(TextSkew, ParallelSearchMatchesThePublicSteps)
{
    QImage page = testpages::textPage(300, 400, 60, 1.7);
    ImageHelper::LumaPlane gray = grayOf(page);
    ImageData data;
    data.Load(gray.pixels.data(), gray.width, gray.height, 1);
    SkewManager manager;
    manager.GetTextSkewAngle(data, 10);

    // The same search through Histogram, one angle after the other.
    SkewManager reference;
    reference.GetTextSkewAngle(data, 10); // sets the row step
    double best = 0.0;
    int bestTenths = 0;
    for (int t = -250; t <= 250; t += 10) {
        double v = reference.Histogram(data, t / 10.0);
        if (v > best) {
            best = v;
            bestTenths = t;
        }
    }
    const int coarse = bestTenths;
    for (int t = coarse - 10; t <= coarse + 10; ++t) {
        double v = reference.Histogram(data, t / 10.0);
        if (v > best) {
            best = v;
            bestTenths = t;
        }
    }
    EXPECT_DOUBLE_EQ(manager.Angle(), bestTenths / 10.0);
}

TEST(TextSkew, RaysAndCounts)
{
    // 8 x 4 page, dark where x + y is even.
    std::vector<unsigned char> g(32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            g[y * 8 + x] = (x + y) % 2 ? 255 : 0;
    ImageData data;
    data.Load(g.data(), 8, 4, 1);
    SkewManager m;
    EXPECT_EQ(m.bit_count(g.data(), 0, 8), 4);
    EXPECT_EQ(m.bit_count(g.data(), 1, 2), 0);
    const double fullRow = 8.0;
    EXPECT_EQ(m.CastRay(data, 1, fullRow, 1), 4);
    EXPECT_EQ(m.CastRay(data, 4, fullRow, 1), 0) << "outside the image";
    // A run of 2 steps one row down every 2 pixels: rows 0..3 give [0,2) [2,4) [4,6) [6,8).
    const double run = 2.0;
    EXPECT_EQ(m.CastRay(data, 0, run, 1), 4);

    // A row step of 1 casts a ray from every row, and one more than there are rows.
    m.GetTextSkewAngle(data, 1);
    EXPECT_GE(m.Histogram(data, 0.0), 0.0);
}

TEST(PictureSkew, BorderOfARotatedPhoto)
{
    for (double angle : {-3.0, 2.0, 6.0}) {
        QImage page = testpages::picturePage(500, 640, 80, angle);
        ImageHelper::LumaPlane gray = grayOf(page);
        EXPECT_FALSE(ImageFunctions::IsTextImage(gray.pixels.data(), gray.width, gray.height));
        ImageData data;
        data.Load(gray.pixels.data(), gray.width, gray.height, 1);
        SkewManager manager;
        double radians = 0.0;
        ASSERT_TRUE(manager.GetSkewAngle(false, data, radians, 0));
        EXPECT_NE(data.Edges(), nullptr);
        EXPECT_TRUE(data.Owns());
        EXPECT_NEAR(radians * 180 / kPi, angle, 0.3) << angle;
    }
}

TEST(PictureSkew, BandedEdgeMapMatchesTheStages)
{
    // Taller than one band of rows, with specks and a turned photo.
    QImage page = testpages::picturePage(150, 420, 40, 7.0);
    for (int i = 0; i < 60; ++i)
        testpages::fill(page, QRect((i * 37) % 150, (i * 53) % 420, 1 + i % 3, 1 + i % 2), qRgb(90, 90, 90));
    ImageHelper::LumaPlane gray = ImageHelper::LumaPlane::FromImage(page);
    const int rows = gray.height, cols = gray.width;
    const size_t n = static_cast<size_t>(rows) * cols;
    std::vector<short> mag(n), gx(n), gy(n);
    std::vector<unsigned char> nms(n), edge(n);
    ASSERT_TRUE(canny_gradients(gray.pixels.data(), rows, cols, mag.data(), gx.data(), gy.data()));
    non_max_supp(mag.data(), gx.data(), gy.data(), rows, cols, nms.data());
    apply_hysteresis(mag.data(), nms.data(), rows, cols, 0.1f, 0.87f, edge.data());

    ImageData data;
    data.Load(gray.pixels.data(), cols, rows, 1);
    ASSERT_TRUE(data.BlurToEdges(0));
    EXPECT_TRUE(std::equal(edge.begin(), edge.end(), data.Edges()));
    EXPECT_GT(std::count(edge.begin(), edge.end(), 0), 100);
}

TEST(PictureSkew, EdgeMapAndShortSides)
{
    // A light square on a dark page: edges only, 0 or 255, border rows empty.
    const int w = 120, h = 40;
    std::vector<unsigned char> g(w * h, 20);
    for (int y = 10; y < 30; ++y)
        for (int x = 40; x < 80; ++x)
            g[y * w + x] = 230;
    ImageData data;
    data.Load(g.data(), w, h, 1);
    ASSERT_TRUE(data.BlurToEdges(0));
    int edges = 0;
    for (int i = 0; i < w * h; ++i) {
        ASSERT_TRUE(data.Data()[i] == 0 || data.Data()[i] == 255);
        edges += data.Data()[i] == 0;
    }
    EXPECT_GT(edges, 0);
    for (int x = 0; x < w; ++x)
        EXPECT_EQ(data.Data()[x], 255);
    EXPECT_TRUE(data.BlurToEdges(5)) << "an existing edge map is kept";

    // Lower than 50 pixels: the left and right sides have no samples.
    SkewManager m;
    double confidence = -1, span = -1;
    EXPECT_EQ(m.GetImageSkewAngle(data, 50, SkewManager::EdgeLeft, 1, &confidence, &span), 0.0);
    EXPECT_EQ(span, 0.0);
    EXPECT_EQ(confidence, 0.0);

    ImageData empty;
    EXPECT_FALSE(empty.BlurToEdges(0));
    EXPECT_FALSE(empty.Load(nullptr, 1, 1, 1));
    ImageData unknown;
    unknown.Load(g.data(), w, h, 1);
    EXPECT_FALSE(unknown.BlurToEdges(2));
}

} // namespace
