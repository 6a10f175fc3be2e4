#include "imageprcess/PageRotation.h"

#include "imageprcess/PageMemory.h"
#include "imageprcess/ParallelRows.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace ImageHelper {

namespace {

// Rows painted between two hand-backs of source rows.
constexpr int kRowsPerStep = 512;

// Hands back the whole memory pages of rows [0, rows) of the source.
void releaseRows(uchar* bits, size_t stride, int rows, size_t* released)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(bits);
    const uintptr_t first = (start + page - 1) / page * page;
    const uintptr_t end = (start + stride * static_cast<size_t>(rows)) / page * page;
    if (end <= first || end - first <= *released)
        return;
    const uintptr_t from = first + *released;
    madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
    *released = end - first;
}

} // namespace

QImage RotateCentred(QImage& source, int degrees, int width, int height, bool consume)
{
    if (source.isNull() || source.format() != QImage::Format_RGB32 || degrees % 90 == 0)
        return QImage();
    if (consume && !source.isDetached())
        consume = false;
    const int ws = source.width();
    const int hs = source.height();
    // The matrix and the size of the whole result, as QImage::transformed
    // works them out.
    const QTransform mat = QImage::trueMatrix(QTransform().rotate(degrees), ws, hs);
    const QRect bounds = mat.map(QPolygonF(QRectF(0, 0, ws, hs))).boundingRect().toAlignedRect();
    const int wd = bounds.width();
    const int hd = bounds.height();
    const int dx = (wd - width) / 2;
    const int dy = (hd - height) / 2;
    if (width <= 0 || height <= 0 || dx < 0 || dy < 0 || dx + width > wd || dy + height > hd)
        return QImage();

    // Only rows dy .. dy + height - 1 of the result are kept, and of them
    // the columns up to the last kept one: the painter's spans then start
    // where they start on the whole image, and so sample the same source
    // pixels; only their ends are cut.
    const int keptWidth = dx + width;
    ReleaseKeptBuffer(); // the peak of a page's memory comes now
    QImage kept = NewPageImage(keptWidth, height, QImage::Format_ARGB32_Premultiplied);
    if (kept.isNull())
        return QImage();
    uchar* rows = kept.bits();
    const int stride = kept.bytesPerLine();
    uchar* sourceBits = const_cast<uchar*>(source.constBits());
    const int sourceStride = source.bytesPerLine();
    const QTransform inverse = mat.inverted();
    size_t released = 0;
    for (int step = 0; step < height; step += kRowsPerStep) {
        const int stepEnd = std::min(height, step + kRowsPerStep);
        ParallelBands(stepEnd - step, keptWidth, [&](int begin, int end) {
            begin += step;
            end += step;
            std::memset(rows + static_cast<size_t>(begin) * stride, 0xFF,
                        static_cast<size_t>(end - begin) * stride);
            // A whole-size image over the kept rows: the painter is clipped
            // to this band, so it touches no row outside the buffer.
            QImage device(rows - static_cast<ptrdiff_t>(dy) * stride, keptWidth, hd, stride,
                          QImage::Format_ARGB32_Premultiplied);
            QImage view(sourceBits, ws, hs, sourceStride, QImage::Format_RGB32);
            QPainter painter(&device);
            painter.setClipRect(QRect(0, dy + begin, keptWidth, end - begin));
            painter.setTransform(mat);
            painter.drawImage(QPoint(0, 0), view);
        });
        if (consume && stepEnd < height) {
            // Source rows above everything the remaining rows map to, with
            // two rows to spare, are not read again.
            const QRectF rest = inverse.mapRect(QRectF(0, dy + stepEnd, keptWidth, height - stepEnd));
            const int needed = static_cast<int>(std::floor(rest.top())) - 2;
            if (needed > 0)
                releaseRows(sourceBits, static_cast<size_t>(sourceStride), std::min(needed, hs), &released);
        }
    }
    const int dpmX = source.dotsPerMeterX();
    const int dpmY = source.dotsPerMeterY();
    if (consume)
        source = QImage();
    // The opaque source paints opaque pixels; what it leaves is the white
    // the uncovered corners get.
    QImage result(rows + static_cast<size_t>(dx) * 4, width, height, stride,
                  QImage::Format_ARGB32_Premultiplied,
                  [](void* owner) { delete static_cast<QImage*>(owner); }, new QImage(kept));
    result.setDotsPerMeterX(dpmX);
    result.setDotsPerMeterY(dpmY);
    return result;
}

} // namespace ImageHelper
