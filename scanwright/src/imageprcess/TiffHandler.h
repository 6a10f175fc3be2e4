// Writes QImage pages into a multi-page TIFF file through libtiff.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdarg>
#include <tiffio.h>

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

private:
    bool writePage(QImage& image, TIFF* tif);
};

// libtiff's error handler: "tifferr-<module>: <message>" to standard output
// and the debug log.
void TIFFErrorProc(const char* module, const char* format, va_list args);
