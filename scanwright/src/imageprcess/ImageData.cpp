/*
 * Finds edges in 8-bit one-byte-per-pixel images with a Canny detector and holds the pixel buffer
 * of ImageData. canny_edges cuts the image into 128-row bands and hands them to
 * ImageHelper::ParallelTasks with one scratch set and histogram per worker. Each band smooths,
 * takes gradients and magnitudes and suppresses non-maxima, keeping only the possible edges'
 * magnitudes. One threshold pair then comes from the merged histogram, the edges are classified,
 * and strong edges are followed into the final map. non_max_supp, apply_hysteresis and
 * canny_gradients give the same stages over whole images, and BlurToEdges turns an ImageData's
 * buffer into a cached edge map.
 */
#include "imageprcess/ImageData.h"

#include "imageprcess/PageMemory.h"
#include "imageprcess/ParallelRows.h"

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Products and sums below must be rounded exactly as written.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace {

constexpr int kKernelCenter = 25;                 // sigma 10: 1 + 2 * ceil(2.5 * sigma) taps
constexpr int kKernelSize = 2 * kKernelCenter + 1;
// Smoothed values are scaled by 90 before rounding to short, so a step of 1 grey level becomes 90.
constexpr double kBoostBlurFactor = 90.0;
// One bin per non-negative short magnitude.
constexpr int kMagnitudeBins = 32768;
// 300 rows give the bands [0, 128), [128, 256) and [256, 300).
constexpr int kBandRows = 128;

// Prints the message and returns null, instead of throwing, when memory runs out.
template <typename T>
std::unique_ptr<T[]> allocate(size_t count, const char* failure)
{
    std::unique_ptr<T[]> p(new (std::nothrow) T[count]);
    if (!p)
        fputs(failure, stderr);
    return p;
}

struct GaussianKernel {
    float tap[kKernelSize];
    float fullSum = 0.0f;
    // Dividing the taps by their float sum cancels the constant divisor. fullSum is the float sum
    // of the normalised taps in index order, the same order in which the clipped paths add them,
    // so a pixel with every tap inside divides by the very same value.
    GaussianKernel()
    {
        float sum = 0.0f;
        for (int i = 0; i < kKernelSize; ++i) {
            double x = i - kKernelCenter;
            float fx = static_cast<float>(std::pow(2.71828, -x * x / 200.0) / 25.066282731988807);
            tap[i] = fx;
            sum += fx;
        }
        for (int i = 0; i < kKernelSize; ++i)
            tap[i] /= sum;
        for (int i = 0; i < kKernelSize; ++i)
            fullSum += tap[i];
    }
};

const GaussianKernel& gaussian()
{
    // Built on first use. C++11 runs this initialisation once even when several threads reach it
    // together.
    static const GaussianKernel kernel;
    return kernel;
}

// Smoothing along one row into floats: taps outside the row are left out and
// the result divided by the sum of the taps used.
void smoothRow(const unsigned char* in, int cols, float* rowF, float* out)
{
    const GaussianKernel& k = gaussian();
    for (int c = 0; c < cols; ++c)
        rowF[c] = static_cast<float>(in[c]);
    auto clipped = [&](int c) {
        float dot = 0.0f;
        float sum = 0.0f;
        for (int cc = -kKernelCenter; cc <= kKernelCenter; ++cc) {
            if (c + cc >= 0 && c + cc < cols) {
                dot += rowF[c + cc] * k.tap[kKernelCenter + cc];
                sum += k.tap[kKernelCenter + cc];
            }
        }
        out[c] = dot / sum;
    };
    // Columns closer than 25 to either end are clipped. A row of 50 or fewer columns, say 40
    // (inner1 15), is clipped throughout.
    int inner0 = kKernelCenter;
    int inner1 = cols - kKernelCenter; // exclusive
    if (inner1 <= inner0) {
        for (int c = 0; c < cols; ++c)
            clipped(c);
        return;
    }
    for (int c = 0; c < inner0; ++c)
        clipped(c);
    for (int c = inner1; c < cols; ++c)
        clipped(c);
    float* acc = out + inner0;
    const int n = inner1 - inner0;
    std::fill(acc, acc + n, 0.0f);
    // Taps in the outer loop and pixels in the inner loop add the same products in the same order
    // as the clipped path does for an inside pixel. Fused multiply-adds are off, so both paths
    // give identical floats.
    for (int t = 0; t < kKernelSize; ++t) {
        const float kv = k.tap[t];
        const float* src = rowF + t; // rowF[c - 25 + t] for c = inner0 + i
        for (int i = 0; i < n; ++i)
            acc[i] += src[i] * kv;
    }
    for (int i = 0; i < n; ++i)
        acc[i] /= k.fullSum;
}

// One octant-interpolated non-maximum test of the pixel at mag[0].
inline unsigned char nmsPixel(const short* mag, short gx, short gy, int cols)
{
    const short m00 = mag[0];
    // A zero magnitude is never an edge, and this test also keeps the division below away from
    // zero.
    if (m00 == 0)
        return kNoEdge;
    // xperp and yperp are the gradient over its magnitude. The signs of gx and gy, and which of
    // the two is larger, pick the octant and thereby the two neighbours z1 and z2 on each side.
    // The two sides' interpolated differences against the centre are mag1 and mag2.
    const float xperp = -gx / static_cast<float>(m00);
    const float yperp = gy / static_cast<float>(m00);
    float mag1, mag2;
    int z1, z2;
    if (gx >= 0) {
        if (gy >= 0) {
            if (gx >= gy) {
                z1 = mag[-1];
                z2 = mag[-cols - 1];
                mag1 = (m00 - z1) * xperp + (z2 - z1) * yperp;
                z1 = mag[1];
                z2 = mag[cols + 1];
                mag2 = (m00 - z1) * xperp + (z2 - z1) * yperp;
            } else {
                z1 = mag[-cols];
                z2 = mag[-cols - 1];
                mag1 = (z1 - z2) * xperp + (z1 - m00) * yperp;
                z1 = mag[cols];
                z2 = mag[cols + 1];
                mag2 = (z1 - z2) * xperp + (z1 - m00) * yperp;
            }
        } else {
            if (gx >= -gy) {
                z1 = mag[-1];
                z2 = mag[cols - 1];
                mag1 = (m00 - z1) * xperp + (z1 - z2) * yperp;
                z1 = mag[1];
                z2 = mag[-cols + 1];
                mag2 = (m00 - z1) * xperp + (z1 - z2) * yperp;
            } else {
                z1 = mag[cols];
                z2 = mag[cols - 1];
                mag1 = (z1 - z2) * xperp + (m00 - z1) * yperp;
                z1 = mag[-cols];
                z2 = mag[-cols + 1];
                mag2 = (z1 - z2) * xperp + (m00 - z1) * yperp;
            }
        }
    } else {
        if (gy >= 0) {
            if (-gx >= gy) {
                z1 = mag[1];
                z2 = mag[-cols + 1];
                mag1 = (z1 - m00) * xperp + (z2 - z1) * yperp;
                z1 = mag[-1];
                z2 = mag[cols - 1];
                mag2 = (z1 - m00) * xperp + (z2 - z1) * yperp;
            } else {
                z1 = mag[-cols];
                z2 = mag[-cols + 1];
                mag1 = (z2 - z1) * xperp + (z1 - m00) * yperp;
                z1 = mag[cols];
                z2 = mag[cols - 1];
                mag2 = (z2 - z1) * xperp + (z1 - m00) * yperp;
            }
        } else {
            if (-gx > -gy) {
                z1 = mag[1];
                z2 = mag[cols + 1];
                mag1 = (z1 - m00) * xperp + (z1 - z2) * yperp;
                z1 = mag[-1];
                z2 = mag[-cols - 1];
                mag2 = (z1 - m00) * xperp + (z1 - z2) * yperp;
            } else {
                z1 = mag[cols];
                z2 = mag[cols + 1];
                mag1 = (z2 - z1) * xperp + (m00 - z1) * yperp;
                z1 = mag[-cols];
                z2 = mag[-cols - 1];
                mag2 = (z2 - z1) * xperp + (m00 - z1) * yperp;
            }
        }
    }
    // A positive difference on either side means a neighbour outweighs the centre. mag2 exactly
    // zero is rejected too.
    if (mag1 > 0.0f || mag2 > 0.0f)
        return kNoEdge;
    return mag2 == 0.0f ? kNoEdge : kPossibleEdge;
}

// Non-maximum suppression of row r; mag, gx and gy point at the row's first
// pixel, with the rows above and below reachable through mag.
void nmsRow(const short* mag, const short* gx, const short* gy, int r, int rows, int cols,
            unsigned char* out)
{
    // The whole row is zeroed first, and only columns 1 to cols - 3 of rows 1 to rows - 3 are
    // tested. The first row, the last two rows and the outer columns therefore stay 0, and the
    // test's reads one row and one column away stay inside the image.
    std::memset(out, 0, static_cast<size_t>(cols));
    if (r < 1 || r > rows - 3)
        return;
    for (int c = 1; c <= cols - 3; ++c)
        out[c] = nmsPixel(mag + c, gx[c], gy[c], cols);
}

inline short magnitude(short gx, short gy)
{
    // The squares are summed in int because they overflow short. With gx 3 and gy 4 the result is
    // 5, and adding 0.5 before truncation rounds to the nearest.
    int sq = static_cast<int>(gx) * gx + static_cast<int>(gy) * gy;
    return static_cast<short>(0.5 + std::sqrt(static_cast<double>(sq)));
}

// What one band of the Canny pass hands back; every pointer may be null.
struct BandOutputs {
    unsigned char* nms = nullptr; // rows x cols suppression result
    short* mag = nullptr;         // rows x cols magnitudes
    short* gradx = nullptr;
    short* grady = nullptr;
    // canny_edges reads these back one per possible edge while walking the band's pixels in order,
    // so their order must match the pixels'.
    std::vector<uint16_t>* edgeMags = nullptr; // magnitudes of the possible edges, in row order
    uint32_t* histogram = nullptr;             // kMagnitudeBins counts of those magnitudes
};

// Rows kept while a band is worked through, top to bottom: the last
// kernel-height rows smoothed along, the last three smoothed rows, a window
// of magnitude rows (contiguous, as the suppression reads the rows above and
// below through one pointer) and the gradients of the last two rows. A
// worker keeps them from band to band; every element read was written
// first. They are mapped apart from the heap, so that they go back to the
// system when the edge map is done.
template <typename T>
class ScratchRows {
public:
    bool reserve(size_t n)
    {
        // Grows only. If the new mapping cannot be made, the old bytes stay and false is returned.
        if (bytes.size() >= n * sizeof(T))
            return true;
        try {
            bytes = ImageHelper::PageBytes(n * sizeof(T), ImageHelper::AfterUse::GiveBack);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    T* data() { return reinterpret_cast<T*>(bytes.data()); }

private:
    ImageHelper::PageBytes bytes;
};

// After each shift two rows are kept, leaving 30 slots for new rows.
constexpr int kMagnitudeWindow = 32;

struct CannyScratch {
    ScratchRows<float> along;   // kKernelSize rows, then one row of input as floats
    ScratchRows<float> acc;     // one row
    ScratchRows<short> smooth;  // three rows
    ScratchRows<short> mag;     // kMagnitudeWindow rows
    ScratchRows<short> gradient; // x of two rows, then y of two rows

    bool reserve(size_t cols)
    {
        // along takes kKernelSize rows plus one for rowF, and the other buffers the sizes listed
        // above.
        if (along.reserve((kKernelSize + 1) * cols) && acc.reserve(cols) && smooth.reserve(3 * cols)
            && mag.reserve(kMagnitudeWindow * cols) && gradient.reserve(4 * cols))
            return true;
        fputs("Error allocating the Canny working rows.\n", stderr);
        return false;
    }
};

// Smoothing, derivatives, magnitude and non-maximum suppression of the
// output rows [r0, r1). Each band recomputes the rows it needs around it, so
// bands are independent and their results identical to a whole-image pass:
// every value is worked out by the same operations in the same order as
// there, only fewer rows are held at once.
bool cannyBand(const unsigned char* image, int rows, int cols, int r0, int r1, const BandOutputs& out,
               CannyScratch& scratch)
{
    const GaussianKernel& k = gaussian();
    // s0 is the first smoothed row needed, since the gradient of row r0 - 1 reads row r0 - 2, and
    // t0 the first row smoothed along for it. g0 to g1 is the span of gradient rows, one beyond
    // the output rows on each side for the suppression. For r0 128 and r1 256: s0 126, t0 101, g0
    // 127, g1 257.
    const int s0 = std::max(0, r0 - 2);
    const int t0 = std::max(0, s0 - kKernelCenter);
    const int g0 = std::max(0, r0 - 1);
    const int g1 = std::min(rows, r1 + 1);
    const size_t w = static_cast<size_t>(cols);
    if (!scratch.reserve(w))
        return false;

    float* const along = scratch.along.data();
    float* const rowF = along + kKernelSize * w;
    // Row r sits in slot r % 51, so smoothing row s, which reads rows s - 25 to s + 25, never
    // meets an overwritten row.
    auto alongRow = [&](int r) { return along + static_cast<size_t>(r % kKernelSize) * w; };
    int nextAlong = t0;

    float* const acc = scratch.acc.data();
    // A three-row ring is enough, since the gradient of row r reads rows r - 1, r and r + 1 only.
    auto smoothRowOf = [&](int s) { return scratch.smooth.data() + static_cast<size_t>(s % 3) * w; };
    int nextSmooth = s0;
    // Smoothed row s from the rows smoothed along around it.
    auto smoothDown = [&](int s) {
        const int lo = std::max(0, s - kKernelCenter);
        const int hi = std::min(rows - 1, s + kKernelCenter);
        // Rows are smoothed along lazily, each once, in increasing order.
        for (; nextAlong <= hi; ++nextAlong)
            smoothRow(image + static_cast<size_t>(nextAlong) * w, cols, rowF, alongRow(nextAlong));
        // Near the top and bottom only the taps over existing rows count, and their sum is the
        // divisor, as smoothRow does along a row.
        float sum = 0.0f;
        for (int rr = lo; rr <= hi; ++rr)
            sum += k.tap[kKernelCenter + rr - s];
        std::fill(acc, acc + w, 0.0f);
        for (int rr = lo; rr <= hi; ++rr) {
            const float kv = k.tap[kKernelCenter + rr - s];
            const float* src = alongRow(rr);
            for (size_t c = 0; c < w; ++c)
                acc[c] += src[c] * kv;
        }
        short* o = smoothRowOf(s);
        // An accumulated 1.0 with sum 1 becomes 90.5, stored as 90.
        for (size_t c = 0; c < w; ++c)
            o[c] = static_cast<short>(acc[c] * kBoostBlurFactor / sum + 0.5);
    };

    short* const window = scratch.mag.data();
    int windowTop = g0; // the row in the window's first slot
    auto magRow = [&](int r) { return window + static_cast<size_t>(r - windowTop) * w; };
    // Two slots suffice because row q is finished before the gradient of row q + 2 reuses its
    // slot.
    auto gxRow = [&](int r) { return scratch.gradient.data() + static_cast<size_t>(r % 2) * w; };
    auto gyRow = [&](int r) { return scratch.gradient.data() + static_cast<size_t>(2 + r % 2) * w; };

    // Suppression result of output row q, whose magnitude rows around it are known.
    auto finishRow = [&](int q) {
        const short* m = magRow(q);
        const short* gx = gxRow(q);
        const short* gy = gyRow(q);
        if (out.mag)
            std::memcpy(out.mag + q * w, m, w * sizeof(short));
        if (out.gradx)
            std::memcpy(out.gradx + q * w, gx, w * sizeof(short));
        if (out.grady)
            std::memcpy(out.grady + q * w, gy, w * sizeof(short));
        if (!out.nms)
            return;
        unsigned char* n = out.nms + q * w;
        nmsRow(m, gx, gy, q, rows, cols, n);
        // Magnitudes are appended in the order the possible edges appear in the row, which is the
        // order the classification pass reads them back.
        if (!out.edgeMags)
            return;
        for (int c = 0; c < cols; ++c) {
            if (n[c] == kPossibleEdge) {
                out.edgeMags->push_back(static_cast<uint16_t>(m[c]));
                ++out.histogram[m[c]];
            }
        }
    };

    int nextOut = r0;
    for (int r = g0; r < g1; ++r) {
        // Smoothing runs one row ahead of the gradient, which reads row r + 1.
        for (const int last = std::min(rows - 1, r + 1); nextSmooth <= last; ++nextSmooth)
            smoothDown(nextSmooth);
        // With g0 127, at r 159 the window holds rows 127 to 158. Rows 157 and 158 move to slots 0
        // and 1, windowTop becomes 157 and row 159 lands in slot 2, so rows q - 1 to q + 1 stay
        // adjacent for nmsRow.
        if (r - windowTop == kMagnitudeWindow) {
            // Keep the two rows before r, which the suppression still reads.
            std::memmove(window, window + static_cast<size_t>(kMagnitudeWindow - 2) * w, 2 * w * sizeof(short));
            windowTop += kMagnitudeWindow - 2;
        }
        const short* s = smoothRowOf(r);
        const short* up = r > 0 ? smoothRowOf(r - 1) : nullptr;
        const short* down = r < rows - 1 ? smoothRowOf(r + 1) : nullptr;
        short* m = magRow(r);
        short* gxOut = gxRow(r);
        short* gyOut = gyRow(r);
        // Central differences inside, one-sided at the first and last column or row, and 0 along
        // an axis only one pixel long.
        for (int c = 0; c < cols; ++c) {
            short gx = 0;
            if (cols > 1) {
                if (c == 0)
                    gx = static_cast<short>(s[1] - s[0]);
                else if (c == cols - 1)
                    gx = static_cast<short>(s[c] - s[c - 1]);
                else
                    gx = static_cast<short>(s[c + 1] - s[c - 1]);
            }
            short gy = 0;
            if (rows > 1) {
                if (r == 0)
                    gy = static_cast<short>(down[c] - s[c]);
                else if (r == rows - 1)
                    gy = static_cast<short>(s[c] - up[c]);
                else
                    gy = static_cast<short>(down[c] - up[c]);
            }
            m[c] = magnitude(gx, gy);
            gxOut[c] = gx;
            gyOut[c] = gy;
        }
        // Row q can be finished once row q + 1 has its magnitudes, that is once q < r.
        for (; nextOut < r1 && nextOut < r; ++nextOut)
            finishRow(nextOut);
    }
    // When r1 is rows, g1 stops at rows, so the last output row has no row below and is finished
    // here.
    for (; nextOut < r1; ++nextOut)
        finishRow(nextOut);
    return true;
}

// Hysteresis thresholds from the magnitude histogram of the possible edges.
void hysteresisThresholds(const uint32_t* hist, float tlow, float thigh, int& high, int& low)
{
    int numEdges = 0;
    int maxMag = 0;
    // Bin 0 is left out of the count and the walk.
    for (int r = 1; r < kMagnitudeBins; ++r) {
        if (hist[r] != 0)
            maxMag = r;
        numEdges += static_cast<int>(hist[r]);
    }
    // highCount is thigh of all possible edges, rounded: 100 edges with thigh 0.87 give 87.
    const int highCount = static_cast<int>(numEdges * thigh + 0.5);
    int r = 1;
    numEdges = static_cast<int>(hist[1]);
    // The walk stops at the first bin where the running count reaches highCount, or at maxMag - 1.
    while (r < maxMag - 1 && numEdges < highCount) {
        ++r;
        numEdges += static_cast<int>(hist[r]);
    }
    high = r;
    // low is high times tlow, rounded: high 40 with tlow 0.1 gives 4.
    low = static_cast<int>(high * tlow + 0.5);
}

// Classes of the possible edges once the thresholds are known, so that the
// magnitudes need not be kept: a possible edge above the low threshold
// stays kPossibleEdge, one at the high threshold or above becomes kStrong,
// one at or below the low threshold kWeak.
constexpr unsigned char kStrong = 129;
constexpr unsigned char kWeak = 130;

// follow_edges on classified pixels: possible edges above the low threshold
// are kPossibleEdge or kStrong.
void followClassified(unsigned char* edge, int cols)
{
    static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    // Follows a single chain. Each step takes the first qualifying neighbour in table order, marks
    // it kEdge and continues from there, and the walk ends where no neighbour qualifies.
    // Neighbours are read by pointer offset with no bounds test.
    for (;;) {
        bool moved = false;
        for (int i = 0; i < 8; ++i) {
            long off = static_cast<long>(dy[i]) * cols + dx[i];
            if (edge[off] == kPossibleEdge || edge[off] == kStrong) {
                edge += off;
                *edge = kEdge;
                moved = true;
                break;
            }
        }
        if (!moved)
            return;
    }
}

} // namespace

// ---------------------------------------------------------------- Canny stages

void non_max_supp(short* mag, short* gradx, short* grady, int rows, int cols, unsigned char* result)
{
    // Whole-image form of the banded suppression: each row is tested with the rows above and below
    // reached through mag.
    for (int r = 0; r < rows; ++r) {
        size_t off = static_cast<size_t>(r) * cols;
        nmsRow(mag + off, gradx + off, grady + off, r, rows, cols, result + off);
    }
}

// The magnitude pointer moves with the edge pointer, so both always address the same pixel.
void follow_edges(unsigned char* edgePixel, short* magPixel, short lowval, int cols)
{
    // East, north-east, north, north-west, west, south-west, south, south-east.
    static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    for (;;) {
        bool moved = false;
        for (int i = 0; i < 8; ++i) {
            long off = static_cast<long>(dy[i]) * cols + dx[i];
            if (edgePixel[off] == kPossibleEdge && magPixel[off] > lowval) {
                edgePixel += off;
                magPixel += off;
                *edgePixel = kEdge;
                moved = true;
                break;
            }
        }
        if (!moved)
            return;
    }
}

void apply_hysteresis(short* mag, unsigned char* nms, int rows, int cols, float tlow, float thigh,
                      unsigned char* edge)
{
    const size_t total = static_cast<size_t>(rows) * cols;
    // Only possible edges are kept, and the outer ring is then set to kNoEdge. A walk therefore
    // never starts on or steps onto the border, so its unchecked neighbour reads stay inside the
    // image.
    for (size_t i = 0; i < total; ++i)
        edge[i] = nms[i] == kPossibleEdge ? kPossibleEdge : kNoEdge;
    for (int r = 0; r < rows; ++r) {
        edge[static_cast<size_t>(r) * cols] = kNoEdge;
        edge[static_cast<size_t>(r) * cols + cols - 1] = kNoEdge;
    }
    for (int c = 0; c < cols; ++c) {
        edge[c] = kNoEdge;
        edge[static_cast<size_t>(rows - 1) * cols + c] = kNoEdge;
    }

    std::vector<uint32_t> hist(kMagnitudeBins, 0);
    for (size_t i = 0; i < total; ++i) {
        // Only non-negative magnitudes are counted, as they index the histogram.
        if (edge[i] == kPossibleEdge && mag[i] >= 0)
            ++hist[mag[i]];
    }
    int highThreshold = 0, low = 0;
    hysteresisThresholds(hist.data(), tlow, thigh, highThreshold, low);
    const short lowThreshold = static_cast<short>(low);

    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            size_t pos = static_cast<size_t>(y) * cols + x;
            // Same rule as canny_edges' classes: a magnitude at or above high starts a chain, and
            // follow_edges extends it only through magnitudes above low.
            if (edge[pos] == kPossibleEdge && mag[pos] >= highThreshold) {
                edge[pos] = kEdge;
                follow_edges(edge + pos, mag + pos, lowThreshold, cols);
            }
        }
    }
    // Possible edges no chain reached are dropped.
    for (size_t i = 0; i < total; ++i) {
        if (edge[i] != kEdge)
            edge[i] = kNoEdge;
    }
}

unsigned char* canny_edges(const unsigned char* image, int rows, int cols, float tlow, float thigh)
{
    // Returns a new[] array of rows x cols bytes for the caller to free with delete[]. It returns
    // null on bad input or a failed allocation.
    if (!image || rows <= 0 || cols <= 0)
        return nullptr;
    const size_t total = static_cast<size_t>(rows) * cols;
    std::unique_ptr<unsigned char[]> edge = allocate<unsigned char>(total, "Error allocating the nms image.\n");
    if (!edge)
        return nullptr;

    // Suppression band by band; only the magnitudes of the possible edges
    // are kept, in row order per band, with their histogram per worker.
    const int bands = (rows + kBandRows - 1) / kBandRows;
    // One magnitude list per band keeps the order of each band's pixels, and one histogram per
    // worker lets tasks count without sharing.
    std::vector<std::vector<uint16_t>> edgeMags(bands);
    std::vector<std::vector<uint32_t>> hist(ImageHelper::WorkerCount(), std::vector<uint32_t>(kMagnitudeBins, 0));
    std::vector<CannyScratch> scratch(ImageHelper::WorkerCount());
    // After a band fails, later bands return at once and the call returns null.
    std::atomic<bool> ok{true};
    ImageHelper::ParallelTasks(bands, [&](int band, int worker) {
        if (!ok.load())
            return;
        BandOutputs out;
        out.nms = edge.get();
        out.edgeMags = &edgeMags[band];
        out.histogram = hist[worker].data();
        const int r0 = band * kBandRows;
        // Each band writes only its own rows [r0, r1) of edge.
        if (!cannyBand(image, rows, cols, r0, std::min(rows, r0 + kBandRows), out, scratch[worker]))
            ok.store(false);
    });
    if (!ok.load())
        return nullptr;
    // Merging into the first histogram gives the whole image's counts, so every band uses one pair
    // of thresholds.
    for (size_t wk = 1; wk < hist.size(); ++wk)
        for (int i = 0; i < kMagnitudeBins; ++i)
            hist[0][i] += hist[wk][i];
    int high = 0, low = 0;
    hysteresisThresholds(hist[0].data(), tlow, thigh, high, low);

    // Classify the possible edges; everything else is no edge.
    ImageHelper::ParallelTasks(bands, [&](int band, int) {
        // m walks the band's magnitude list alongside the possible edges met in pixel order.
        const uint16_t* m = edgeMags[band].data();
        const int r0 = band * kBandRows;
        const int r1 = std::min(rows, r0 + kBandRows);
        for (size_t i = static_cast<size_t>(r0) * cols; i < static_cast<size_t>(r1) * cols; ++i) {
            if (edge[i] != kPossibleEdge) {
                edge[i] = kNoEdge;
                continue;
            }
            const int v = *m++;
            // With high 40 and low 4, magnitude 40 becomes kStrong, 5 kPossibleEdge and 4 kWeak.
            edge[i] = v >= high ? kStrong : (v > low ? static_cast<unsigned char>(kPossibleEdge) : kWeak);
        }
        // Swapping with an empty vector frees the list's memory as soon as its band is done.
        std::vector<uint16_t>().swap(edgeMags[band]);
    });

    // The following runs over the whole map in raster order, as a chain may cross band borders.
    unsigned char* e = edge.get();
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const size_t pos = static_cast<size_t>(y) * cols + x;
            if (e[pos] == kStrong) {
                e[pos] = kEdge;
                followClassified(e + pos, cols);
            }
        }
    }
    // Weak and unreached pixels are cleared.
    for (size_t i = 0; i < total; ++i) {
        if (e[i] != kEdge)
            e[i] = kNoEdge;
    }
    return edge.release();
}

// Fills mag, gradx and grady, each rows x cols and each optional, band by band with one reused
// scratch. The values are the same ones canny_edges suppresses. Returns false on bad input or when
// the working rows cannot be had.
bool canny_gradients(const unsigned char* image, int rows, int cols, short* mag, short* gradx, short* grady)
{
    if (!image || rows <= 0 || cols <= 0)
        return false;
    BandOutputs out;
    out.mag = mag;
    out.gradx = gradx;
    out.grady = grady;
    CannyScratch scratch;
    for (int r0 = 0; r0 < rows; r0 += kBandRows) {
        if (!cannyBand(image, rows, cols, r0, std::min(rows, r0 + kBandRows), out, scratch))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- ImageData

ImageData::~ImageData()
{
    Cleanup();
}

// Borrows the buffer: owns stays false, so Cleanup never frees it.
bool ImageData::Load(unsigned char* buffer, unsigned int w, unsigned int h, int bpp)
{
    if (!buffer)
        return false;
    // Any owned buffer is freed and cached edges are dropped before the new one is taken.
    Cleanup();
    data = buffer;
    width = w;
    height = h;
    bytesPerPixel = bpp;
    owns = false;
    return true;
}

bool ImageData::AllocDataSpace(unsigned int w, unsigned int h, unsigned int bitsPerPixel)
{
    Cleanup();
    unsigned long long size;
    if (bitsPerPixel == 1) {
        // One-bit rows are packed into whole bytes: width 10 and height 3 take 2 x 3 = 6 bytes.
        size = static_cast<unsigned long long>(h) * ((w + 7) / 8);
        bytesPerPixel = 1;
    } else {
        bytesPerPixel = static_cast<int>(bitsPerPixel / 8);
        size = static_cast<unsigned long long>(h) * bytesPerPixel * w;
    }
    // Zero-filled. A size of 0 still allocates one byte, so data is never null after success.
    data = new (std::nothrow) unsigned char[size ? size : 1]();
    if (!data)
        return false;
    owns = true;
    width = w;
    height = h;
    return true;
}

unsigned long long ImageData::GetSize() const
{
    return static_cast<unsigned long long>(width) * height * bytesPerPixel;
}

ImageData* ImageData::Clone() const
{
    auto* copy = new ImageData;
    // An image without data clones to an empty ImageData.
    if (!data)
        return copy;
    unsigned long long size = GetSize();
    copy->data = new unsigned char[size ? size : 1];
    std::memcpy(copy->data, data, size);
    copy->owns = true;
    copy->width = width;
    copy->height = height;
    copy->bytesPerPixel = bytesPerPixel;
    return copy;
}

unsigned char* ImageData::getpixel(unsigned char* buffer, unsigned int x, unsigned int y) const
{
    // Rows are width * bytesPerPixel bytes with no padding: x 2, y 1, width 10 and 3 bytes per
    // pixel give offset 6 + 30 = 36.
    return buffer + static_cast<size_t>(x) * bytesPerPixel
        + static_cast<size_t>(y) * width * bytesPerPixel;
}

void ImageData::putpixel(unsigned char* buffer, unsigned int x, unsigned int y, unsigned char* value) const
{
    // Copies three bytes whatever bytesPerPixel is.
    std::memcpy(getpixel(buffer, x, y), value, 3);
}

void ImageData::Cleanup()
{
    if (owns)
        delete[] data;
    data = nullptr;
    edges = nullptr;
    owns = false;
}

bool ImageData::BlurToEdges(int mode)
{
    // The edge map is computed once. With edges set, the call returns true without work.
    if (edges)
        return true;
    if (!data)
        return false;
    // data is read as one byte per pixel, width bytes per row.
    const int rows = static_cast<int>(height);
    const int cols = static_cast<int>(width);
    if (mode == 0) {
        // Mode 0 replaces the buffer with the new map, owned here, and sets bytesPerPixel to 1.
        unsigned char* map = canny_edges(data, rows, cols, 0.1f, 0.87f);
        if (!map)
            return false;
        unsigned int w = width, h = height;
        Cleanup();
        data = map;
        owns = true;
        width = w;
        height = h;
        bytesPerPixel = 1;
        edges = data;
        return true;
    }
    if (mode == 1) {
        // Mode 1 runs each half separately, with thigh 0.9, so each half gets its own thresholds;
        // 5 rows split into 2 and 3. The maps overwrite data in place whether it is owned or
        // borrowed. If either half fails, data is left unchanged.
        const int top = rows / 2;
        std::unique_ptr<unsigned char[]> upper(top > 0 ? canny_edges(data, top, cols, 0.1f, 0.9f) : nullptr);
        std::unique_ptr<unsigned char[]> lower(
            rows - top > 0 ? canny_edges(data + static_cast<size_t>(top) * cols, rows - top, cols, 0.1f, 0.9f)
                           : nullptr);
        if ((top > 0 && !upper) || (rows - top > 0 && !lower))
            return false;
        if (upper)
            std::memcpy(data, upper.get(), static_cast<size_t>(top) * cols);
        if (lower)
            std::memcpy(data + static_cast<size_t>(top) * cols, lower.get(), static_cast<size_t>(rows - top) * cols);
        edges = data;
        return true;
    }
    return false;
}

void ImageData::BlurToEdgesRobust()
{
    // Needs at least three bytes per pixel and runs once, like BlurToEdges.
    if (edges || !data || bytesPerPixel < 3)
        return;
    const unsigned long long size = GetSize();
    auto* map = new (std::nothrow) unsigned char[size ? size : 1];
    if (!map)
        return;
    // The last row and column, and any bytes after the third in a pixel, keep kNoEdge.
    std::memset(map, kNoEdge, size);
    auto distance = [&](const unsigned char* a, const unsigned char* b) {
        double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
        return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
    };
    for (unsigned int y = 0; y + 1 < height; ++y) {
        for (unsigned int x = 0; x + 1 < width; ++x) {
            const unsigned char* p = getpixel(data, x, y);
            // A pixel is an edge when its colour is at least 85 away from its right or lower
            // neighbour: (0,0,0) against (50,50,50) is about 86.6 apart.
            bool edge = distance(p, getpixel(data, x + 1, y)) >= 85
                || distance(p, getpixel(data, x, y + 1)) >= 85;
            std::memset(getpixel(map, x, y), edge ? kEdge : kNoEdge, 3);
        }
    }
    unsigned int w = width, h = height;
    int bpp = bytesPerPixel;
    // The map replaces the image with the same size and bytes per pixel and is cached in edges.
    Cleanup();
    data = map;
    owns = true;
    width = w;
    height = h;
    bytesPerPixel = bpp;
    edges = data;
}
