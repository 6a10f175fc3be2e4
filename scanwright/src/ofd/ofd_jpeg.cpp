/*
 * Reads a JPEG's density from the JFIF header at fixed offsets, then walks the marker segments
 * until a frame header and takes the height, width and component count from it. Output pointers
 * left null are skipped.
 */
#include "ofd/ofd_jpeg.h"

namespace ofd {

namespace {

const double kDefaultDpi = 300.0;

unsigned int be16(const unsigned char* p)
{
    return (unsigned int)(p[0]) << 8 | p[1];
}

// A density of 0 would make an endless page.
double usableDpi(double dpi)
{
    return dpi > 0 ? dpi : kDefaultDpi;
}

} // namespace

bool get_jpeg_info(const unsigned char* data, size_t length, unsigned int* width,
                   unsigned int* height, int* components, double* xdpi, double* ydpi)
{
    // Room for the JFIF density fields at fixed offsets (bytes 13 to 17).
    if (!data || length < 18)
        return false;

    const unsigned int unit = data[13];
    double dx = kDefaultDpi, dy = kDefaultDpi;
    if (unit == 1) {
        dx = be16(data + 14);
        dy = be16(data + 16);
    } else if (unit == 2) {
        // Unit 2 counts dots per centimetre, so a stored 118 gives 299.72 dpi.
        dx = be16(data + 14) * 2.54;
        dy = be16(data + 16) * 2.54;
    }
    dx = usableDpi(dx);
    dy = usableDpi(dy);

    // The first segment's length is at bytes 4-5; segments follow one another.
    size_t segment = 4 + size_t(be16(data + 4));
    for (;;) {
        if (segment + 1 >= length || data[segment] != 0xFF)
            return false;
        const unsigned char marker = data[segment + 1];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2)
            break;
        if (segment + 3 >= length)
            return false;
        const unsigned int segmentLength = be16(data + segment + 2);
        // A length below 2 would not move past the length field itself, so the walk stops there.
        if (segmentLength < 2)
            return false;
        segment += 2 + segmentLength;
    }

    // The frame header holds the marker, two length bytes and one precision byte, so the height is
    // at +5, the width at +7 and the component count at +9.
    if (segment + 9 >= length)
        return false;
    if (height)
        *height = be16(data + segment + 5);
    if (width)
        *width = be16(data + segment + 7);
    if (components)
        *components = data[segment + 9];
    if (xdpi)
        *xdpi = dx;
    if (ydpi)
        *ydpi = dy;
    return true;
}

} // namespace ofd
