/*
 * Builds synthetic pages for the image tests. These are blank RGB32 pages tagged with a dpi,
 * clipped rectangle fills, text and solid-photo pages turned about their centre, and an
 * exact-colour pixel counter.
 */
#include "test_pages.h"

#include <QFont>
#include <QPainter>

namespace testpages {

QImage blank(int w, int h, int dpi, QRgb fill)
{
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(fill);
    // Converts dots per inch to dots per metre, at 39.37 inches per metre: 100 dpi gives 3937.
    int dpm = static_cast<int>(dpi * 39.37);
    page.setDotsPerMeterX(dpm);
    page.setDotsPerMeterY(dpm);
    return page;
}

void fill(QImage& page, const QRect& r, QRgb color)
{
    // Clipping to the page keeps an out-of-range rectangle from writing past the scan lines.
    // Writes go straight in as QRgb values, which assumes 32-bit pixels.
    QRect c = r.intersected(page.rect());
    for (int y = c.top(); y <= c.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = c.left(); x <= c.right(); ++x)
            line[x] = color;
    }
}

QImage textPage(int w, int h, int dpi, double angleDegrees)
{
    QImage page = blank(w, h, dpi);
    QPainter p(&page);
    // With antialiasing off the glyphs are pure black on white, so gray thresholds see crisp
    // strokes.
    p.setRenderHint(QPainter::TextAntialiasing, false);
    // Turning about the page centre keeps the tilted text block centred on the page.
    p.translate(w / 2.0, h / 2.0);
    p.rotate(angleDegrees);
    p.translate(-w / 2.0, -h / 2.0);
    QFont font("DejaVu Sans");
    font.setPixelSize(h / 45);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    const char* words = "MAKE HAVE WORK WHEN MOVE HOME BOOK READ BEAM WAVE MEMO BANK";
    // Sixteen line steps per page height, with lines drawn only between the top and bottom tenths.
    const int lineStep = h / 16;
    for (int y = h / 10; y < h - h / 10; y += lineStep)
        p.drawText(QRect(w / 10, y, w - w / 5, lineStep), Qt::AlignLeft | Qt::AlignVCenter, words);
    p.end();
    return page;
}

QImage picturePage(int w, int h, int dpi, double angleDegrees)
{
    QImage page = blank(w, h, dpi);
    QPainter p(&page);
    p.translate(w / 2.0, h / 2.0);
    p.rotate(angleDegrees);
    p.translate(-w / 2.0, -h / 2.0);
    QRect photo(w / 6, h / 6, w * 2 / 3, h * 2 / 3);
    p.fillRect(photo, QColor(40, 50, 60));
    p.end();
    return page;
}

int countPixels(const QImage& page, QRgb color)
{
    int n = 0;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            n += line[x] == color;
    }
    return n;
}

} // namespace testpages
