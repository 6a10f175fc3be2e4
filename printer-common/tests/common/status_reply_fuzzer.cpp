// Feeds arbitrary bytes to the status reply parser and the state decoder.
#include "UtilPrinterStatus.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UtilPrinterStatus parser;
    if (parser.parseRecvBuf(data, size)) {
        (void)parser.vendor();
        (void)parser.supplySerialNumber();
    }
    stPrinterState state;
    DecodePrinterReply(data, size, state);
    return 0;
}
