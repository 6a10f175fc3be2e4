// Reads the size, components and density of a JPEG image in memory.
#pragma once

#include <cstddef>

namespace ofd {

// True when a baseline, extended or progressive frame header was found in
// the `length` bytes at `data`; every byte is checked to lie inside the data.
// A missing or zero density counts as 300 dpi.
bool get_jpeg_info(const unsigned char* data, size_t length, unsigned int* width,
                   unsigned int* height, int* components, double* xdpi, double* ydpi);

} // namespace ofd
