// Reads TIFF files back with libtiff for the export tests.
#pragma once

#include <QImage>

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace exporttest {

// One directory of a TIFF file as libtiff reads it.
struct TiffPage {
    // TIFFGetField does not write these fields when the tag is missing, so an absent tag leaves
    // its field at 0.
    uint32_t width = 0, height = 0;
    uint16_t photometric = 0, compression = 0, bits = 0, samples = 0, resUnit = 0;
    float xres = 0, yres = 0;
    std::vector<uint16_t> colormapRed, colormapGreen, colormapBlue;
    // Holds width × height entries only if every scan line was read.
    std::vector<QRgb> pixels; // row by row, as RGBA
};

// Returns an empty vector if the file cannot be opened. Otherwise it records one TiffPage for each
// directory, stepping through them with TIFFReadDirectory until there are no more.
inline std::vector<TiffPage> readTiff(const std::string& path)
{
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pages;
    do {
        TiffPage p;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &p.compression);
        // The Defaulted reads give TIFF's defaults for bits and samples when the tag is absent.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &p.resUnit);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yres);
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        // Copies 256 entries, which is the colormap length for 8-bit palette pages.
        if (p.photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
            p.colormapRed.assign(r, r + 256);
            p.colormapGreen.assign(g, g + 256);
            p.colormapBlue.assign(b, b + 256);
        }
        std::vector<unsigned char> line(size_t(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < p.height; ++y) {
            // A failed read stops the page early. The shorter pixel vector then fails the
            // comparison in the tests.
            if (TIFFReadScanline(tif, line.data(), y, 0) != 1)
                break;
            for (uint32_t x = 0; x < p.width; ++x) {
                QRgb c = 0;
                if (p.bits == 1) {
                    // Bits are taken most significant first: x = 9 reads byte 1 with mask 0x40.
                    const bool set = line[x / 8] & (0x80 >> (x % 8));
                    const bool white = p.photometric == PHOTOMETRIC_MINISWHITE ? !set : set;
                    c = white ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
                } else if (p.photometric == PHOTOMETRIC_PALETTE) {
                    const unsigned i = line[x];
                    // Scales the 16-bit colormap back to 8 bits: 51400 >> 8 gives 200.
                    c = qRgb(p.colormapRed[i] >> 8, p.colormapGreen[i] >> 8, p.colormapBlue[i] >> 8);
                } else if (p.samples == 1) {
                    int v = line[x];
                    // MINISWHITE stores 0 as white, so the value is flipped back.
                    if (p.photometric == PHOTOMETRIC_MINISWHITE)
                        v = 255 - v;
                    c = qRgb(v, v, v);
                } else {
                    // Samples are read as contiguous; a fourth sample is alpha, and without one
                    // the pixel is opaque.
                    const unsigned char* s = &line[x * p.samples];
                    c = qRgba(s[0], s[1], s[2], p.samples > 3 ? s[3] : 255);
                }
                p.pixels.push_back(c);
            }
        }
        pages.push_back(std::move(p));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// The colours a reader should see for `image`.
inline std::vector<QRgb> expectedPixels(const QImage& image)
{
    // Converting to ARGB32 resolves colour tables and gray formats into RGB. The pixels are pushed
    // row by row, the same order readTiff uses.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<QRgb> pixels;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            pixels.push_back(argb.pixel(x, y));
    return pixels;
}

} // namespace exporttest
