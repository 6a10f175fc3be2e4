// Synthetic pages for the image-processing tests.
#pragma once

#include <QImage>
#include <QRect>

namespace testpages {

// A page of w x h pixels at the given resolution, filled with one colour.
QImage blank(int w, int h, int dpi, QRgb fill = 0xFFFFFFFF);

// Fills a rectangle of the page.
void fill(QImage& page, const QRect& r, QRgb color);

// Lines of text in a real font, turned clockwise on screen by angleDegrees
// around the page centre.
QImage textPage(int w, int h, int dpi, double angleDegrees);

// A photo-like textured region on a white page, turned clockwise by
// angleDegrees around the page centre.
QImage picturePage(int w, int h, int dpi, double angleDegrees);

// Number of pixels of the given colour.
int countPixels(const QImage& page, QRgb color);

} // namespace testpages
