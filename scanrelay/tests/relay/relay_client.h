// A client of the scan daemon's port-7003 protocol, written from the
// protocol's record tables with its own byte offsets (it shares no code with
// the daemon's records).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace relaytest {

using Bytes = std::string;

// Little-endian field writers and readers.
void put32(Bytes& b, size_t offset, uint32_t v);
void put16(Bytes& b, size_t offset, uint16_t v);
uint32_t get32(const Bytes& b, size_t offset);
int32_t geti32(const Bytes& b, size_t offset);
Bytes int32Bytes(int32_t v);

struct Settings {
    uint8_t bitDepth = 24;
    uint32_t compType = 0;
    uint32_t width = 2480, height = 3508, xStart = 0, yStart = 0;
    uint16_t xResolution = 300, yResolution = 300;
    uint8_t feederEnabled = 0, backgroundRemoval = 0, backgroundRemovalParam = 0;
    uint8_t brightness = 50, contrast = 50, isClient = 0;
};

// Request records.
Bytes settingBytes(const Settings& s);                                  // 36
Bytes vemoSocketBytes(int32_t dataSocket, const std::string& address);  // 20
Bytes textField(const std::string& text, size_t width);                 // zero-padded

// Replies.
struct TcpRecord {
    int32_t result, bufferLen, fileIndex;
    uint32_t st;
};
TcpRecord tcpRecord(const Bytes& b);

class RelayClient {
public:
    RelayClient() = default;
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    bool connectTo(const char* address = "127.0.0.1", int port = 7003);
    void closeNow();
    int fd() const { return fd_; }

    // Command word and request record in one send.
    bool send(int32_t command, const Bytes& request);
    bool sendRaw(const Bytes& bytes);
    // Exactly n bytes, or fewer when the peer closes or 60 s pass.
    Bytes receive(size_t n);

private:
    int fd_ = -1;
};

} // namespace relaytest
