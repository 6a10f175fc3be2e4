// Writes QImage pages into a multi-page TIFF file through libtiff.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <tiffio.h>
#include <utility>
#include <vector>

class TiffHandler {
public:
    TiffHandler();

    // 0 writes uncompressed pages; any other value picks the codec that suits
    // the page kind (CCITT RLE for 1-bit, PackBits for 8-bit, LZW for RGB).
    int compression;

    // Writes `image` as the next page of the open file `tif`; `first` is true
    // for the first page of the file. Never closes `tif`.
    bool appendImageToTiff(QImage& image, TIFF* tif, bool first);

    // Writes all non-null images as a new file at `path` and closes it.
    bool saveImageToTiff(QList<QImage> images, QString path);

    // Swaps the first and third byte of each 32-bit word (Qt's ARGB words on a
    // little-endian host become red, green, blue, alpha).
    static void convert32BitOrder(void* line, int count);
    // The same for big-endian hosts: each word rotated left by 8 bits.
    static void convert32BitOrderBigEndian(void* line, int count);

    // Opens `path` for writing with its name in the local 8-bit encoding.
    static TIFF* openForWrite(const QString& path);

    // A page's tags as appendImageToTiff writes them.
    struct PageTags {
        uint32_t width = 0, height = 0;
        uint16_t resolutionUnit = RESUNIT_INCH;
        float xResolution = 0, yResolution = 0;
        uint16_t photometric = PHOTOMETRIC_RGB;
        uint16_t codec = COMPRESSION_NONE;
        uint16_t bitsPerSample = 8;
        bool alpha = false; // RGB with a fourth, alpha sample
        std::vector<uint16_t> red, green, blue; // colour map of palette pages
    };

    // A page encoded in memory by encodePage; appendEncodedPage writes it as
    // the next page of a file, the same bytes appendImageToTiff writes.
    struct EncodedPage {
        PageTags tags;
        std::vector<unsigned char> data;
        std::vector<std::pair<size_t, size_t>> strips; // offset and size in data
    };

    // Encodes `image` with this handler's compression. Touches no file and
    // no shared state, so pages can be encoded on several threads at once.
    bool encodePage(const QImage& image, EncodedPage& page) const;
    // Writes `page` as the next page of the open file `tif`, like
    // appendImageToTiff; it installs no error handler (the caller does,
    // before pages are encoded on other threads). Never closes `tif`.
    bool appendEncodedPage(const EncodedPage& page, TIFF* tif, bool first);

private:
    bool writePage(const QImage& image, TIFF* tif) const;
    bool tagsOf(const QImage& image, PageTags& tags) const;
};

// libtiff's error handler: "tifferr-<module>: <message>" to standard output
// and the debug log.
void TIFFErrorProc(const char* module, const char* format, va_list args);
