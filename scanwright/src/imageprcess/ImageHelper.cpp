/*
 * Derives an 8-bit luma plane with its histogram from a 32-bit QImage, then uses Otsu thresholds
 * on that histogram to find a content rectangle, classify and recolour the background, and whiten
 * sparse dark blocks. Most operations take a plane made from the same image and write pixels back
 * through one bits() pointer, split into row bands run by ParallelBands. Band results are merged
 * afterwards, either under a mutex or from one histogram per band. CUIImage wraps an optionally
 * owned QImage and forwards to these functions, building a fresh plane for each call.
 */
#include "imageprcess/ImageHelper.h"

#include "imageprcess/ParallelRows.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// Products and sums below must be rounded exactly as written.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace ImageHelper {

namespace {

// Products of the luminance weights, stored so that every caller adds the
// same rounded terms in the same order.
struct LumaTables {
    double green[256];
    double red[256];
    double blue[256];
    LumaTables()
    {
        for (int i = 0; i < 256; ++i) {
            // WhiteLuma reads white from these tables rather than assuming 255, so white compares
            // equal to any pixel luma computed here.
            green[i] = 0.71516 * i;
            red[i] = 0.212671 * i;
            blue[i] = 0.072169 * i;
        }
    }
};

const LumaTables& lumaTables()
{
    static const LumaTables tables;
    return tables;
}

inline int lumaOf(const LumaTables& t, QRgb p)
{
    // Green is added to red first, then blue, and the sum is truncated toward zero, not rounded.
    double v = t.green[qGreen(p)] + t.red[qRed(p)];
    v = v + t.blue[qBlue(p)];
    return static_cast<int>(v);
}

// Callers reinterpret scan lines as QRgb, which needs one of these 4-byte formats.
bool is32Bit(const QImage& image)
{
    QImage::Format f = image.format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
        || f == QImage::Format_ARGB32_Premultiplied;
}

// True for the pixels of a border band b pixels wide: the left and top bands
// are b pixels, the right and bottom bands b - 1.
inline bool inBand(int x, int y, int w, int h, int b)
{
    return x < b || y < b || x > w - b || y > h - b;
}

// Calls fn(x, y) once for every pixel of the border band.
template <typename Fn>
void forEachBandPixel(int w, int h, int b, Fn fn)
{
    if (b <= 0)
        return;
    for (int y = 0; y < h; ++y) {
        // Uses the same test as inBand, so exactly the pixels inBand reports are visited.
        if (y < b || y > h - b) {
            for (int x = 0; x < w; ++x)
                fn(x, y);
            continue;
        }
        int leftEnd = std::min(b, w);
        for (int x = 0; x < leftEnd; ++x)
            fn(x, y);
        // Starting at leftEnd or later keeps a pixel from being visited twice when the two side
        // bands overlap on a narrow image.
        for (int x = std::max(w - b + 1, leftEnd); x < w; ++x)
            fn(x, y);
    }
}

// Level of the background normalisation of a detection copy.
int normaliseLevel(int t, int mean)
{
    // Example: t 200, mean 190 gives d 10, v 20, raised to the minimum 35. For t 100, mean 250: d
    // 150, e 200, t is not above e, so v is 100.
    if (t > 245)
        return t;
    int d = std::abs(mean - t);
    int v;
    if (d <= 19) {
        v = 2 * d;
    } else if (d <= 128) {
        v = d;
    } else {
        int e = d + d / 3;
        v = t > e ? e : t;
    }
    return std::max(v, 35);
}

// Level of the background recolouring of a page.
int recolourLevel(int t, int mean)
{
    if (t > 245)
        return t;
    int d = std::abs(mean - t);
    // Unlike normaliseLevel, a difference above 128 is kept as it is: t 60, mean 230 gives 170.
    int v = d <= 19 ? 2 * d : d;
    return std::max(v, 35);
}

// Histogram of plane pixels with left <= x < right and top <= y < bottom.
std::array<uint32_t, 256> histogramOf(const LumaPlane& plane, const QRect& r)
{
    std::array<uint32_t, 256> h{};
    int x0 = std::max(0, r.left());
    int y0 = std::max(0, r.top());
    int x1 = std::min(plane.width, r.right());
    int y1 = std::min(plane.height, r.bottom());
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = plane.row(y);
        for (int x = x0; x < x1; ++x)
            ++h[row[x]];
    }
    return h;
}

// Start of row y; bits() is taken once before the threads start, so that
// no thread detaches the image.
inline QRgb* rowOf(uchar* base, size_t stride, int y)
{
    // The offset is computed in size_t, so stride * y cannot overflow int on large pages.
    return reinterpret_cast<QRgb*>(base + stride * y);
}

float pixelCount(long long w, long long h)
{
    // Multiplied in 64 bits before the conversion, so large pages do not overflow int.
    return static_cast<float>(w * h);
}

} // namespace

int Luma(QRgb pixel)
{
    return lumaOf(lumaTables(), pixel);
}

int WhiteLuma()
{
    static const int white = Luma(0xFFFFFFFFu);
    return white;
}

int ImageDpi(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Dots per metre times 0.0254: 11811 gives 299.99, rounded to 300.
    return qRound(image.dotsPerMeterX() * 0.0254);
}

void CopyResolution(const QImage& from, QImage& to)
{
    // Goes through the rounded dpi: 300 dpi becomes 11811 dots per metre on both axes.
    int dpm = static_cast<int>(ImageDpi(from) * 39.37);
    to.setDotsPerMeterX(dpm);
    to.setDotsPerMeterY(dpm);
}

int BorderBandPixels(int dpi, int width)
{
    // Callers pass width in tenths of a millimetre (254 per inch): 300 dpi and 30 give 9000 / 254
    // = 35 pixels. The result is never below 1.
    long long b = static_cast<long long>(dpi) * width / 254;
    return static_cast<int>(std::max(1LL, b));
}

// count must equal the histogram total for p to sum to 1. mu holds the cumulative first moment,
// not a class mean.
unsigned char OtsuFromHistogram(const uint32_t* h, float count, unsigned char& mean)
{
    float p[256];
    float omega[256];
    float mu[256];
    for (int i = 0; i < 256; ++i)
        p[i] = static_cast<float>(h[i]) / count;
    omega[0] = p[0];
    mu[0] = p[0];
    for (int i = 1; i < 256; ++i) {
        omega[i] = omega[i - 1] + p[i];
        mu[i] = mu[i - 1] + static_cast<float>(i) * p[i];
    }
    float muT = mu[255];
    // Returns the histogram's mean level, truncated and clamped to 0..255.
    mean = static_cast<unsigned char>(std::clamp(static_cast<int>(muT), 0, 255));

    float best = 0.0f;
    int threshold = 0;
    for (int i = 0; i < 256; ++i) {
        float a = mu[i] - muT;
        // Score of splitting after level i: squared moment above over weight above, plus squared
        // moment below over weight below, scaled by the share of pixels not at level i.
        float sigma = (a * a / (1.0f - omega[i]) + mu[i] * mu[i] / omega[i]) * (1.0f - p[i]);
        // Strict comparison keeps the lowest level among equal scores; the threshold stays 0 when
        // no score is positive.
        if (sigma > best) {
            best = sigma;
            threshold = i;
        }
    }
    return static_cast<unsigned char>(threshold);
}

LumaPlane LumaPlane::FromImage(const QImage& source)
{
    LumaPlane plane;
    if (source.isNull())
        return plane;
    QImage converted;
    const QImage* image = &source;
    // RGB32 and ARGB32 are read as they are. Every other format, premultiplied included, is
    // converted to ARGB32, so luma is taken from unpremultiplied values.
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32) {
        converted = source.convertToFormat(QImage::Format_ARGB32);
        image = &converted;
    }
    plane.width = image->width();
    plane.height = image->height();
    plane.dpi = ImageDpi(source);
    plane.pixels = PageBytes(static_cast<size_t>(plane.width) * plane.height); // every byte is written below

    const LumaTables& t = lumaTables();
    std::mutex merge;
    // Each band counts into its own histogram and adds it to the plane only under the lock, so the
    // shared counts are never written concurrently.
    ParallelBands(plane.height, plane.width, [&](int begin, int end) {
        std::array<uint32_t, 256> h{};
        for (int y = begin; y < end; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(image->constScanLine(y));
            uint8_t* out = plane.row(y);
            for (int x = 0; x < plane.width; ++x) {
                int l = lumaOf(t, in[x]);
                out[x] = static_cast<uint8_t>(l);
                ++h[l];
            }
        }
        std::lock_guard<std::mutex> lock(merge);
        for (int i = 0; i < 256; ++i)
            plane.histogram[i] += h[i];
    });
    return plane;
}

ContentRect DetectContent(const LumaPlane& plane, bool resetBackground, int band)
{
    ContentRect result;
    if (plane.isNull())
        return result;
    const int w = plane.width;
    const int h = plane.height;
    const int white = WhiteLuma();
    const float n = pixelCount(w, h);

    // Histogram of the banded page.
    std::array<uint32_t, 256> hist = plane.histogram;
    // Moves each band pixel's count to the white bin, so the total stays w * h and matches n in
    // both Otsu calls.
    forEachBandPixel(w, h, band, [&](int x, int y) {
        --hist[plane.row(y)[x]];
        ++hist[white];
    });

    // Luminance of each level after the optional normalisation.
    int level[256];
    for (int l = 0; l < 256; ++l)
        level[l] = l;
    std::array<uint32_t, 256> histB = hist;
    // With normalisation every level becomes 0 or white, so histB has at most two filled bins.
    if (resetBackground) {
        unsigned char mean = 0;
        int t = OtsuFromHistogram(hist.data(), n, mean);
        int v = normaliseLevel(t, mean);
        histB.fill(0);
        for (int l = 0; l < 256; ++l) {
            // Below 128 the second pass whitens every pixel.
            level[l] = (t >= 128 && l < v) ? 0 : white;
            histB[level[l]] += hist[l];
        }
    }
    unsigned char unusedMean = 0;
    // Levels are tested after mapping, so with normalisation a pixel is black only when its mapped
    // level is 0 and 0 lies below t2.
    int t2 = OtsuFromHistogram(histB.data(), n, unusedMean);
    bool black[256];
    for (int l = 0; l < 256; ++l)
        black[l] = level[l] < t2;

    // Cell flags from each cell's main diagonal.
    const int cell = 15 * plane.dpi / 127;
    const int nCols = cell > 0 ? (w - 1 + cell) / cell : 0;
    const int nRows = cell > 0 ? (h - 1 + cell) / cell : 0;
    std::vector<uint8_t> cells(static_cast<size_t>(nCols) * nRows, 0);
    for (int cy = 0; cy < nRows; ++cy) {
        for (int cx = 0; cx < nCols; ++cx) {
            int x0 = cx * cell;
            int y0 = cy * cell;
            // Only the diagonal from the cell's top-left is sampled, stopping at the first black
            // pixel or the page edge.
            for (int k = 0; k < cell; ++k) {
                int x = x0 + k;
                int y = y0 + k;
                if (x >= w || y >= h)
                    break;
                int l = inBand(x, y, w, h, band) && band > 0 ? white : plane.row(y)[x];
                if (black[l]) {
                    cells[static_cast<size_t>(cy) * nCols + cx] = 1;
                    break;
                }
            }
        }
    }

    // Neighbour filter, in place.
    for (int cy = 0; cy < nRows; ++cy) {
        for (int cx = 0; cx < nCols; ++cx) {
            uint8_t& c = cells[static_cast<size_t>(cy) * nCols + cx];
            if (!c)
                continue;
            int set = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                int yy = cy + dy;
                if (yy < 0 || yy >= nRows)
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    int xx = cx + dx;
                    if (xx >= 0 && xx < nCols && cells[static_cast<size_t>(yy) * nCols + xx])
                        ++set;
                }
            }
            // The count includes the cell itself, so a cell needs at least three flagged
            // neighbours. Cells cleared earlier in the scan already count as unset for later
            // cells.
            if (set < 4)
                c = 0;
        }
    }

    int minCol = 0, maxCol = 0, minRow = 0, maxRow = 0;
    bool any = false;
    for (int cy = 0; cy < nRows; ++cy) {
        for (int cx = 0; cx < nCols; ++cx) {
            if (!cells[static_cast<size_t>(cy) * nCols + cx])
                continue;
            if (!any) {
                minCol = maxCol = cx;
                minRow = maxRow = cy;
                any = true;
            } else {
                minCol = std::min(minCol, cx);
                maxCol = std::max(maxCol, cx);
                minRow = std::min(minRow, cy);
                maxRow = std::max(maxRow, cy);
            }
        }
    }
    // Extends one cell right and down unless the last flagged cell is already on the grid edge.
    int c2 = maxCol + 1 < nCols ? maxCol + 1 : maxCol;
    int r2 = maxRow + 1 < nRows ? maxRow + 1 : maxRow;
    // Example with cell 35: minCol 3 gives left 70, one cell before the flagged cell at 105.
    // maxCol 5 with more columns gives right 245, a full cell past that cell's end at 209.
    int left = std::max(0, (minCol - 1) * cell);
    int top = std::max(0, (minRow - 1) * cell);
    int right = (c2 + 1) * cell;
    int bottom = (r2 + 1) * cell;
    // Clips to the last pixel; QRect from two points includes both corners. With nothing found the
    // corners are computed from zero indices and found stays false.
    auto clip = [](int v, int size) { return v >= size ? size - 1 : v; };
    left = clip(left, w);
    right = clip(right, w);
    top = clip(top, h);
    bottom = clip(bottom, h);
    result.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    result.found = any;
    return result;
}

BackgroundClass ClassifyBackground(const LumaPlane& plane, int borderMm)
{
    BackgroundClass cls;
    // borderMm is turned into tenths of a millimetre for BorderBandPixels.
    cls.band = BorderBandPixels(plane.dpi, 10 * borderMm);
    const long long w = plane.width;
    const long long h = plane.height;
    unsigned char mean = 0;
    int t = OtsuFromHistogram(plane.histogram.data(), pixelCount(w, h), mean);
    // On an almost white or mostly dark page the threshold is taken again inside the content
    // rectangle, found with a band of at least 3 mm.
    if (t > 250 || mean <= 14) {
        int band = std::max(cls.band, BorderBandPixels(plane.dpi, 30));
        QRect r = DetectContent(plane, false, band).rect;
        std::array<uint32_t, 256> hr = histogramOf(plane, r);
        long long area = static_cast<long long>(r.right() - r.left() + 1) * (r.bottom() - r.top() + 1);
        // mean is overwritten here even when t2 is not used, so level and darkBackground then
        // follow the content rectangle's mean.
        int t2 = OtsuFromHistogram(hr.data(), static_cast<float>(area), mean);
        // t2 is used only when the rectangle covers at most 85 % of the page.
        if (area <= w * h * 85 / 100)
            t = t2;
    }
    cls.level = recolourLevel(t, mean);
    cls.darkBackground = mean <= 35;
    return cls;
}

// The plane must come from this image with the same size, since its rows index the image rows
// directly.
void ResetBackcolorWithPlane(QImage* image, LumaPlane& plane, QRgb color, int borderMm)
{
    if (!image || image->isNull() || plane.isNull() || !is32Bit(*image))
        return;
    BackgroundClass cls = ClassifyBackground(plane, borderMm);
    bool background[256];
    for (int l = 0; l < 256; ++l)
        background[l] = cls.isBackground(l);
    const int w = plane.width;
    const int h = plane.height;
    const int b = cls.band;
    // The new pixels' luminance, as LumaPlane::FromImage would read them: a
    // premultiplied page is read unpremultiplied, which changes a colour
    // that is not opaque, so that page's plane is made anew.
    const bool planeFollows = image->format() != QImage::Format_ARGB32_Premultiplied || qAlpha(color) == 255;
    const uint8_t colourLuma = static_cast<uint8_t>(Luma(color));
    const uint8_t white = static_cast<uint8_t>(WhiteLuma());
    uchar* base = image->bits();
    const size_t stride = static_cast<size_t>(image->bytesPerLine());
    // One histogram per band, indexed by the band number ParallelBands passes, so no lock is
    // needed. They are summed after all bands finish.
    std::vector<std::array<uint32_t, 256>> histograms(BandCount(h, w));
    ParallelBands(h, w, [&](int begin, int end, int band) {
        std::array<uint32_t, 256>& hist = histograms[band];
        hist.fill(0);
        for (int y = begin; y < end; ++y) {
            QRgb* line = rowOf(base, stride, y);
            uint8_t* l = plane.row(y);
            bool bandRow = y < b || y > h - b;
            for (int x = 0; x < w; ++x) {
                // Background is tested first, so background pixels inside the border band get
                // color, not white.
                if (background[l[x]]) {
                    line[x] = color;
                    l[x] = colourLuma;
                } else if (bandRow || x < b || x > w - b) {
                    line[x] = 0xFFFFFFFFu;
                    l[x] = white;
                }
                ++hist[l[x]];
            }
        }
    });
    if (!planeFollows) {
        plane = LumaPlane::FromImage(*image);
        return;
    }
    plane.histogram.fill(0);
    for (const auto& hist : histograms)
        for (int i = 0; i < 256; ++i)
            plane.histogram[i] += hist[i];
}

void WhitenBackgroundPlane(LumaPlane& plane, int borderMm)
{
    if (plane.isNull())
        return;
    BackgroundClass cls = ClassifyBackground(plane, borderMm);
    uint8_t map[256];
    const uint8_t white = static_cast<uint8_t>(WhiteLuma());
    for (int l = 0; l < 256; ++l)
        map[l] = cls.isBackground(l) ? white : static_cast<uint8_t>(l);
    const int w = plane.width;
    const int h = plane.height;
    const int b = cls.band;
    std::mutex merge;
    // Cleared before the threads start because bands add their counts into it as they finish.
    plane.histogram.fill(0);
    ParallelBands(h, w, [&](int begin, int end) {
        std::array<uint32_t, 256> hist{};
        for (int y = begin; y < end; ++y) {
            uint8_t* row = plane.row(y);
            bool bandRow = y < b || y > h - b;
            for (int x = 0; x < w; ++x) {
                // Every pixel in the border band becomes white, whatever its class.
                uint8_t v = (bandRow || x < b || x > w - b) ? white : map[row[x]];
                row[x] = v;
                ++hist[v];
            }
        }
        std::lock_guard<std::mutex> lock(merge);
        for (int i = 0; i < 256; ++i)
            plane.histogram[i] += hist[i];
    });
}

void DespeckleWithPlane(QImage* image, const LumaPlane& plane, int size, const QRect* keep)
{
    if (!image || image->isNull() || plane.isNull() || !is32Bit(*image))
        return;
    const int w = plane.width;
    const int h = plane.height;
    // Block side: size 5 at 300 dpi gives 1500 / 127 = 11 pixels, never below 1.
    const int t = std::max(1, size * plane.dpi / 127);
    const int nCols = (w - 1 + t) / t;
    const int nRows = (h - 1 + t) / t;

    unsigned char mean = 128;
    const int threshold = OtsuFromHistogram(plane.histogram.data(), pixelCount(w, h), mean);

    // Dark pixels per block; 32-bit, as a block can hold more than 65535 pixels.
    std::vector<uint32_t> counts(static_cast<size_t>(nCols) * nRows, 0);
    // One task per block row, weighted by its t * w pixels; each block row is summed by one thread
    // only, so no locking is needed.
    ParallelBands(nRows, static_cast<long long>(t) * w, [&](int begin, int end) {
        for (int by = begin; by < end; ++by) {
            uint32_t* blockRow = counts.data() + static_cast<size_t>(by) * nCols;
            int yEnd = std::min(h, (by + 1) * t);
            for (int y = by * t; y < yEnd; ++y) {
                const uint8_t* row = plane.row(y);
                for (int bx = 0, x = 0; bx < nCols; ++bx) {
                    int xEnd = std::min(w, x + t);
                    uint32_t c = 0;
                    for (; x < xEnd; ++x)
                        c += row[x] < threshold;
                    blockRow[bx] += c;
                }
            }
        }
    });

    // The spared rectangle, snapped to the block grid.
    long long kl = 0, kt = 0, kr = -1, kb = -1;
    if (keep && keep->isValid()) {
        // Snapped outward, so any block the rectangle touches is spared. The test below looks only
        // at each block's top-left corner.
        kl = static_cast<long long>(keep->left()) / t * t;
        kt = static_cast<long long>(keep->top()) / t * t;
        kr = (static_cast<long long>(keep->right()) + t - 1) / t * t - 1;
        kb = (static_cast<long long>(keep->bottom()) + t - 1) / t * t - 1;
    }
    const int thr = 8 * t / 10;
    std::vector<uint8_t> survives(counts.size());
    for (int by = 0; by < nRows; ++by) {
        for (int bx = 0; bx < nCols; ++bx) {
            long long x = static_cast<long long>(bx) * t;
            long long y = static_cast<long long>(by) * t;
            size_t i = static_cast<size_t>(by) * nCols + bx;
            bool kept = x >= kl && x <= kr && y >= kt && y <= kb;
            // A block survives when its dark count reaches thr squared: for t 11, thr 8 needs 64
            // of 121 pixels. For t 1, thr is 0 and every block survives.
            survives[i] = kept || std::sqrt(static_cast<double>(counts[i])) >= thr;
        }
    }

    uchar* base = image->bits();
    const size_t stride = static_cast<size_t>(image->bytesPerLine());
    ParallelBands(h, w, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            QRgb* line = rowOf(base, stride, y);
            const uint8_t* s = survives.data() + static_cast<size_t>(y / t) * nCols;
            for (int bx = 0; bx < nCols; ++bx) {
                if (s[bx])
                    continue;
                int x0 = bx * t;
                int x1 = std::min(w, x0 + t);
                // Removed blocks become opaque white, alpha included.
                std::fill(line + x0, line + x1, 0xFFFFFFFFu);
            }
        }
    });
}

// ---------------------------------------------------------------- CUIImage

CUIImage::CUIImage(QImage* source, bool copy)
{
    if (!source || source->isNull()) {
        // With no usable source, owns follows copy.
        owns.store(!copy ? false : true, std::memory_order_release);
        return;
    }
    if (copy) {
        image = new QImage(source->copy());
        CopyResolution(*source, *image);
        owns.store(true, std::memory_order_release);
    } else {
        image = source;
        owns.store(false, std::memory_order_release);
    }
}

CUIImage::~CUIImage()
{
    // Deletes only an owned image; a borrowed one stays with the caller.
    if (owns.load(std::memory_order_acquire))
        delete image;
    owns.store(true, std::memory_order_release);
}

bool CUIImage::Destory()
{
    if (owns.load(std::memory_order_acquire))
        delete image;
    // Afterwards image is null, so a later delete in the destructor does nothing.
    owns.store(true, std::memory_order_release);
    image = nullptr;
    return true;
}

unsigned char CUIImage::OTSU_threshold(unsigned char& mean)
{
    // image must be non-null, since it is dereferenced here.
    LumaPlane plane = LumaPlane::FromImage(*image);
    return OtsuFromHistogram(plane.histogram.data(), pixelCount(plane.width, plane.height), mean);
}

unsigned char CUIImage::OTSU_threshold_ex(unsigned char& mean, QRect* rect)
{
    if (!rect)
        return OTSU_threshold(mean);
    LumaPlane plane = LumaPlane::FromImage(*image);
    std::array<uint32_t, 256> h = histogramOf(plane, *rect);
    long long area = static_cast<long long>(rect->right() - rect->left() + 1)
        * (rect->bottom() - rect->top() + 1);
    return OtsuFromHistogram(h.data(), static_cast<float>(area), mean);
}

bool CUIImage::Gray2Value(unsigned char value)
{
    if (!image || image->isNull() || !is32Bit(*image))
        return false;
    const LumaTables& t = lumaTables();
    const int w = image->width();
    uchar* base = image->bits();
    const size_t stride = static_cast<size_t>(image->bytesPerLine());
    ParallelBands(image->height(), w, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            QRgb* line = rowOf(base, stride, y);
            for (int x = 0; x < w; ++x)
                line[x] = lumaOf(t, line[x]) < value ? (line[x] & 0xFF000000u) : (line[x] | 0x00FFFFFFu);
        }
    });
    return true;
}

QImage* CUIImage::To8bppGrayImage()
{
    if (!image || image->isNull())
        return nullptr;
    LumaPlane plane = LumaPlane::FromImage(*image);
    // The caller owns the returned image. Only the horizontal resolution is set.
    QImage* gray = new QImage(plane.width, plane.height, QImage::Format_Indexed8);
    gray->setDotsPerMeterX(static_cast<int>(ImageDpi(*image) * 39.37));
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgba(i, i, i, 0xFF);
    gray->setColorTable(table);
    // Copied row by row because QImage pads each scan line to a 4-byte boundary.
    for (int y = 0; y < plane.height; ++y)
        std::memcpy(gray->scanLine(y), plane.row(y), static_cast<size_t>(plane.width));
    return gray;
}

// The colour argument is ignored; pixels end up black or white.
bool CUIImage::ResetBackcolor(QRgb /*color*/)
{
    if (!image || image->isNull() || !is32Bit(*image))
        return false;
    LumaPlane plane = LumaPlane::FromImage(*image);
    unsigned char mean = 0;
    const int t = OtsuFromHistogram(plane.histogram.data(), pixelCount(plane.width, plane.height), mean);
    const int v = normaliseLevel(t, mean);
    const int white = WhiteLuma();
    const int w = plane.width;
    uchar* base = image->bits();
    const size_t stride = static_cast<size_t>(image->bytesPerLine());
    ParallelBands(plane.height, w, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            QRgb* line = rowOf(base, stride, y);
            const uint8_t* l = plane.row(y);
            for (int x = 0; x < w; ++x) {
                bool dark = l[x] < v;
                QRgb px = dark ? (line[x] & 0xFF000000u) : (line[x] | 0x00FFFFFFu);
                int binarised = dark ? 0 : white;
                // With t at least 128, light pixels are whitened and dark ones keep black. Below
                // 128, dark pixels (0) always satisfy binarised <= mean, and light ones do so only
                // when mean reaches white, so most of the page turns white.
                bool whiten = t >= 128 ? binarised >= t : binarised <= mean;
                line[x] = whiten ? 0xFFFFFFFFu : px;
            }
        }
    });
    return true;
}

// The arguments are ignored. The full-image fallback applies only when DetectRects adds nothing,
// that is for a null or empty image.
QRect CUIImage::DetectMaxRect(int, int)
{
    std::vector<QRect> rects;
    DetectRects(rects, 0, nullptr);
    if (rects.empty())
        return QRect(0, 0, image ? image->width() : 0, image ? image->height() : 0);
    return rects.front();
}

int CUIImage::DetectRects(std::vector<QRect>& rects, int, ImagePoints*)
{
    if (!image || image->isNull())
        return 0;
    LumaPlane plane = LumaPlane::FromImage(*image);
    // Appends without clearing and without a border band, and returns 1 even when no content was
    // found.
    rects.push_back(DetectContent(plane, false, 0).rect);
    return 1;
}

bool CUIImage::ImageMedianBlurEx(int size, QRect* keep)
{
    if (!image || image->isNull() || !is32Bit(*image))
        return false;
    LumaPlane plane = LumaPlane::FromImage(*image);
    // Whitens sparse dark blocks through DespeckleWithPlane; no median is computed.
    DespeckleWithPlane(image, plane, size, keep);
    return true;
}

bool CUIImage::DocumentMedianBlurEx(int size, QRect* keep)
{
    if (!image || image->isNull())
        return false;
    return ImageMedianBlurEx(size, keep);
}

// ---------------------------------------------------------------- free functions

bool Image_Fillborder(QImage* image, int width, QRgb color)
{
    if (!image || image->isNull() || !is32Bit(*image))
        return false;
    const int w = image->width();
    const int h = image->height();
    // width is in tenths of a millimetre. A dpi of 0 gives b = 1: only the top row and left column
    // are painted.
    const int b = BorderBandPixels(ImageDpi(*image), width);
    uchar* base = image->bits();
    const size_t stride = static_cast<size_t>(image->bytesPerLine());
    for (int y = 0; y < h; ++y) {
        QRgb* line = rowOf(base, stride, y);
        if (y < b || y > h - b) {
            std::fill(line, line + w, color);
            continue;
        }
        int leftEnd = std::min(b, w);
        std::fill(line, line + leftEnd, color);
        for (int x = std::max(w - b + 1, leftEnd); x < w; ++x)
            line[x] = color;
    }
    return true;
}

QRect Image_DetectMaxRect(QImage* image, bool resetBackground, bool* contentFound)
{
    if (contentFound)
        *contentFound = false;
    if (!image || image->isNull())
        return QRect();
    LumaPlane plane = LumaPlane::FromImage(*image);
    // Uses a 3 mm border band; contentFound stays false on every early return.
    ContentRect r = DetectContent(plane, resetBackground, BorderBandPixels(plane.dpi, 30));
    if (contentFound)
        *contentFound = r.found;
    return r.rect;
}

void Image_ResetBackcolor(QImage* image, QRgb color, int borderMm)
{
    if (!image || image->isNull()) {
        qDebug() << "call Image_ResetBackcolor() failed! invalid image! ";
        return;
    }
    LumaPlane plane = LumaPlane::FromImage(*image);
    ResetBackcolorWithPlane(image, plane, color, borderMm);
}

} // namespace ImageHelper
