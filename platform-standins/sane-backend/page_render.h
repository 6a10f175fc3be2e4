// Pixels of one simulated page: an A4 document lying on the scanner bed
// (optionally turned a little), seen through the requested scan area.
// Rows are produced one at a time, so no full page is ever held.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

enum class ColorMode { Binary, Gray, Color };

struct ScanArea {
    int xStart = 0; // mm on the bed
    int yStart = 0;
    int xEnd = 0;
    int yEnd = 0;
    int resolution = 300; // dpi
};

class PageRenderer {
public:
    // pageNumber counts from 1; image, when not null, replaces the generated
    // document content.
    PageRenderer(const ScanArea& area, ColorMode mode, int pageNumber, double skewDegrees,
                 const QImage& image);

    int width() const { return width_; }
    int height() const { return height_; }

    // Writes width() RGB triples of the given row.
    void renderRow(int row, uint8_t* out) const;

    // Pixels per line and lines for an area at its resolution.
    static int pixelsFor(int millimetres, int resolution);

private:
    struct TextLine {
        double top;      // mm on the document
        double left;
        double glyphHeight;
        std::string text;
    };

    void layOut();
    void addParagraphs(double top, double bottom, double left, double right, double glyphHeight,
                       double pitch, uint64_t seed);
    void documentColor(double u, double v, uint8_t rgb[3]) const;
    bool textInk(double u, double v) const;
    void photoColor(double fx, double fy, uint8_t rgb[3]) const;

    ScanArea area_;
    ColorMode mode_;
    int pageNumber_;
    double cosA_;
    double sinA_;
    QImage image_;
    int width_;
    int height_;
    std::vector<TextLine> lines_;
};

} // namespace standin
