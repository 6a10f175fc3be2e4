/*
 * Writes QImages as pages of a TIFF file through libtiff. tagsOf picks each page's layout from its
 * Qt format (1-bit bilevel, 8-bit gray or palette, otherwise RGBA), with a codec only when
 * compression is nonzero; writeTags sets those fields and writePixels streams the rows as
 * scanlines, converting in chunks where needed. Pages after the first are begun by flushing and
 * creating a new directory. encodePage instead encodes a page into memory and records its strips,
 * so appendEncodedPage can later write the same tags and copy those strips into a file unchanged.
 */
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
    // A rising table must hold gray i at entry i; any other first entry demands the falling ramp,
    // gray 255 - i at entry i, so a table starting white passes only if it falls all the way.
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
    // One chunk more than the whole multiples, at least one row each: 5000 × 7000 pixels with
    // 4194304 per chunk gives 35000000 / 4194304 = 8, plus 1 is 9 chunks of 777 rows.
    const qint64 pixels = qint64(image.width()) * image.height();
    const qint64 chunks = pixels / pixelsPerChunk + 1;
    return std::max<int>(int(image.height() / chunks), 1);
}

uint16_t photometricByFirstEntry(const QImage& image)
{
    const QVector<QRgb> table = image.colorTable();
    // Min-is-white only when entry 0 is opaque white; an empty table counts as min-is-black.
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
        // Swaps the red and blue bytes of Qt's 0xAARRGGBB word so its little-endian bytes read R,
        // G, B, A: 0xFF112233 becomes 0xFF332211, stored as 11 22 33 FF. The big-endian branch
        // rotates left by 8 for the same byte order.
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
    // ARGB32 keeps its own alpha; only RGB32 words are forced opaque.
    const uint32_t alpha = src.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    for (int y = 0; y < rows; ++y) {
        if (rgba)
            copyAsRgba(src.constScanLine(srcRow + y), line.data(), src.width(), alpha);
        else
            std::memcpy(line.data(), src.constScanLine(srcRow + y), lineBytes);
        // Any result other than 1 from libtiff fails the whole page.
        if (TIFFWriteScanline(tif, line.data(), uint32_t(fileRow + y), 0) != 1)
            return false;
    }
    return true;
}

// Rows of `image` without a copy of their pixels (valid while `image` is).
QImage rowsOf(const QImage& image, int row, int rows)
{
    // A view sharing image's buffer; the color table is copied so indexed rows still convert
    // correctly.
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
        // Indexed8 counts as gray only for an exact ramp; any other table is written as a palette.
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
    // Messages longer than the buffer are truncated; each goes to stdout, flushed at once, and to
    // Qt's debug output.
    std::vsnprintf(message, sizeof message, format, args);
    std::printf("tifferr-%s: %s", module ? module : "", message);
    std::fflush(stdout);
    qDebug("tifferr-%s: %s", module ? module : "", message);
}

// Compression 0 writes every kind of page uncompressed.
TiffHandler::TiffHandler() : compression(0) {}

void TiffHandler::convert32BitOrder(void* line, int count)
{
    auto* p = static_cast<unsigned char*>(line);
    // Swaps bytes 0 and 2 of each 4-byte pixel, for instance B, G, R, A into R, G, B, A.
    for (int i = 0; i < count; ++i, p += 4)
        std::swap(p[0], p[2]);
}

void TiffHandler::convert32BitOrderBigEndian(void* line, int count)
{
    auto* p = static_cast<unsigned char*>(line);
    for (int i = 0; i < count; ++i, p += 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        // Rotates each host-order word left by 8 bits, as copyAsRgba does on big-endian hosts.
        w = (w << 8) | (w >> 24);
        std::memcpy(p, &w, 4);
    }
}

TIFF* TiffHandler::openForWrite(const QString& path)
{
    // QFile::encodeName gives the path in the local file-system encoding; mode w creates or
    // truncates the file.
    return TIFFOpen(QFile::encodeName(path).constData(), "w");
}

bool TiffHandler::appendImageToTiff(QImage& image, TIFF* tif, bool first)
{
    if (!tif)
        return false;
    // The error handler is installed with the first page; later pages rely on it.
    if (first)
        TIFFSetErrorHandler(TIFFErrorProc);
    if (image.isNull())
        return false;
    // Ends the current directory and starts the next, so the image becomes a further page; a null
    // image has already returned, adding no directory.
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
        // Null images are skipped without creating a directory.
        if (image.isNull())
            continue;
        if (i > 0) {
            TIFFFlush(tif);
            TIFFCreateDirectory(tif);
        }
        // On a failed page the file is closed before false is returned.
        if (!writePage(image, tif)) {
            TIFFClose(tif);
            return false;
        }
    }
    TIFFClose(tif);
    return true;
}

bool TiffHandler::tagsOf(const QImage& image, PageTags& tags) const
{
    tags.width = uint32_t(image.width());
    tags.height = uint32_t(image.height());
    const int dpmX = image.dotsPerMeterX();
    const int dpmY = image.dotsPerMeterY();
    // Whole dots per centimetre are written in centimetres: 11800 dots per metre gives 118; 11811
    // is not a multiple of 100 and falls back to the logical DPI in inches.
    if (dpmX % 100 == 0 && dpmY % 100 == 0) {
        tags.resolutionUnit = RESUNIT_CENTIMETER;
        tags.xResolution = float(dpmX / 100.0);
        tags.yResolution = float(dpmY / 100.0);
    } else {
        tags.resolutionUnit = RESUNIT_INCH;
        tags.xResolution = float(image.logicalDpiX());
        tags.yResolution = float(image.logicalDpiY());
    }

    const bool compress = compression != 0;
    tags.bitsPerSample = 8;
    tags.alpha = false;
    switch (pageKind(image)) {
    case PageKind::Mono:
        tags.photometric = photometricByFirstEntry(image);
        // When compressing, 1-bit pages use CCITT RLE, 8-bit gray and palette pages PackBits, RGBA
        // pages LZW.
        tags.codec = compress ? COMPRESSION_CCITTRLE : COMPRESSION_NONE;
        tags.bitsPerSample = 1;
        break;
    case PageKind::Gray8:
        tags.photometric = photometricByFirstEntry(image);
        tags.codec = compress ? COMPRESSION_PACKBITS : COMPRESSION_NONE;
        break;
    case PageKind::Gray8Qt5:
        tags.photometric = PHOTOMETRIC_MINISBLACK;
        tags.codec = compress ? COMPRESSION_PACKBITS : COMPRESSION_NONE;
        break;
    case PageKind::Palette8: {
        tags.photometric = PHOTOMETRIC_PALETTE;
        tags.codec = compress ? COMPRESSION_PACKBITS : COMPRESSION_NONE;
        const QVector<QRgb> table = image.colorTable();
        try {
            // Allocation failure of the three 256-entry maps fails the page instead of throwing.
            tags.red.assign(256, 0);
            tags.green.assign(256, 0);
            tags.blue.assign(256, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Qt's 8-bit components scale by 257 to the 16-bit colormap, 255 becoming 65535; entries
        // beyond the Qt table stay 0.
        for (int i = 0; i < std::min(256, table.size()); ++i) {
            tags.red[i] = uint16_t(qRed(table[i]) * 257);
            tags.green[i] = uint16_t(qGreen(table[i]) * 257);
            tags.blue[i] = uint16_t(qBlue(table[i]) * 257);
        }
        break;
    }
    case PageKind::Rgb:
        tags.photometric = PHOTOMETRIC_RGB;
        tags.codec = compress ? COMPRESSION_LZW : COMPRESSION_NONE;
        tags.alpha = true;
        break;
    }
    return true;
}

namespace {

// The rows of `image` as the file's scanlines, in the layout `tags` give.
bool writePixels(const QImage& image, const TiffHandler::PageTags& tags, TIFF* tif)
{
    const int width = image.width();
    const int height = image.height();
    const bool rgb = tags.alpha;
    const bool mono = tags.bitsPerSample == 1;
    // RGBA chunks hold at most 4194304 pixels, others 16777216, bounding the memory of one
    // converted chunk.
    const int rowsPerChunk = chunkRows(image, rgb ? 4194304 : 16777216);
    // Bytes per file row: 4 per pixel for RGBA, otherwise bits rounded up to bytes, so a
    // 2550-pixel mono row takes 319 bytes and an 8-bit row 2550.
    const size_t lineBytes = rgb ? size_t(width) * 4 : (size_t(width) * tags.bitsPerSample + 7) / 8;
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
                                    : mono ? QImage::Format_Mono
                                           : image.format();
    // Indexed8 and Grayscale8 pages match already, as fileFormat is their own format, and RGB32 is
    // converted line by line in writeRows; MonoLSB, RGB888 or premultiplied pages go through chunk
    // conversion.
    const bool direct = image.format() == fileFormat || image.format() == QImage::Format_RGB32;
    for (int row = 0; row < height; row += rowsPerChunk) {
        const int rows = std::min(rowsPerChunk, height - row);
        bool written;
        if (direct) {
            written = writeRows(tif, image, row, rows, row, lineBytes, line);
        } else {
            // The chunk is a converted copy of rows [row, row + rows), written as file rows from
            // row on.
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

bool writeTags(const TiffHandler::PageTags& tags, TIFF* tif)
{
    // Every tag is set before the first scanline is written; any rejected field fails the page.
    if (!TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, tags.width)
        || !TIFFSetField(tif, TIFFTAG_IMAGELENGTH, tags.height)
        || !TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG))
        || !TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, tags.resolutionUnit)
        || !TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(tags.xResolution))
        || !TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(tags.yResolution))
        || !TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, tags.photometric)
        || !TIFFSetField(tif, TIFFTAG_COMPRESSION, tags.codec))
        return false;
    if (tags.alpha) {
        // The fourth sample is Qt's (unpremultiplied) alpha.
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        // RGBA pages carry four samples, the fourth declared as unassociated alpha.
        if (!TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4))
            || !TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra))
            return false;
    }
    if (!TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, tags.bitsPerSample))
        return false;
    // Palette pages also need the colormap tagsOf filled.
    if (tags.photometric == PHOTOMETRIC_PALETTE
        && !TIFFSetField(tif, TIFFTAG_COLORMAP, tags.red.data(), tags.green.data(), tags.blue.data()))
        return false;
    return true;
}

// A file in memory behind a libtiff handle.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    uint64_t position = 0;

    static MemoryFile& of(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

    static tmsize_t read(thandle_t handle, void* buffer, tmsize_t size)
    {
        MemoryFile& file = of(handle);
        // Reads stop at the end of the buffer; a read from past it returns 0 bytes.
        if (size < 0 || file.position >= file.bytes.size())
            return 0;
        const size_t n = std::min<uint64_t>(uint64_t(size), file.bytes.size() - file.position);
        std::memcpy(buffer, file.bytes.data() + file.position, n);
        file.position += n;
        return tmsize_t(n);
    }
    static tmsize_t write(thandle_t handle, void* buffer, tmsize_t size)
    {
        MemoryFile& file = of(handle);
        if (size < 0)
            return -1;
        const uint64_t end = file.position + uint64_t(size);
        try {
            // Writing past the end grows the buffer, zero-filling any gap left by an earlier seek;
            // a failed allocation reports -1.
            if (end > file.bytes.size())
                file.bytes.resize(size_t(end));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        std::memcpy(file.bytes.data() + file.position, buffer, size_t(size));
        file.position = end;
        return size;
    }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        MemoryFile& file = of(handle);
        if (whence == SEEK_CUR)
            offset += file.position;
        else if (whence == SEEK_END)
            offset += file.bytes.size();
        // Any offset is accepted, even one past the end, which a later write fills up to.
        file.position = offset;
        return offset;
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return of(handle).bytes.size(); }
    // Returning 0 offers no mapping, so libtiff goes through read instead.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
};

} // namespace

bool TiffHandler::encodePage(const QImage& image, EncodedPage& page) const
{
    // The page is reset first so a failure leaves no stale strips or tags behind.
    page = EncodedPage();
    if (image.isNull() || !tagsOf(image, page.tags))
        return false;
    MemoryFile file;
    // file lives in this call's frame and close does nothing, so its bytes outlive the TIFFClose
    // below.
    TIFF* tif = TIFFClientOpen("memory", "w", &file, MemoryFile::read, MemoryFile::write,
                               MemoryFile::seek, MemoryFile::close, MemoryFile::size,
                               MemoryFile::map, MemoryFile::unmap);
    if (!tif)
        return false;
    bool ok = writeTags(page.tags, tif) && writePixels(image, page.tags, tif)
              && TIFFFlushData(tif) == 1;
    uint64_t* offsets = nullptr;
    uint64_t* sizes = nullptr;
    // The strip offsets and byte counts come back from libtiff as 64-bit arrays, read while tif is
    // still open.
    ok = ok && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) == 1
         && TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes) == 1;
    const uint32_t strips = ok ? TIFFNumberOfStrips(tif) : 0;
    try {
        for (uint32_t s = 0; ok && s < strips; ++s) {
            // Each strip must lie wholly inside the written bytes; comparing the size with the
            // room after the offset avoids overflow.
            ok = offsets[s] <= file.bytes.size() && sizes[s] <= file.bytes.size() - offsets[s];
            page.strips.emplace_back(size_t(offsets[s]), size_t(sizes[s]));
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Closing adds the directory behind the strips; only the strips are kept.
    TIFFClose(tif);
    // The whole buffer is kept, and strips index into it by offset and length.
    page.data = std::move(file.bytes);
    return ok && strips > 0;
}

bool TiffHandler::appendEncodedPage(const EncodedPage& page, TIFF* tif, bool first)
{
    if (!tif || page.strips.empty())
        return false;
    // With first false the caller's current directory is flushed and a new one begun, so the
    // caller must pass true for the file's first page.
    if (!first) {
        TIFFFlush(tif);
        TIFFCreateDirectory(tif);
    }
    // The same tags make libtiff lay out the same strips; a different count means the encoded
    // strips do not fit and the page fails.
    if (!writeTags(page.tags, tif) || TIFFNumberOfStrips(tif) != page.strips.size())
        return false;
    for (uint32_t s = 0; s < page.strips.size(); ++s) {
        const auto& strip = page.strips[s];
        // TIFFWriteRawStrip stores the encoded bytes as they are, without encoding again; libtiff
        // takes a non-const pointer.
        void* bytes = const_cast<unsigned char*>(page.data.data() + strip.first);
        if (TIFFWriteRawStrip(tif, s, bytes, tmsize_t(strip.second)) != tmsize_t(strip.second))
            return false;
    }
    return true;
}

bool TiffHandler::writePage(const QImage& image, TIFF* tif) const
{
    PageTags tags;
    // Stops at the first failing step: tags are worked out, set on tif, then the rows are written.
    return tagsOf(image, tags) && writeTags(tags, tif) && writePixels(image, tags, tif);
}
