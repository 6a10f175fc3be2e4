// The network settings reply reader on arbitrary printer replies.
#include "NetSettingsFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The tool reads at most 1024 bytes; the copy lets the sanitizer see any
    // read past the reply.
    const size_t n = size > c_iNetReplySize ? c_iNetReplySize : size;
    std::vector<unsigned char> reply(data, data + n);
    stIPInfo info;
    ParseRecvData(reply.data(), static_cast<int>(n), &info);
    unsigned char work[c_iNetReplySize];
    int workLength = 0;
    FormatRecvData(reply.data(), static_cast<int>(n), work, &workLength);
    return 0;
}
