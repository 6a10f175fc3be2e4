/*
 * Classifies an 8-bit gray page as text by sampling every tenth row and counting adjacent pixel
 * pairs whose lookup codes mark both pixels as light. A row counts as light when such pairs exceed
 * 85 % of its width. The result depends on the share of light rows among the sampled ones.
 */
#include "imageprcess/ImageFunctions.h"

namespace ImageFunctions {

namespace {

// Class codes of a gray value as the first and as the second pixel of a
// pair: dark 0..20, middle 101..140, light 221..255; other values 0.
struct PairCodes {
    int first[256];
    int second[256];
    PairCodes()
    {
        for (int v = 0; v < 256; ++v) {
            if (v <= 20) {
                // First codes are multiples of 1000 and second codes are below 1000, so every
                // pairing of classes gives a distinct sum.
                first[v] = 100000;
                second[v] = 100;
            } else if (v >= 101 && v <= 140) {
                first[v] = 10000;
                second[v] = 10;
            } else if (v >= 221) {
                first[v] = 1000;
                second[v] = 1;
            } else {
                first[v] = 0;
                second[v] = 0;
            }
        }
    }
};

// Two light pixels side by side.
constexpr int kLightPair = 1001;
constexpr int kRowStep = 10;

} // namespace

bool IsTextImage(unsigned char* gray, int width, int height)
{
    if (!gray || width <= 0 || height <= 0)
        return false;
    // Built once on first call, then shared by every later call.
    static const PairCodes codes;
    int sampled = 0;
    int light = 0;
    for (int y = 0; y < height; y += kRowStep) {
        ++sampled;
        if (width <= 1)
            continue;
        const unsigned char* row = gray + static_cast<long long>(y) * width;
        int count = 0;
        for (int x = 0; x + 1 < width; ++x) {
            int a = codes.first[row[x]];
            int b = codes.second[row[x + 1]];
            // Only a light first pixel (1000) plus a light second pixel (1) sums to 1001.
            if (a != 0 && b != 0 && a + b == kLightPair)
                ++count;
        }
        // The count is at most width - 1; for width 10 a row needs all 9 pairs (0.9), since 8
        // pairs give 0.8.
        if (static_cast<double>(count) / width > 0.85)
            ++light;
    }
    // For height 100, rows 0, 10, …, 90 give 10 samples and divisor 9: 4 light rows give 0.44 and
    // true, while 10 give 1.11 and false. Heights up to 10 sample one row and return false.
    if (sampled - 1 <= 0)
        return false;
    double share = static_cast<double>(light) / (sampled - 1);
    return share >= 0.4 && share <= 1.0;
}

} // namespace ImageFunctions
