// Fuzz target: a raw page file and the page size it comes with, as the page
// list reads them. Input: width and height as little-endian 16-bit signed
// numbers (kept below 512 pixels a side, sign included), the colour format
// in the next byte, then the file's content.
#include "imageprcess/Libimageprocess.h"

#include <QCoreApplication>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

std::string g_dir;

void removeScratch()
{
    ::rmdir(g_dir.c_str());
}

// A scratch folder for the page file and the pages' own files.
const std::string& scratch()
{
    if (g_dir.empty()) {
        std::string pattern = "/tmp/raw-page-fuzz.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            std::abort();
        g_dir = buf.data();
        std::atexit(removeScratch);
    }
    return g_dir;
}

int side(const uint8_t* bytes)
{
    return int16_t(uint16_t(bytes[0] | bytes[1] << 8)) % 512;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "raw_page_fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool quiet = (qInstallMessageHandler(dropMessage), true);
    (void)quiet;
    if (size < 5)
        return 0;
    const int width = side(data);
    const int height = side(data + 2);
    const auto colour = static_cast<vemo::vemo_color_format>(data[4] % 3);

    const std::string file = scratch() + "/vemoscane_0.rgb";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        std::abort();
    if (size > 5 && std::fwrite(data + 5, 1, size - 5, out) != size - 5)
        std::abort();
    if (std::fclose(out) != 0)
        std::abort();

    vemo::OcrPaths paths;
    paths.tmpDir = scratch();
    vemo::Libimageprocess list(paths);
    list.setColorFormat(colour);
    list.appendRGBDataImage(file, width, height);

    if (::access(file.c_str(), F_OK) == 0)
        __builtin_trap(); // the page file is gone once read
    const bool page = width > 0 && height > 0;
    if (list.getImageCount() != (page ? 1 : 0))
        __builtin_trap();
    if (page && list.getImageSize(0) != QSize(width, height))
        __builtin_trap();
    return 0;
}
