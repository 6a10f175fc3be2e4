// The network scanner: form posts and capabilities over HTTP (port 80), the
// scan-data stream (port 2080) and XML requests (port 5000).
#pragma once

#include "commDef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/uio.h>

enum TCPScanSource : uint32_t {
    SCAN_SOURCE_ADF = 0,
    SCAN_SOURCE_FLATBED = 7,
};

enum ResultScanPost : uint32_t {
    RESULT_SUCCESS = 0,
    RESULT_BADFIELD = 1,
    RESULT_DEVICEBUSY = 91,
};

enum OSL_CMD_TYPE : uint32_t {
    OSL_CMD_FAMILYTYPE = 0,
    OSL_CMD_GETLIST = 1,
    OSL_CMD_SUMMARY = 2,
};

// Rows of the scan-start form, in the order they are posted.
enum TmpNumPostCmd {
    eScanType = 0,
    eAdvContrast,
    eBackgroundRemoval,
    eCompression,
    eContrast,
    eDarkness,
    eDepth,
    eDocSource,
    eEdgeToEdge,
    eIpAddress,
    eJpegQuality,
    eKeepAlive,
    eName,
    eOrientation,
    eResolution,
    eScanSource,
    eSharpness,
    eStartNow,
    eTcpPort,
    eType,
    eSinglePage,
    eCustomWidth,
    eCustomHeight,
    eOffsetX,
    eOffsetY,
    eNumPostCmd
};

struct LSP_POST_CMD {
    const char* key;
    char value[256];
};

constexpr int kScannerHttpPort = 80;
constexpr int kScannerDataPort = 2080;
constexpr int kScannerOslPort = 5000;
constexpr size_t kReplyBufferSize = 8192;
constexpr size_t kFormBodySize = 2048;
// The address the scan-start form names as ours (IPADDRESS and Host).
constexpr const char* kFormIpAddress = "192.168.100.100";

// Parses `text` as a dotted IPv4 address (four decimal numbers 0-255, no
// leading zeros, nothing else); true and the address in network order.
bool parseDottedIPv4(const char* text, uint32_t* addressNetworkOrder);

int vemo_init_tcp(const char* address, int port);
void vemo_close_tcp(int socket);
// 0 when exactly `length` bytes arrived within four receives, else -1.
int vemo_tcp_recv_with_retry(int socket, void* buffer, int length);
int GetHostIPAddress(char* buffer, int size);

// The scan-data stream received ahead of its parser: what has already
// arrived is taken in one receive, so that the headers and blocks behind it
// come from memory. Reads give the same bytes and results as
// vemo_tcp_recv_with_retry, whose log line they write.
class StreamBuffer {
public:
    // 0 when exactly `length` bytes were read, else -1.
    int read(int socket, void* out, int length);
    // Reads `length` bytes as read() does but leaves them in the buffer:
    // `*data` points at them until the next read, view or topUp. 0, or -1
    // when they did not all arrive or the buffer cannot be allocated.
    int view(int socket, int length, const char** data);
    // False when the buffer cannot be allocated.
    bool allocate();
    // The data blocks that lie whole in the buffer at its position, at most
    // `max`: each a data-block header with a valid size followed by all of
    // its bytes. Consumes and logs nothing: the next units read are these.
    // `*incomplete` tells whether the unit after them has not fully arrived.
    size_t peekBlocks(iovec* blocks, size_t max, bool* incomplete) const;
    // Takes what has arrived behind the bytes held, without waiting.
    void topUp(int socket);

private:
    void take(char** out, size_t* rest);
    void compact();
    size_t receiveArrived(int socket, char* at, size_t room);
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

// The scan-start form rows and body for `info`.
void vemo_fill_scan_form(const SettingInfo& info, LSP_POST_CMD form[eNumPostCmd]);
int vemo_build_form_body(const LSP_POST_CMD form[eNumPostCmd], char* body, size_t size);

int vemo_send_osl(VemoSocket* socket, char** out, OSL_CMD_TYPE type, int* outLength);
int vemo_http_ScanStart(VemoSocket* socket, const SettingInfo* info);
int vemo_http_ScanStartResult(const char* text);
// One unit of the scan-data stream; with `ahead` the stream is read through
// it (the same buffer for every call on the socket).
int vemo_tcp_ScanRecord(VemoSocket* socket, ScanStatus* status, char** buffer, int* capacity,
                        int* length, StreamBuffer* ahead = nullptr);
// The same unit read through `ahead`, with a data block left in it: `*data`
// points at its `*length` bytes until the next read from `ahead`. A buffer
// that cannot be allocated is reported as a block buffer that cannot grow.
int vemo_tcp_ScanRecordView(VemoSocket* socket, ScanStatus* status, StreamBuffer& ahead,
                            const char** data, int* length);
int vemo_http_ScanAbort(VemoSocket* socket);
int vemo_http_DeviceProperties(VemoSocket* socket, ScannerCapabilities* capabilities);
int vemo_ParseScanCapabilities(ScannerCapabilities* capabilities, const char* text);
int vemo_SetScanCapabilities(ScannerCapabilities* capabilities, const char* key, const char* value);
int vemo_http_adfstatus(VemoSocket* socket, ADFStatus* status);
