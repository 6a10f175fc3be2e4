// What a network scanner sends: the port-2080 unit stream read to its end,
// unit by unit, through a stream buffer, and through the buffer's views with
// the blocks it reports whole ahead (all three must agree), and the HTTP
// replies of the scan start and the capabilities.
#include "tcpcommanddef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Road { Direct, Buffer, Views };

// The units of the stream: result, status, length and data of each.
std::string readUnits(const uint8_t* data, size_t size, Road road)
{
    std::string units;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return units;
    int room = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(pair[0], data + sent, size - sent, 0);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    close(pair[0]);

    VemoSocket socket;
    socket.tcpFromScanner = pair[1];
    StreamBuffer buffer;
    char* block = nullptr;
    int capacity = 0;
    int result = 0;
    std::vector<iovec> ahead(64);
    size_t aheadCount = 0;
    size_t aheadNext = 0;
    for (int count = 0; result == 0 && count < 100000; ++count) {
        ScanStatus status = SCAN_STATUS_OPERATION_CONTINUOUS;
        int length = 0;
        const char* view = nullptr;
        if (road == Road::Views) {
            if (aheadNext == aheadCount) {
                bool incomplete = false;
                aheadCount = buffer.peekBlocks(ahead.data(), ahead.size(), &incomplete);
                aheadNext = 0;
                if (aheadCount == 0 && incomplete) {
                    buffer.topUp(socket.tcpFromScanner);
                    aheadCount = buffer.peekBlocks(ahead.data(), ahead.size(), &incomplete);
                }
            }
            result = vemo_tcp_ScanRecordView(&socket, &status, buffer, &view, &length);
            // A block reported ahead is the next unit, in place.
            if (aheadNext < aheadCount &&
                (result != 0 || status != SCAN_STATUS_OPERATION_CONTINUOUS ||
                 view != ahead[aheadNext].iov_base || static_cast<size_t>(length) != ahead[aheadNext].iov_len))
                __builtin_trap();
            if (aheadNext < aheadCount)
                ++aheadNext;
        } else {
            result = vemo_tcp_ScanRecord(&socket, &status, &block, &capacity, &length,
                                         road == Road::Buffer ? &buffer : nullptr);
            view = block;
            if (result == 0 && (length < 0 || length > capacity))
                __builtin_trap();
        }
        units += std::to_string(result) + " " + std::to_string(status) + " " + std::to_string(length) + "\n";
        if (result == 0 && status == SCAN_STATUS_OPERATION_CONTINUOUS)
            units.append(view, static_cast<size_t>(length));
    }
    if (socket.tcpFromScanner >= 0)
        close(socket.tcpFromScanner);
    std::free(block);
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 100000)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    vemo_http_ScanStartResult(text.c_str());
    ScannerCapabilities capabilities;
    vemo_ParseScanCapabilities(&capabilities, text.c_str());
    const std::string direct = readUnits(data, size, Road::Direct);
    if (readUnits(data, size, Road::Buffer) != direct || readUnits(data, size, Road::Views) != direct)
        __builtin_trap();
    return 0;
}
