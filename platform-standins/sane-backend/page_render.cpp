/*
 * Draws a simulated scanned page one row at a time. PageRenderer maps each output pixel centre
 * from bed millimetres onto an A4 sheet that may be turned a little, and asks documentColor what
 * lies there. The constructor lays out every text line once, in layOut and addParagraphs, seeded
 * from the page number, so all later calls only read state and the same inputs give the same
 * pixels. documentColor checks, in turn, a title rule, the framed photo drawn by photoColor,
 * colour patches, a gray ramp and last the 5 x 7 glyph text found by textInk; a supplied image
 * replaces all of these. renderRow then adds small fixed noise and converts to the requested mode,
 * still three bytes per pixel.
 */
#include "page_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace standin {

namespace {

// A4 sheet placed on the bed with its top-left corner here (mm).
constexpr double kSheetWidth = 210.0;
constexpr double kSheetHeight = 297.0;
constexpr double kSheetLeft = 3.0;
constexpr double kSheetTop = 3.0;

// Photo on the sheet (mm).
constexpr double kPhotoLeft = 108.0;
constexpr double kPhotoTop = 40.0;
constexpr double kPhotoRight = 190.0;
constexpr double kPhotoBottom = 108.0;

// RGB colours of the bare bed, the paper and the ink; the bed shows wherever the turned sheet does
// not cover the sampled point.
const uint8_t kBed[3] = {204, 206, 210};
const uint8_t kPaper[3] = {247, 245, 238};
const uint8_t kInk[3] = {28, 28, 34};

// Scrambles all 64 bits of value into a new value. Layout, word choice and sensor noise all draw
// from it, so their output depends only on their seeds and repeats exactly on every render.
uint64_t mix(uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// 5 x 7 glyphs, one 5-bit row each, top row first.
struct Glyph {
    char ch;
    uint8_t rows[7];
};

const Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},
};

// Linear search; a character without a glyph, such as the space between words, gives null and so
// never carries ink.
const uint8_t* glyphRows(char ch)
{
    for (const Glyph& glyph : kGlyphs)
        if (glyph.ch == ch)
            return glyph.rows;
    return nullptr;
}

// Pool from which addParagraphs picks words by seed modulo kWordCount.
const char* const kWords[] = {
    "THE",     "SCAN",    "REPORT",  "OF",      "QUARTERLY", "RESULTS", "AND",     "PRINTER",
    "PAGE",    "PAPER",   "INK",     "COLOR",   "OFFICE",    "MEETING", "NOTES",   "PLAN",
    "REVIEW",  "BUDGET",  "TEAM",    "PROJECT", "DATA",      "FILE",    "SYSTEM",  "QUALITY",
    "IN",      "TO",      "FOR",     "WITH",    "ALL",       "NEW",     "YEAR",    "SALES",
    "GROWTH",  "MARKET",  "REGION",  "SUMMARY", "TOTAL",     "SEE",     "TABLE",   "FIGURE",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// Width of a glyph cell (5 columns and one space) for a glyph height.
double cellWidth(double glyphHeight)
{
    // One glyph module is glyphHeight / 7 and a cell is six modules, so at 2.8 mm high a cell is
    // 2.4 mm wide.
    return glyphHeight * 6.0 / 7.0;
}

uint8_t luma(const uint8_t rgb[3])
{
    // Weighted sum 0.299 R + 0.587 G + 0.114 B in integer thousandths; adding 500 rounds to
    // nearest, so paper (247, 245, 238) gives 244800 + 500, which is 245.
    return uint8_t((rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114 + 500) / 1000);
}

} // namespace

int PageRenderer::pixelsFor(int millimetres, int resolution)
{
    if (millimetres <= 0 || resolution <= 0)
        return 0;
    // Computes mm x dpi / 25.4 as x 10 / 254 in 64-bit integers, truncated: 210 mm at 300 dpi
    // gives 630000 / 254 = 2480. A non-positive extent or resolution gives 0.
    return int(int64_t(millimetres) * resolution * 10 / 254);
}

// The skew angle becomes its cosine and sine once here, so renderRow only multiplies; the output
// size comes from the area alone and does not depend on skew.
PageRenderer::PageRenderer(const ScanArea& area, ColorMode mode, int pageNumber,
                           double skewDegrees, const QImage& image)
    : area_(area)
    , mode_(mode)
    , pageNumber_(pageNumber)
    , cosA_(std::cos(skewDegrees * M_PI / 180.0))
    , sinA_(std::sin(skewDegrees * M_PI / 180.0))
    , width_(pixelsFor(area.xEnd - area.xStart, area.resolution))
    , height_(pixelsFor(area.yEnd - area.yStart, area.resolution))
{
    // RGB888 lets documentColor copy three bytes per pixel straight from a scan line whatever the
    // source format; a null image keeps image_ null and selects the generated content.
    if (!image.isNull())
        image_ = image.convertToFormat(QImage::Format_RGB888);
    // Text positions must exist before any renderRow call, since textInk searches lines_.
    layOut();
}

void PageRenderer::addParagraphs(double top, double bottom, double left, double right,
                                 double glyphHeight, double pitch, uint64_t seed)
{
    const double cell = cellWidth(glyphHeight);
    // Whole cells only: beside the photo (20 to 102 mm) 82 / 2.4 gives 34 columns; at full width
    // 170 / 2.4 gives 70.
    const int columns = int((right - left) / cell);
    int lineInParagraph = 0;
    // Paragraphs run 5 to 8 lines.
    int paragraphLength = 5 + int(mix(seed) % 4);
    // Lines stop once the next glyph row would cross bottom. The increment still runs after
    // continue, so the blank line's -1 becomes 0 for the next paragraph's first line.
    for (double y = top; y + glyphHeight <= bottom; y += pitch, ++lineInParagraph) {
        seed = mix(seed);
        if (lineInParagraph == paragraphLength) { // blank line between paragraphs
            lineInParagraph = -1;
            paragraphLength = 5 + int(seed % 4);
            continue;
        }
        // The last line of a paragraph ends early.
        const int limit = lineInParagraph == paragraphLength - 1 ? columns / 2 : columns;
        std::string text;
        // A second stream derived from the line seed picks the words, so the line seed itself
        // advances only once per line.
        uint64_t wordSeed = seed ^ 0x5DEECE66Dull;
        for (;;) {
            wordSeed = mix(wordSeed);
            const char* word = kWords[wordSeed % kWordCount];
            const size_t extra = text.empty() ? 0 : 1;
            // Words are added until the next one, with its separating space, would pass limit, so
            // text never runs past the column area.
            if (text.size() + extra + std::strlen(word) > size_t(limit))
                break;
            if (extra)
                text += ' ';
            text += word;
        }
        // Lines are appended in rising top order, which the binary search in textInk depends on.
        lines_.push_back({y, left, glyphHeight, text});
    }
}

void PageRenderer::layOut()
{
    // The seed depends only on the page number, so a page's text is the same on every render.
    const uint64_t seed = mix(uint64_t(pageNumber_) * 7919u);
    // The title alternates with page parity, 7 mm high at 16 mm down. Entries must stay in top
    // order: title, text beside the photo, caption, lower text, page number.
    lines_.push_back({16.0, 20.0, 7.0, pageNumber_ % 2 ? "QUARTERLY REPORT" : "PROJECT NOTES"});
    // Body text beside the photo, its caption, then full-width text.
    addParagraphs(kPhotoTop, kPhotoBottom, 20.0, kPhotoLeft - 6.0, 2.8, 5.0, seed);
    lines_.push_back({kPhotoBottom + 3.0, kPhotoLeft, 2.4, "FIGURE 1. SITE VIEW"});
    // A different seed from the upper block, so the two blocks do not repeat the same word
    // sequence.
    addParagraphs(kPhotoBottom + 12.0, 236.0, 20.0, 190.0, 2.8, 5.0, mix(seed ^ 0xA5A5A5A5ull));
    const std::string number = "- " + std::to_string(pageNumber_) + " -";
    const double numberHeight = 4.0;
    // Centred by its width in cells: "- 3 -" is 5 cells of 4 x 6 / 7 mm, 17.1 mm in all, so it
    // starts near 96.4 mm.
    const double numberWidth = cellWidth(numberHeight) * number.size();
    lines_.push_back({276.0, kSheetWidth / 2 - numberWidth / 2, numberHeight, number});
}

bool PageRenderer::textInk(double u, double v) const
{
    // Lines are laid out top to bottom and never overlap: only the last one
    // starting above v can hold ink there.
    const auto next = std::upper_bound(lines_.begin(), lines_.end(), v,
                                       [](double y, const TextLine& line) { return y < line.top; });
    // upper_bound finds the first line starting below v, so the one before it is the only
    // candidate; a point above the title gets begin() and has no ink.
    if (next != lines_.begin()) {
        const TextLine& line = *(next - 1);
        // At or past the glyph height lies the gap between lines.
        if (v >= line.top + line.glyphHeight || u < line.left)
            return false;
        const double module = line.glyphHeight / 7.0;
        const double cell = cellWidth(line.glyphHeight);
        // Character index from the cell width: 6 mm right of line.left with 2.4 mm cells is index
        // 2.
        const int index = int((u - line.left) / cell);
        if (index >= int(line.text.size()))
            return false;
        const uint8_t* rows = glyphRows(line.text[size_t(index)]);
        if (!rows)
            return false;
        // Column and row are counted in modules inside the cell; column 5 is the blank spacing
        // column between characters.
        const int column = int((u - line.left - index * cell) / module);
        const int row = int((v - line.top) / module);
        if (column > 4 || row > 6)
            return false;
        // Bit 4 is column 0, so a row value of 17 lights columns 0 and 4.
        return (rows[row] >> (4 - column)) & 1;
    }
    return false;
}

// fx and fy run 0 to 1 across the photo's inside. Bands from the top: sky down to a wavy far
// horizon, far hills down to the near ridge, near ground down to 0.86, water below. Horizon waves
// and the sun shift with the page number, so pages differ.
void PageRenderer::photoColor(double fx, double fy, uint8_t rgb[3]) const
{
    // Sky, sun, two hills, a lake reflecting the sky.
    const double far = 0.52 + 0.06 * std::sin(fx * 6.0 + pageNumber_) + 0.03 * std::sin(fx * 17.0);
    const double near = 0.70 + 0.08 * std::sin(fx * 3.5 + 1.3 * pageNumber_);
    // The sun centre moves from 0.25 to 0.65 with page number modulo 5; page 1 puts it at 0.35.
    const double sunX = 0.25 + 0.1 * (pageNumber_ % 5);
    // Vertical distance is stretched by 1.2, which squashes the disc.
    const double sun = std::hypot(fx - sunX, (fy - 0.22) * 1.2);
    double r, g, b;
    if (fy < far) {
        const double t = fy / far;
        r = 80 + 120 * t;
        g = 130 + 95 * t;
        b = 210 + 35 * t;
        if (sun < 0.07) {
            r = 255; g = 222; b = 120;
        } else if (sun < 0.1) {
            // Between radius 0.07 and 0.1 the sun fades into the sky: at 0.085, k is 0.5 and the
            // colour lies midway.
            const double k = (sun - 0.07) / 0.03;
            r = r * k + 255 * (1 - k); g = g * k + 222 * (1 - k); b = b * k + 120 * (1 - k);
        }
    } else if (fy < near) {
        const double t = (fy - far) / (near - far);
        r = 70 + 30 * t; g = 120 + 20 * t; b = 90 - 30 * t;
    } else if (fy < 0.86) {
        const double t = (fy - near) / (0.86 - near);
        r = 45 + 40 * t; g = 105 + 50 * t; b = 40 + 10 * t;
    } else {
        const double ripple = 0.5 + 0.5 * std::sin(fy * 240.0 + fx * 9.0);
        r = 70 + 30 * ripple; g = 120 + 30 * ripple; b = 170 + 40 * ripple;
    }
    rgb[0] = uint8_t(std::clamp(r, 0.0, 255.0));
    rgb[1] = uint8_t(std::clamp(g, 0.0, 255.0));
    rgb[2] = uint8_t(std::clamp(b, 0.0, 255.0));
}

void PageRenderer::documentColor(double u, double v, uint8_t rgb[3]) const
{
    if (!image_.isNull()) {
        // The image is stretched over the whole sheet; min keeps the index inside the image when
        // rounding reaches the far edge.
        const int x = std::min(image_.width() - 1, int(u / kSheetWidth * image_.width()));
        const int y = std::min(image_.height() - 1, int(v / kSheetHeight * image_.height()));
        const uint8_t* pixel = image_.constScanLine(y) + 3 * x;
        std::memcpy(rgb, pixel, 3);
        return;
    }
    // Paper is the default. Each region below returns on a hit, so earlier regions cover later
    // ones.
    std::memcpy(rgb, kPaper, 3);
    // Rule under the title.
    if (v >= 26.0 && v < 26.6 && u >= 20.0 && u < 190.0) {
        std::memcpy(rgb, kInk, 3);
        return;
    }
    // A 0.5 mm ink frame surrounds the photo; its inside is mapped to 0 to 1 for photoColor.
    if (u >= kPhotoLeft && u < kPhotoRight && v >= kPhotoTop && v < kPhotoBottom) {
        const double frame = 0.5;
        if (u < kPhotoLeft + frame || u >= kPhotoRight - frame || v < kPhotoTop + frame
            || v >= kPhotoBottom - frame) {
            std::memcpy(rgb, kInk, 3);
            return;
        }
        photoColor((u - kPhotoLeft) / (kPhotoRight - kPhotoLeft),
                   (v - kPhotoTop) / (kPhotoBottom - kPhotoTop), rgb);
        return;
    }
    // Colour patches and a gray ramp.
    if (v >= 244.0 && v < 256.0 && u >= 20.0 && u < 190.0) {
        static const uint8_t patches[8][3] = {{220, 30, 40},  {40, 170, 60},  {30, 60, 200},
                                              {20, 180, 220}, {210, 40, 160}, {250, 220, 30},
                                              {20, 20, 20},   {128, 128, 128}};
        // Eight slots of 21.25 mm span 170 mm, each coloured on its first 85% with paper after.
        // For u = 62 the slot is 1.98, so index 1 with fraction 0.98, which gives paper.
        const double slot = (u - 20.0) / 21.25;
        const int index = int(slot);
        if (index < 8 && slot - index < 0.85)
            std::memcpy(rgb, patches[index], 3);
        return;
    }
    if (v >= 259.0 && v < 265.0 && u >= 20.0 && u < 190.0) {
        // Black to white from left to right: u = 105 gives 127.
        const uint8_t level = uint8_t(std::clamp((u - 20.0) / 170.0 * 255.0, 0.0, 255.0));
        rgb[0] = rgb[1] = rgb[2] = level;
        return;
    }
    // Text is tested last, so it never draws over the photo, the patches or the ramp.
    if (textInk(u, v))
        std::memcpy(rgb, kInk, 3);
}

void PageRenderer::renderRow(int row, uint8_t* out) const
{
    // Millimetres per pixel; pixel centres are sampled, hence the + 0.5.
    const double step = 25.4 / area_.resolution;
    const double y = area_.yStart + (row + 0.5) * step;
    // The sheet turns about its own centre on the bed, at (108, 151.5) mm.
    const double centreX = kSheetLeft + kSheetWidth / 2;
    const double centreY = kSheetTop + kSheetHeight / 2;
    for (int column = 0; column < width_; ++column, out += 3) {
        const double x = area_.xStart + (column + 0.5) * step;
        // Bed point to sheet point: undo the sheet's turn about its centre.
        const double dx = x - centreX;
        const double dy = y - centreY;
        // Inverse rotation, then a shift so u and v start at the sheet's top-left corner; with
        // zero skew u is x - 3 and v is y - 3.
        const double u = cosA_ * dx + sinA_ * dy + kSheetWidth / 2;
        const double v = -sinA_ * dx + cosA_ * dy + kSheetHeight / 2;
        uint8_t rgb[3];
        if (u < 0 || v < 0 || u >= kSheetWidth || v >= kSheetHeight)
            std::memcpy(rgb, kBed, 3);
        else
            documentColor(u, v, rgb);
        // A little sensor noise.
        const int noise =
            int(mix(uint64_t(pageNumber_) << 48 ^ uint64_t(row) << 24 ^ uint32_t(column)) % 5) - 2;
        // Noise is -2 to +2, fixed per page, row and column, so repeated renders match; clamping
        // stops wrap-around at 0 and 255.
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t(std::clamp(int(rgb[c]) + noise, 0, 255));
        // Every mode writes three bytes per pixel; gray repeats luma and binary thresholds luma at
        // 128.
        switch (mode_) {
        case ColorMode::Color:
            std::memcpy(out, rgb, 3);
            break;
        case ColorMode::Gray:
            out[0] = out[1] = out[2] = luma(rgb);
            break;
        case ColorMode::Binary:
            out[0] = out[1] = out[2] = luma(rgb) < 128 ? 0 : 255;
            break;
        }
    }
}

} // namespace standin
