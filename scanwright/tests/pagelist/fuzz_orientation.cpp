// Fuzz target: the OCR program's orientation output as the page list reads it.
#include "imageprcess/OcrProgram.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(dropMessage), true);
    (void)quiet;
    if (size == 0)
        return 0;
    // An exact-size copy, so a read past the end is caught.
    std::vector<char> bytes(data, data + size);
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
    if (!stream)
        __builtin_trap();
    const int angle = vemo::readOrientationAngle(stream);
    std::fclose(stream);
    if (angle <= -360 || angle >= 360)
        __builtin_trap();
    return 0;
}
