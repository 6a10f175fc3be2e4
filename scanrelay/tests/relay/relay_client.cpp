/*
 * Builds and reads the byte records that a test client exchanges with the relay. Integers are
 * written and read least significant byte first, and settings and text fields sit at fixed offsets
 * and widths. RelayClient sends a command word followed by its request and reads replies of a
 * given length. connectTo replaces any open connection, and each receive is bounded by a receive
 * time-out.
 */
#include "relay_client.h"
#include "testkit.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace relaytest {

// The caller must have sized b to hold offset + 4 bytes. For example, 0x01020304 is written as the
// bytes 04 03 02 01.
void put32(Bytes& b, size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void put16(Bytes& b, size_t offset, uint16_t v)
{
    b[offset] = static_cast<char>(v & 0xff);
    b[offset + 1] = static_cast<char>(v >> 8);
}

uint32_t get32(const Bytes& b, size_t offset)
{
    uint32_t v = 0;
    // Reads from the highest offset down, shifting each byte in. at() throws std::out_of_range
    // when b is too short.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b.at(offset + i));
    return v;
}

int32_t geti32(const Bytes& b, size_t offset)
{
    return static_cast<int32_t>(get32(b, offset));
}

Bytes int32Bytes(int32_t v)
{
    Bytes b(4, '\0');
    put32(b, 0, static_cast<uint32_t>(v));
    return b;
}

Bytes settingBytes(const Settings& s)
{
    // The layout is 36 bytes: a one-byte depth, four-byte fields from 4 to 23, two-byte
    // resolutions at 24 and 26, and one-byte values at 28 to 33. Bytes 1 to 3 and 34 to 35 stay
    // zero.
    Bytes b(36, '\0');
    b[0] = static_cast<char>(s.bitDepth);
    put32(b, 4, s.compType);
    put32(b, 8, s.width);
    put32(b, 12, s.height);
    put32(b, 16, s.xStart);
    put32(b, 20, s.yStart);
    put16(b, 24, s.xResolution);
    put16(b, 26, s.yResolution);
    b[28] = static_cast<char>(s.feederEnabled);
    b[29] = static_cast<char>(s.backgroundRemoval);
    b[30] = static_cast<char>(s.backgroundRemovalParam);
    b[31] = static_cast<char>(s.brightness);
    b[32] = static_cast<char>(s.contrast);
    b[33] = static_cast<char>(s.isClient);
    return b;
}

Bytes textField(const std::string& text, size_t width)
{
    // The text is cut to width and padded with NULs, so a text of width bytes or more has no
    // terminator.
    Bytes b = text.substr(0, width);
    b.resize(width, '\0');
    return b;
}

Bytes vemoSocketBytes(int32_t dataSocket, const std::string& address)
{
    // 20 bytes in all: the four-byte data socket number, then a 16-byte address field.
    return int32Bytes(dataSocket) + textField(address, 16);
}

TcpRecord tcpRecord(const Bytes& b)
{
    return {geti32(b, 0), geti32(b, 4), geti32(b, 8), get32(b, 12)};
}

RelayClient::~RelayClient()
{
    closeNow();
}

bool RelayClient::connectTo(const char* address, int port)
{
    closeNow();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // testkit::scaled's count is divided by 1000, so it is taken as milliseconds and set as whole
    // seconds. A silent relay then makes recv fail instead of blocking.
    timeval timeout{static_cast<time_t>(testkit::scaled(std::chrono::seconds(60)).count() / 1000), 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    // A failed socket or address conversion is not checked here; connect then fails and connectTo
    // returns false.
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

void RelayClient::closeNow()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool RelayClient::sendRaw(const Bytes& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool RelayClient::send(int32_t command, const Bytes& request)
{
    return sendRaw(int32Bytes(command) + request);
}

Bytes RelayClient::receive(size_t n)
{
    Bytes out(n, '\0');
    size_t got = 0;
    while (got < n) {
        // Stops early on end of stream, an error or the receive time-out. The result is shortened
        // to what arrived, so its size tells whether all n bytes came.
        ssize_t r = recv(fd_, &out[got], n - got, 0);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
}

} // namespace relaytest
