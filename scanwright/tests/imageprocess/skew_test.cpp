#include "imageprcess/ImageData.h"
#include "imageprcess/ImageFunctions.h"
#include "imageprcess/ImageHelper.h"
#include "imageprcess/SkewManager.h"

#include "test_pages.h"

#include <gtest/gtest.h>

#include <QPainter>

// The reference stages below round every product and sum as written.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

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

// A thin frame turned by a few degrees gives the side scans only a few
// agreeing samples; their end points can make an estimate of 40 to 70
// degrees. Such a page must not be turned by it.
TEST(PictureSkew, AnEstimateBeyondTheSearchRangeLeavesThePage)
{
    struct Case {
        int width;
        double angle;
        int pen;
    };
    for (const Case& c : {Case{200, 4.0, 2}, Case{300, 2.5, 1}, Case{400, 2.5, 3}}) {
        const int height = c.width * 4 / 3;
        QImage page = testpages::blank(c.width, height, 40);
        {
            QPainter p(&page);
            p.translate(c.width / 2.0, height / 2.0);
            p.rotate(c.angle);
            p.translate(-c.width / 2.0, -height / 2.0);
            p.setPen(QPen(QColor(20, 20, 20), c.pen));
            p.drawRect(QRect(c.width / 6, height / 6, c.width * 2 / 3, height * 2 / 3));
        }
        ImageHelper::LumaPlane gray = grayOf(page);
        ImageData data;
        data.Load(gray.pixels.data(), gray.width, gray.height, 1);
        SkewManager manager;
        double radians = 1.0;
        ASSERT_TRUE(manager.GetSkewAngle(false, data, radians, 0));
        EXPECT_LE(std::fabs(radians * 180 / kPi), 25.0) << c.width << " " << c.angle << " " << c.pen;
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

TEST(PictureSkew, SideScanVotesAndEndPoints)
{
    // 100 x 100 edge maps scanned along 10 lines: lines B = 10, 20, ..., 90.
    // Each case gives the distance from the side of the edge pixel on every
    // line; for the left and right sides line B is row 99 - B.
    const double lean = std::atan(1.0 / 5); // a border 5 lines per pixel
    struct Case {
        const char* name;
        SkewManager::EdgeType side;
        int hits;
        std::vector<int> positions; // one per line, in order of B
        std::vector<int> decoys;    // extra edge pixels on every line
        double angle, confidence, span;
    } cases[] = {
        {"left", SkewManager::EdgeLeft, 1, {2, 4, 6, 8, 10, 12, 14, 16, 18}, {}, lean, 1.0, 70},
        {"top", SkewManager::EdgeTop, 1, {2, 4, 6, 8, 10, 12, 14, 16, 18}, {}, lean, 1.0, 70},
        {"right", SkewManager::EdgeRight, 1, {2, 4, 6, 8, 10, 12, 14, 16, 18}, {}, -lean, 1.0, 70},
        {"bottom", SkewManager::EdgeBottom, 1, {2, 4, 6, 8, 10, 12, 14, 16, 18}, {}, -lean, 1.0, 70},
        // The first hit at 0 is passed over together with the next 3 pixels.
        {"second hit", SkewManager::EdgeLeft, 2, {6, 8, 10, 12, 14, 16, 18, 20, 22}, {0, 3}, lean, 1.0, 70},
        // All pairs vertical: they join the larger side (here the negative
        // one, as neither is larger) and the end points share a position.
        {"vertical", SkewManager::EdgeLeft, 1, {7, 7, 7, 7, 7, 7, 7, 7, 7}, {}, 0.0, 1.0, 0},
        // Five positive and three negative pairs; the rising run holds the
        // most votes, so its first and last samples are the end points.
        {"turning", SkewManager::EdgeLeft, 1, {2, 4, 6, 8, 10, 12, 10, 8, 6}, {}, lean, 0.25, 40},
        // Six positive, one vertical and one negative pair: the vertical one
        // counts with the larger, positive side.
        {"one vertical pair", SkewManager::EdgeLeft, 1, {2, 4, 6, 8, 10, 12, 14, 14, 12}, {}, lean, 0.75, 50},
    };
    for (const auto& c : cases) {
        const int n = 100;
        std::vector<unsigned char> map(n * n, 255);
        auto mark = [&](int line, int distance) {
            int x = 0, y = 0;
            switch (c.side) {
            case SkewManager::EdgeLeft: x = distance; y = n - 1 - line; break;
            case SkewManager::EdgeRight: x = n - 1 - distance; y = n - 1 - line; break;
            case SkewManager::EdgeTop: x = line; y = distance; break;
            case SkewManager::EdgeBottom: x = line; y = n - 1 - distance; break;
            }
            map[y * n + x] = 0;
        };
        for (size_t i = 0; i < c.positions.size(); ++i) {
            const int line = 10 * static_cast<int>(i + 1);
            mark(line, c.positions[i]);
            for (int d : c.decoys)
                mark(line, d);
        }
        ImageData data;
        data.Load(map.data(), n, n, 1);
        SkewManager m;
        double confidence = -1, span = -1;
        EXPECT_NEAR(m.GetImageSkewAngle(data, 10, c.side, c.hits, &confidence, &span), c.angle, 1e-12) << c.name;
        EXPECT_DOUBLE_EQ(confidence, c.confidence) << c.name;
        EXPECT_EQ(span, c.span) << c.name;
    }
}

// The smoothing and derivative stages written out plainly, one pixel at a
// time, for comparison with the banded detector.
void referenceGradients(const std::vector<unsigned char>& image, int rows, int cols, std::vector<short>& mag,
                        std::vector<short>& gx, std::vector<short>& gy)
{
    float kernel[51];
    float total = 0.0f;
    for (int i = 0; i < 51; ++i) {
        double x = i - 25;
        kernel[i] = static_cast<float>(std::pow(2.71828, -x * x / 200.0) / 25.066282731988807);
        total += kernel[i];
    }
    for (float& k : kernel)
        k /= total;
    std::vector<float> across(static_cast<size_t>(rows) * cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            float dot = 0.0f, sum = 0.0f;
            for (int cc = -25; cc <= 25; ++cc) {
                if (c + cc >= 0 && c + cc < cols) {
                    dot += static_cast<float>(image[r * cols + c + cc]) * kernel[25 + cc];
                    sum += kernel[25 + cc];
                }
            }
            across[r * cols + c] = dot / sum;
        }
    }
    std::vector<short> smooth(across.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            float dot = 0.0f, sum = 0.0f;
            for (int rr = -25; rr <= 25; ++rr) {
                if (r + rr >= 0 && r + rr < rows) {
                    dot += across[(r + rr) * cols + c] * kernel[25 + rr];
                    sum += kernel[25 + rr];
                }
            }
            smooth[r * cols + c] = static_cast<short>(dot * 90.0 / sum + 0.5);
        }
    }
    auto s = [&](int r, int c) { return static_cast<int>(smooth[r * cols + c]); };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            int dx = c == 0 ? s(r, 1) - s(r, 0) : c == cols - 1 ? s(r, c) - s(r, c - 1) : s(r, c + 1) - s(r, c - 1);
            int dy = r == 0 ? s(1, c) - s(0, c) : r == rows - 1 ? s(r, c) - s(r - 1, c) : s(r + 1, c) - s(r - 1, c);
            gx[r * cols + c] = static_cast<short>(dx);
            gy[r * cols + c] = static_cast<short>(dy);
            mag[r * cols + c] = static_cast<short>(0.5 + std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        }
    }
}

TEST(PictureSkew, BandedGradientsFollowTheFormulas)
{
    // Narrower than the kernel (every tap clipped somewhere) and wider; both
    // taller than one band of rows.
    for (auto [rows, cols] : {std::pair<int, int>{300, 37}, std::pair<int, int>{140, 120}}) {
        std::vector<unsigned char> image(static_cast<size_t>(rows) * cols);
        unsigned int seed = 12345;
        for (size_t i = 0; i < image.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            image[i] = static_cast<unsigned char>((i / cols) % 50 < 25 ? 40 + (seed >> 24) % 40 : 220 - (seed >> 24) % 30);
        }
        const size_t n = image.size();
        std::vector<short> mag(n), gx(n), gy(n), refMag(n), refGx(n), refGy(n);
        ASSERT_TRUE(canny_gradients(image.data(), rows, cols, mag.data(), gx.data(), gy.data()));
        referenceGradients(image, rows, cols, refMag, refGx, refGy);
        EXPECT_EQ(mag, refMag) << rows << "x" << cols;
        EXPECT_EQ(gx, refGx) << rows << "x" << cols;
        EXPECT_EQ(gy, refGy) << rows << "x" << cols;
    }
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
