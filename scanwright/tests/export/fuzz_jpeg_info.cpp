// Fuzz target: the JPEG header reader on arbitrary bytes.
#include "ofd/ofd_jpeg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so a read past the end is caught.
    std::vector<unsigned char> bytes(data, data + size);
    unsigned int width = 0, height = 0;
    int components = 0;
    double xdpi = 0, ydpi = 0;
    if (ofd::get_jpeg_info(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &width, &height,
                           &components, &xdpi, &ydpi)) {
        if (!(xdpi > 0) || !(ydpi > 0))
            __builtin_trap();
    }
    return 0;
}
