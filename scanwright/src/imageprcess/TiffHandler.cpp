#include "imageprcess/TiffHandler.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

const QRgb kOpaqueBlack = 0xFF000000u;
const QRgb kOpaqueWhite = 0xFFFFFFFFu;

// A 256-entry gray ramp, black to white when entry 0 is opaque black,
// white to black otherwise.
bool checkGrayscale(const QVector<QRgb>& table)
{
    if (table.size() != 256)
        return false;
    const bool rising = table[0] == kOpaqueBlack;
    for (int i = 0; i < 256; ++i) {
        const int g = rising ? i : 255 - i;
        if (table[i] != qRgba(g, g, g, 255))
            return false;
    }
    return true;
}

// Rows per chunk so that one chunk holds at most `pixelsPerChunk` pixels.
int chunkRows(const QImage& image, qint64 pixelsPerChunk)
{
    const qint64 pixels = qint64(image.width()) * image.height();
    const qint64 chunks = pixels / pixelsPerChunk + 1;
    return std::max<int>(int(image.height() / chunks), 1);
}

uint16_t photometricByFirstEntry(const QImage& image)
{
    const QVector<QRgb> table = image.colorTable();
    return (!table.isEmpty() && table[0] == kOpaqueWhite) ? PHOTOMETRIC_MINISWHITE
                                                          : PHOTOMETRIC_MINISBLACK;
}

// Qt's 32-bit words as the bytes red, green, blue, alpha; `alpha` is ORed
// into each word (0xFF000000 makes an RGB32 row opaque, as Qt's own
// conversion to ARGB32 does).
void copyAsRgba(const unsigned char* src, unsigned char* dst, int count, uint32_t alpha)
{
    for (int i = 0; i < count; ++i) {
        uint32_t w;
        std::memcpy(&w, src + 4 * size_t(i), 4);
        w |= alpha;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        w = (w << 8) | (w >> 24);
#else
        w = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
#endif
        std::memcpy(dst + 4 * size_t(i), &w, 4);
    }
}

// Writes the rows of `src` from `srcRow` on as file rows from `fileRow` on,
// each first put into `line` in the file's layout: 32-bit rows as red,
// green, blue, alpha; other rows as they are, `lineBytes` bytes of each.
bool writeRows(TIFF* tif, const QImage& src, int srcRow, int rows, int fileRow,
               size_t lineBytes, std::vector<unsigned char>& line)
{
    const bool rgba = src.format() == QImage::Format_RGB32 || src.format() == QImage::Format_ARGB32;
    const uint32_t alpha = src.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    for (int y = 0; y < rows; ++y) {
        if (rgba)
            copyAsRgba(src.constScanLine(srcRow + y), line.data(), src.width(), alpha);
        else
            std::memcpy(line.data(), src.constScanLine(srcRow + y), lineBytes);
        if (TIFFWriteScanline(tif, line.data(), uint32_t(fileRow + y), 0) != 1)
            return false;
    }
    return true;
}

// Rows of `image` without a copy of their pixels (valid while `image` is).
QImage rowsOf(const QImage& image, int row, int rows)
{
    QImage view(image.constScanLine(row), image.width(), rows, image.bytesPerLine(), image.format());
    view.setColorTable(image.colorTable());
    return view;
}

enum class PageKind { Mono, Gray8, Gray8Qt5, Palette8, Rgb };

PageKind pageKind(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return PageKind::Mono;
    case QImage::Format_Indexed8:
        return checkGrayscale(image.colorTable()) ? PageKind::Gray8 : PageKind::Palette8;
    case QImage::Format_Grayscale8:
        return PageKind::Gray8Qt5;
    default:
        return PageKind::Rgb;
    }
}

} // namespace

void TIFFErrorProc(const char* module, const char* format, va_list args)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    std::printf("tifferr-%s: %s", module ? module : "", message);
    std::fflush(stdout);
    qDebug("tifferr-%s: %s", module ? module : "", message);
}

TiffHandler::TiffHandler() : compression(0) {}

void TiffHandler::convert32BitOrder(void* line, int count)
{
    auto* p = static_cast<unsigned char*>(line);
    for (int i = 0; i < count; ++i, p += 4)
        std::swap(p[0], p[2]);
}

void TiffHandler::convert32BitOrderBigEndian(void* line, int count)
{
    auto* p = static_cast<unsigned char*>(line);
    for (int i = 0; i < count; ++i, p += 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        w = (w << 8) | (w >> 24);
        std::memcpy(p, &w, 4);
    }
}

TIFF* TiffHandler::openForWrite(const QString& path)
{
    return TIFFOpen(QFile::encodeName(path).constData(), "w");
}

bool TiffHandler::appendImageToTiff(QImage& image, TIFF* tif, bool first)
{
    if (!tif)
        return false;
    if (first)
        TIFFSetErrorHandler(TIFFErrorProc);
    if (image.isNull())
        return false;
    if (!first) {
        TIFFFlush(tif);
        TIFFCreateDirectory(tif);
    }
    return writePage(image, tif);
}

bool TiffHandler::saveImageToTiff(QList<QImage> images, QString path)
{
    TIFF* tif = openForWrite(path);
    TIFFSetErrorHandler(TIFFErrorProc);
    if (!tif)
        return false;
    for (int i = 0; i < images.size(); ++i) {
        QImage& image = images[i];
        if (image.isNull())
            continue;
        if (i > 0) {
            TIFFFlush(tif);
            TIFFCreateDirectory(tif);
        }
        if (!writePage(image, tif)) {
            TIFFClose(tif);
            return false;
        }
    }
    TIFFClose(tif);
    return true;
}

bool TiffHandler::writePage(QImage& image, TIFF* tif)
{
    const int width = image.width();
    const int height = image.height();
    if (!TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width))
        || !TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height))
        || !TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)))
        return false;

    const int dpmX = image.dotsPerMeterX();
    const int dpmY = image.dotsPerMeterY();
    bool ok;
    if (dpmX % 100 == 0 && dpmY % 100 == 0) {
        ok = TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_CENTIMETER))
             && TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(float(dpmX / 100.0)))
             && TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(float(dpmY / 100.0)));
    } else {
        ok = TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH))
             && TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(float(image.logicalDpiX())))
             && TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(float(image.logicalDpiY())));
    }
    if (!ok)
        return false;

    const bool compress = compression != 0;
    const PageKind kind = pageKind(image);
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t codec = COMPRESSION_NONE;
    uint16_t bits = 8;
    switch (kind) {
    case PageKind::Mono:
        photometric = photometricByFirstEntry(image);
        codec = compress ? COMPRESSION_CCITTRLE : COMPRESSION_NONE;
        bits = 1;
        break;
    case PageKind::Gray8:
        photometric = photometricByFirstEntry(image);
        codec = compress ? COMPRESSION_PACKBITS : COMPRESSION_NONE;
        break;
    case PageKind::Gray8Qt5:
        photometric = PHOTOMETRIC_MINISBLACK;
        codec = compress ? COMPRESSION_PACKBITS : COMPRESSION_NONE;
        break;
    case PageKind::Palette8:
        photometric = PHOTOMETRIC_PALETTE;
        codec = compress ? COMPRESSION_PACKBITS : COMPRESSION_NONE;
        break;
    case PageKind::Rgb:
        photometric = PHOTOMETRIC_RGB;
        codec = compress ? COMPRESSION_LZW : COMPRESSION_NONE;
        break;
    }
    if (!TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric)
        || !TIFFSetField(tif, TIFFTAG_COMPRESSION, codec))
        return false;
    if (kind == PageKind::Rgb) {
        // The fourth sample is Qt's (unpremultiplied) alpha.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4))
            || !TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra))
            return false;
    }
    if (!TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits))
        return false;

    if (kind == PageKind::Palette8) {
        const QVector<QRgb> table = image.colorTable();
        try {
            std::vector<uint16_t> red(256, 0), green(256, 0), blue(256, 0);
            for (int i = 0; i < std::min(256, table.size()); ++i) {
                red[i] = uint16_t(qRed(table[i]) * 257);
                green[i] = uint16_t(qGreen(table[i]) * 257);
                blue[i] = uint16_t(qBlue(table[i]) * 257);
            }
            if (!TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data()))
                return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    const bool rgb = kind == PageKind::Rgb;
    const int rowsPerChunk = chunkRows(image, rgb ? 4194304 : 16777216);
    const size_t lineBytes = rgb ? size_t(width) * 4 : (size_t(width) * bits + 7) / 8;
    std::vector<unsigned char> line;
    try {
        line.resize(std::max<size_t>(lineBytes, 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Rows already in the file's layout (or, for 32-bit rows, one
    // conversion away) are written straight from the page; others are
    // converted a chunk at a time.
    const QImage::Format fileFormat = rgb ? QImage::Format_ARGB32
                                    : kind == PageKind::Mono ? QImage::Format_Mono
                                                             : image.format();
    const bool direct = image.format() == fileFormat || image.format() == QImage::Format_RGB32;
    for (int row = 0; row < height; row += rowsPerChunk) {
        const int rows = std::min(rowsPerChunk, height - row);
        bool written;
        if (direct) {
            written = writeRows(tif, image, row, rows, row, lineBytes, line);
        } else {
            const QImage chunk = rowsOf(image, row, rows).convertToFormat(fileFormat);
            if (chunk.isNull())
                return false;
            written = writeRows(tif, chunk, 0, rows, row, lineBytes, line);
        }
        if (!written)
            return false;
    }
    return true;
}
