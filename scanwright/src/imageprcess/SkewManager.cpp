/*
 * Estimates how far a scanned page is rotated. Text pages go through GetTextSkewAngle: dark bytes
 * become per-row bit masks, and rays of each trial slope are cast from every rowStep-th row; the
 * angle whose ray counts vary most wins, found by a one-degree scan over ±25 degrees and then a
 * tenth-degree scan around its best. Picture pages are turned into an edge map; GetImageSkewAngle
 * samples the first edge hits along lines from one side, lets the slopes between them vote and
 * fits a line through the best-voted samples. GetSkewAngle picks a side by confidence and span.
 */
#include "imageprcess/SkewManager.h"

#include "imageprcess/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Marks a sample field not yet computed, and the slope and rounded slope of a sample whose
// position equals the previous one.
constexpr double kUnset = 4294967295.0;
// Used as the direction of two samples at the same position, so that it matches the atan of a
// kUnset slope in the vote test.
constexpr double kVertical = 1.570796326562066; // atan of the unset slope
// The widest skew a border estimate may report (the text search range).
constexpr double kMaxBorderSkew = 25.0 * kPi / 180.0;

// Division rounding toward negative infinity: floorDiv(-7, 2) has q = -3, a nonzero remainder and
// differing signs, so gives -4. In rayVariance a row span of -5 with step 10 thus gives n = 0,
// where truncation would give n = 1.
int floorDiv(int a, int b)
{
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Dark pixels along one ray; `count(row, from, to)` counts a row's dark bytes.
template <typename Counter>
int walkRay(const Counter& count, int width, int height, int row, double run, int direction)
{
    // The ray starts at column 0 of `row` and moves one row in `direction` after every `run`
    // columns, each piece [from, to) counted on the row it lies in. Example: width 100, run 40,
    // direction 1, row 5 counts row 5 over [0, 40), row 6 over [40, 80) and row 7 over [80, 100).
    // It stops at the right edge or when the next row leaves the image.
    const double w = width;
    if (w <= 0 || row < 0 || row >= height)
        return 0;
    unsigned int from = 0;
    double total = 0.0;
    int sum = 0;
    for (;;) {
        // When run equals the width, total reaches w exactly, so one full row is counted and the
        // test below ends the loop.
        total += run;
        if (total > w) {
            sum += count(row, from, static_cast<unsigned int>(width));
            break;
        }
        unsigned int to = static_cast<unsigned int>(std::floor(total));
        sum += count(row, from, to);
        row += direction;
        if (!(total < w) || row < 0 || row >= height)
            break;
        from = to;
    }
    return sum;
}

// Variance of the ray counts at one angle; counts holds at least height
// entries (and at least one).
template <typename Counter>
double rayVariance(const Counter& count, int width, int height, int rowStep, double angleDegrees,
                   int* counts)
{
    // Only start rows whose rays stay inside the image are used; c is minus the rows a ray falls
    // across the width, and negative angles climb, so they start from row c. Example: width 1000,
    // height 2000, 1 degree: width·t ≈ 17.45, c = -17, start rows 0..1983, and with rowStep 10, n
    // = 199 rays.
    const double t = std::tan(angleDegrees / kDegreesPerRadian);
    const int c = -static_cast<int>(width * t);
    const int first = std::max(c, 0);
    const int last = std::min(height, height + c);
    const int n = floorDiv(last - first, rowStep) + 1;
    const int direction = angleDegrees < 0 ? -1 : 1;
    // Below 0.05 degrees in magnitude each ray is one whole row; otherwise it advances 1/|t|
    // columns per row, about 57.3 at 1 degree.
    const double run = (angleDegrees > -0.05 && angleDegrees < 0.05) ? static_cast<double>(width) : direction / t;
    // When the climb or fall across the width exceeds the height no start row remains and the
    // variance is 0.
    if (n < 1)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        counts[i] = walkRay(count, width, height, first + rowStep * i, run, direction);
        sum += counts[i];
    }
    const double mean = sum / n;
    double var = 0.0;
    for (int i = 0; i < n; ++i)
        var += (counts[i] - mean) * (counts[i] - mean);
    // Population variance: rays lying along text lines count all dark or all gap bytes, so the
    // counts spread most at the page's skew.
    return var / n;
}

// Set bits [from, to) of a row of words, with from < to. The CPU's
// popcount instruction is used where it has one, chosen once at load time.
__attribute__((target_clones("popcnt", "default")))
int countBits(const uint64_t* r, unsigned int from, unsigned int to)
{
    // fw and tw are the words holding the first and last bit; headMask drops bits below from,
    // tailMask keeps bits up to to - 1. Example: from 3, to 70 gives fw 0, tw 1, headMask without
    // bits 0..2 and tailMask keeping bits 0..5 of word 1, that is columns 64..69.
    const unsigned int fw = from >> 6, tw = (to - 1) >> 6;
    const uint64_t headMask = ~uint64_t(0) << (from & 63);
    const uint64_t tailMask = ~uint64_t(0) >> (63 - ((to - 1) & 63));
    if (fw == tw)
        return __builtin_popcountll(r[fw] & headMask & tailMask);
    int n = __builtin_popcountll(r[fw] & headMask);
    for (unsigned int i = fw + 1; i < tw; ++i)
        n += __builtin_popcountll(r[i]);
    return n + __builtin_popcountll(r[tw] & tailMask);
}

// Dark bytes of a row as bits, for fast counting over ranges.
class DarkRows {
public:
    // Bit x of row y is set when byte x of that row is below 128, the same bytes bit_count looks
    // at; rows are padded to whole 64-bit words so countBits can read full words.
    DarkRows(const ImageData& image)
        : width(static_cast<int>(image.Width())), height(static_cast<int>(image.Height())),
          words((width + 63) / 64), bits(static_cast<size_t>(words) * height, 0)
    {
        const size_t stride = static_cast<size_t>(width) * image.BytesPerPixel();
        // Each band writes only its own rows' words, so bands share no output.
        ImageHelper::ParallelBands(height, width, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const unsigned char* row = image.Data() + stride * y;
                uint64_t* out = bits.data() + static_cast<size_t>(words) * y;
                for (int x = 0; x < width; ++x) {
                    if (row[x] < 128)
                        out[x >> 6] |= uint64_t(1) << (x & 63);
                }
            }
        });
    }

    // Clamps to the row width and answers 0 for an empty range, since countBits needs from < to.
    int operator()(int row, unsigned int from, unsigned int to) const
    {
        if (to > static_cast<unsigned int>(width))
            to = static_cast<unsigned int>(width);
        if (from >= to)
            return 0;
        return countBits(bits.data() + static_cast<size_t>(words) * row, from, to);
    }

    const int width;
    const int height;

private:
    const int words;
    std::vector<uint64_t> bits;
};

// One accepted edge hit: position is the scan index along the line, line the line's coordinate;
// slope, rounded and votes are filled in by the later passes of GetImageSkewAngle.
struct EdgeSample {
    double position = kUnset;
    double line = kUnset;
    double slope = kUnset;
    double rounded = kUnset;
    int votes = -1;
};

} // namespace

double round(double x, int digits)
{
    // One extra digit is kept and 5 added away from zero before truncating: 0.25 to one digit
    // gives trunc((100·0.25 + 5) / 10) = 3, so 0.3; -0.25 gives -0.3; 0.24 gives trunc(2.9) = 2,
    // so 0.2.
    const double a = std::pow(10.0, digits + 1);
    const double scale = std::pow(10.0, digits);
    if (x >= 0)
        return std::trunc((a * x + 5) / 10) / scale;
    return std::trunc((a * x - 5) / 10) / scale;
}

SkewManager::~SkewManager()
{
    delete[] counts;
}

void SkewManager::reserveCounts(int needed)
{
    // The buffer only grows, to at least one entry; its contents are not kept across a regrowth.
    needed = std::max(needed, 1);
    if (capacity >= needed)
        return;
    delete[] counts;
    counts = new int[needed];
    capacity = needed;
}

int SkewManager::bit_count(unsigned char* row, unsigned int from, unsigned int to)
{
    int n = 0;
    for (unsigned int i = from; i < to; ++i)
        n += row[i] < 128;
    return n;
}

int SkewManager::CastRay(ImageData& image, int row, const double& run, int direction)
{
    const size_t stride = static_cast<size_t>(image.Width()) * image.BytesPerPixel();
    auto count = [&](int r, unsigned int from, unsigned int to) {
        return bit_count(image.Data() + stride * r, from, to);
    };
    // Without pixel data the ray counts 0; the lambda above reads the data only when walkRay calls
    // it.
    if (!image.Data())
        return 0;
    return walkRay(count, static_cast<int>(image.Width()), static_cast<int>(image.Height()), row, run, direction);
}

double SkewManager::Histogram(ImageData& image, double angleDegrees)
{
    if (!image.Data())
        return 0.0;
    const int h = static_cast<int>(image.Height());
    // max(h, h / rowStep + 2) covers the at most h / rowStep + 1 rays of any angle; rowStep is the
    // member set by the last GetTextSkewAngle call, 10 before any.
    reserveCounts(std::max(h, h / std::max(rowStep, 1) + 2));
    const size_t stride = static_cast<size_t>(image.Width()) * image.BytesPerPixel();
    auto count = [&](int r, unsigned int from, unsigned int to) {
        return bit_count(image.Data() + stride * r, from, to);
    };
    return rayVariance(count, static_cast<int>(image.Width()), h, std::max(rowStep, 1), angleDegrees, counts);
}

double SkewManager::GetTextSkewAngle(ImageData& image, int step)
{
    // rowStep is kept for later Histogram calls; a step below 1 becomes 1.
    rowStep = std::max(step, 1);
    int bestTenths = 0;
    if (image.Data()) {
        const int h = static_cast<int>(image.Height());
        // At most h / rowStep + 1 rays an angle.
        const int rays = std::max(h, h / rowStep + 2);
        reserveCounts(rays);
        DarkRows dark(image);
        const int workers = ImageHelper::WorkerCount();
        // Each worker gets its own counts buffer so angles worked on in parallel do not overwrite
        // each other's ray counts.
        std::vector<std::vector<int>> scratch(workers, std::vector<int>(rays));
        std::vector<double> variance;
        // Variances of a run of angles (in tenths of a degree), worked out in
        // parallel and compared in ascending order afterwards.
        auto scan = [&](int fromTenths, int stepTenths, int count, double& best, int& bestAngle) {
            variance.assign(count, 0.0);
            ImageHelper::ParallelTasks(count, [&](int i, int worker) {
                double deg = (fromTenths + i * stepTenths) / 10.0;
                variance[i] = rayVariance(dark, dark.width, dark.height, rowStep, deg, scratch[worker].data());
            });
            // Comparing in ascending order after the parallel pass makes the result independent of
            // task order, with ties going to the lowest angle.
            for (int i = 0; i < count; ++i) {
                if (variance[i] > best) {
                    best = variance[i];
                    bestAngle = fromTenths + i * stepTenths;
                }
            }
        };
        double best = 0.0;
        // Coarse pass: 51 angles, -25.0 to +25.0 degrees in whole degrees.
        scan(-250, 10, 51, best, bestTenths);
        // Fine pass: tenths within one degree either side of the coarse best; best carries over,
        // so a fine angle replaces the coarse one only with a strictly higher variance. If no
        // coarse variance exceeds 0, the fine pass searches around 0.
        scan(bestTenths - 10, 1, 21, best, bestTenths);
    }
    // angle keeps degrees (for instance 3.2); the return value is in radians.
    angle = bestTenths / 10.0;
    return angle * kPi / 180;
}

double SkewManager::GetImageSkewAngle(ImageData& edges, int lines, EdgeType side, int hits,
                                      double* confidence, double* span)
{
    // For left and right the scan lines are rows, counted up from the bottom, and each scan runs
    // across the width; for top and bottom they are columns and each scan runs down or up the
    // height.
    const int width = static_cast<int>(edges.Width());
    const int height = static_cast<int>(edges.Height());
    const bool rowsScanned = side == EdgeLeft || side == EdgeRight;
    const int m = rowsScanned ? height : width;
    const int count = rowsScanned ? width : height;
    const int a = lines > 0 ? m / lines : 0;
    // Right and bottom scans count positions from the far side, so their fitted angle's sign is
    // flipped.
    const double sign = (side == EdgeLeft || side == EdgeTop) ? 1.0 : -1.0;

    std::vector<EdgeSample> samples;
    if (edges.Data() && a > 0 && a < m) {
        samples.reserve(static_cast<size_t>(2 * lines));
        for (int b = a; b < m && static_cast<int>(samples.size()) < 2 * lines; b += a) {
            int hit = 0;
            int accepted = -1;
            for (int i = 0; i < count; ++i) {
                int x, y;
                switch (side) {
                case EdgeLeft: x = i; y = m - 1 - b; break;
                case EdgeRight: x = count - 1 - i; y = m - 1 - b; break;
                case EdgeTop: x = b; y = i; break;
                default: x = b; y = count - 1 - i; break;
                }
                // A non-edge pixel moves the scan on by one; after an edge hit short of the
                // hits-th, the next pixel looked at is 4 further on. With hits 2 a line is
                // accepted at the second edge pixel found, its index becoming the position; a line
                // with fewer hits adds no sample.
                if (*edges.getpixel(edges.Data(), x, y) != kEdge)
                    continue;
                if (++hit >= hits) {
                    accepted = i;
                    break;
                }
                i += 3; // the next pixel looked at lies 4 further on
            }
            if (accepted < 0)
                continue;
            EdgeSample s;
            s.position = accepted;
            s.line = b;
            s.votes = 0;
            samples.push_back(s);
        }
    }

    const int n = static_cast<int>(samples.size());
    const int pairs = n - 1;
    int positive = 0, negative = 0, vertical = 0;
    for (int i = 0; i < n; ++i) {
        EdgeSample& s = samples[i];
        // The first sample has no predecessor; its slope and rounded slope are 0.
        if (i == 0) {
            s.slope = 0.0;
            s.rounded = 0.0;
            continue;
        }
        const EdgeSample& p = samples[i - 1];
        // Slope is the change of line over the change of position between consecutive samples,
        // rounded to one decimal for matching; equal positions give kUnset and count as vertical.
        if (s.position != p.position) {
            s.slope = (s.line - p.line) / (s.position - p.position);
            s.rounded = round(s.slope, 1);
            if (s.slope < 0)
                ++negative;
            else
                ++positive;
        } else {
            s.slope = kUnset;
            s.rounded = kUnset;
            ++vertical;
        }
    }

    // Two samples vote for each other when their rounded slopes match and the direction between
    // them lies within 0.0349 radians of the first one's own slope direction.
    int maxVotes = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (samples[i].rounded != samples[j].rounded)
                continue;
            double direction = samples[i].position == samples[j].position
                ? kVertical
                : std::fabs(std::atan((samples[j].line - samples[i].line)
                                      / (samples[j].position - samples[i].position)));
            if (std::fabs(direction - std::fabs(std::atan(samples[i].slope))) < 0.0349) {
                ++samples[i].votes;
                ++samples[j].votes;
            }
        }
        // By the end of sample i's inner loop every pair containing it has been counted, so
        // maxVotes ends as the largest final vote count.
        maxVotes = std::max(maxVotes, samples[i].votes);
    }

    int firstEnd = -1, lastEnd = -1;
    // firstEnd and lastEnd are the first and last samples from index 1 with the most votes; sample
    // 0 is left out, as its slope is fixed at 0.
    for (int i = 1; i < n; ++i) {
        if (samples[i].votes == maxVotes) {
            if (firstEnd < 0)
                firstEnd = i;
            lastEnd = i;
        }
    }
    double result = 0.0;
    double spanValue = 0.0;
    if (firstEnd >= 0 && firstEnd != lastEnd && samples[lastEnd].position != samples[firstEnd].position) {
        const double f = samples[firstEnd].position, d = samples[firstEnd].line;
        const double e = samples[lastEnd].position, c = samples[lastEnd].line;
        const double v = std::atan((c - d) / (e - f)) * sign;
        // The fitted line's angle v is taken from the scan direction, and the skew is its distance
        // from a right angle: v = 1.5 gives π/2 - 1.5 ≈ 0.071, v = -1.5 gives -0.071. Without two
        // distinct ends at different positions angle and span stay 0.
        result = v >= 0 ? kPi / 2 - v : -(v + kPi / 2);
        spanValue = std::fabs(c - d);
    }

    // Vertical pairs join the larger sign group (the negative one on a tie); confidence is how far
    // one sign outweighs the other: 30 positive, 10 negative and 8 vertical over 48 pairs give
    // |38/48 - 10/48| ≈ 0.58.
    double ePrime = positive, hPrime = negative;
    if (positive > negative)
        ePrime += vertical;
    else
        hPrime += vertical;
    if (confidence)
        *confidence = std::fabs(ePrime / pairs - hPrime / pairs);
    if (span)
        *span = spanValue;
    return result;
}

bool SkewManager::GetSkewAngle(bool isText, ImageData& image, double& result, int mode)
{
    if (isText) {
        // Text pages always succeed, with rays cast from every tenth row.
        result = GetTextSkewAngle(image, 10);
        return true;
    }
    // BlurToEdges turns the image into the edge map in place; on failure result is left as it was.
    if (!image.BlurToEdges(mode))
        return false;

    struct SideEstimate {
        double angle = 0.0, confidence = 0.0, span = 0.0;
    };
    SideEstimate first[4], second[4];
    int kept = 0;
    for (int k = 0; k < 4; ++k) {
        SideEstimate& s = first[k];
        s.angle = GetImageSkewAngle(image, 50, static_cast<EdgeType>(k), 2, &s.confidence, &s.span);
        // The first pass needs two hits per line; a side under 0.2999 confidence is zeroed to
        // angle, confidence and span 0.
        if (s.confidence < 0.2999)
            s = SideEstimate();
        else
            ++kept;
    }
    const SideEstimate* sides = first;
    // With at most one side left, all four are rescanned accepting the first hit, with a 0.39
    // threshold, and these replace the first pass.
    if (kept <= 1) {
        for (int k = 0; k < 4; ++k) {
            SideEstimate& s = second[k];
            s.angle = GetImageSkewAngle(image, 50, static_cast<EdgeType>(k), 1, &s.confidence, &s.span);
            if (s.confidence <= 0.39)
                s = SideEstimate();
        }
        sides = second;
    }

    double chosen = 0.0;
    // When left and right both reach 0.4999, the one whose fitted samples span more lines wins.
    if (sides[0].confidence >= 0.4999 && sides[2].confidence >= 0.4999) {
        chosen = sides[0].span > sides[2].span ? sides[0].angle : sides[2].angle;
    } else {
        // Otherwise sides compete in turn against the best so far: span decides between two sides
        // of at least 0.6999, confidence otherwise. Example: confidences 0.5, 0.8, 0.3, 0.75 for
        // left, top, right, bottom: top beats left on confidence, right loses, and span settles
        // bottom against top. If every side was zeroed, left's angle of 0 is kept.
        int best = 0;
        for (int k = 1; k < 4; ++k) {
            if (sides[k].confidence >= 0.6999 && sides[best].confidence >= 0.6999) {
                if (sides[k].span > sides[best].span)
                    best = k;
            } else if (sides[k].confidence > sides[best].confidence) {
                best = k;
            }
        }
        chosen = sides[best].angle;
    }
    // Beyond the text search range the votes came from the outlines of words
    // or specks, not from a border: such a page is left as it is.
    result = std::fabs(chosen) > kMaxBorderSkew ? 0.0 : chosen;
    return true;
}
