// Pixel-level analysis of scanned document pages: Otsu threshold,
// binarisation, border band, content rectangle, background recolouring,
// block despeckle and an 8-bit gray copy.
//
// Every image is 32 bits per pixel (RGB32 or ARGB32), read as words: blue in
// the low byte, then green, red, alpha. The heavy work runs on a packed 8-bit
// luminance plane (LumaPlane) so that a page is read once per step and no
// full 32-bit working copy is needed.
#pragma once

#include "imageprcess/PageMemory.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ImageHelper {

// Point set of a detected shape; the content detection takes it for form only.
struct ImagePoints {
    std::vector<QPoint> points;
};

// Luminance of a pixel: 0.71516 G + 0.212671 R + 0.072169 B in double
// precision, in that order, truncated toward zero.
int Luma(QRgb pixel);
// Luminance of opaque white.
int WhiteLuma();

// Horizontal resolution of the image in dots per inch.
int ImageDpi(const QImage& image);
// Gives `to` the resolution of `from` (dots per metre = int(dpi * 39.37)).
void CopyResolution(const QImage& from, QImage& to);

// Width in pixels of a border band `width` tenths of a millimetre wide.
int BorderBandPixels(int dpi, int width);

// Otsu threshold of a luminance histogram over `count` pixels; `mean`
// receives the mean luminance.
unsigned char OtsuFromHistogram(const uint32_t* histogram, float count, unsigned char& mean);

// Packed 8-bit luminance of a 32-bit image with its histogram.
struct LumaPlane {
    int width = 0;
    int height = 0;
    int dpi = 0;
    PageBytes pixels; // rows of exactly `width` bytes
    std::array<uint32_t, 256> histogram{};

    bool isNull() const { return width <= 0 || height <= 0; }
    const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
    uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }

    static LumaPlane FromImage(const QImage& image);
};

// Result of the content detection.
struct ContentRect {
    QRect rect;
    bool found = false; // at least one content cell stayed set
};

// Content rectangle of the page whose luminance is `plane`, with a white border
// band of max(3 mm, extraBand pixels) laid over it; the same as
// Image_DetectMaxRect on a page that carries that band.
ContentRect DetectContent(const LumaPlane& plane, bool resetBackground, int extraBand = 0);

// Decision of the background recolouring of one page.
struct BackgroundClass {
    int level = 0;             // binarisation level
    bool darkBackground = false; // background is what binarises to black
    int band = 1;              // white border band in pixels
    bool isBackground(int luma) const { return darkBackground ? luma < level : luma >= level; }
};
BackgroundClass ClassifyBackground(const LumaPlane& plane, int borderMm);

// Image_ResetBackcolor on a page whose luminance plane is already known;
// the plane then describes the recoloured page, histogram included.
void ResetBackcolorWithPlane(QImage* image, LumaPlane& plane, QRgb color, int borderMm);

// Turns `plane` into the gray copy of the page after a white background
// recolouring with a borderMm band (what the deskew measures).
void WhitenBackgroundPlane(LumaPlane& plane, int borderMm);

// Block despeckle of `image` (whose luminance is `plane`), sparing `keep`.
void DespeckleWithPlane(QImage* image, const LumaPlane& plane, int size, const QRect* keep);

// Holder of one working image: a view of the caller's image or an owning
// deep copy with the source's resolution.
class CUIImage {
public:
    // A view of `image` (copy false) or an owning deep copy (copy true).
    // A null source gives a holder without an image.
    explicit CUIImage(QImage* image, bool copy = false);
    virtual ~CUIImage();
    CUIImage(const CUIImage&) = delete;
    CUIImage& operator=(const CUIImage&) = delete;

    QImage* Image() const { return image; }
    bool Owns() const { return owns.load(std::memory_order_acquire); }

    bool Destory();

    unsigned char OTSU_threshold(unsigned char& mean);
    unsigned char OTSU_threshold_ex(unsigned char& mean, QRect* rect);
    bool Gray2Value(unsigned char value);
    QImage* To8bppGrayImage();
    bool ResetBackcolor(QRgb color);
    QRect DetectMaxRect(int unused1 = 0, int unused2 = 0);
    int DetectRects(std::vector<QRect>& rects, int unused = 0, ImagePoints* points = nullptr);
    bool ImageMedianBlurEx(int size, QRect* keep);
    bool DocumentMedianBlurEx(int size, QRect* keep);

private:
    QImage* image = nullptr;
    std::atomic<bool> owns{true};
};

bool Image_Fillborder(QImage* image, int width, QRgb color);
// Content rectangle of a page; contentFound (optional) tells whether any
// content cell was found.
QRect Image_DetectMaxRect(QImage* image, bool resetBackground, bool* contentFound = nullptr);
void Image_ResetBackcolor(QImage* image, QRgb color, int borderMm);

} // namespace ImageHelper
