// What a simulated printer knows of the maintenance tools' command frames:
// the network settings read and write requests, the maintenance commands
// (cleaning, alignment), the packetised network settings reply and a short
// acknowledgement. Used by the USB stand-in and the simulated network printer.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace standins {

using FrameBytes = std::vector<unsigned char>;

// Network settings read request: group E0 B2, operation 02, eight tags.
inline const FrameBytes& netReadRequest()
{
    static const FrameBytes frame = {0xA5, 0x00, 0x19, 0x50, 0xE0, 0xB2, 0x02, 0x00, 0x00, 0x01,
                                     0x00, 0x08, 0x40, 0x10, 0x40, 0x11, 0x40, 0x12, 0x40, 0x13,
                                     0x40, 0x14, 0x40, 0x15, 0x40, 0x16, 0x40, 0x17};
    return frame;
}

inline bool hasHeader(const unsigned char* data, size_t size, unsigned char groupHi,
                      unsigned char groupLo)
{
    return size >= 7 && data[0] == 0xA5 && data[3] == 0x50 && data[4] == groupHi
           && data[5] == groupLo && size_t((data[1] << 8) | data[2]) + 3 == size;
}

inline bool isNetReadRequest(const unsigned char* data, size_t size)
{
    return size == netReadRequest().size() && std::memcmp(data, netReadRequest().data(), size) == 0;
}

inline bool isNetWriteRequest(const unsigned char* data, size_t size)
{
    return size == 75 && hasHeader(data, size, 0xE0, 0xB2) && data[6] == 0x03;
}

// Cleaning, re-cleaning, alignment pattern and alignment results.
inline bool isMaintenanceCommand(const unsigned char* data, size_t size)
{
    return hasHeader(data, size, 0xE0, 0x2E);
}

// A printer's network settings: "DHCP" or "Static", then IP, mask, gateway,
// DNS 1 and 2, WINS 1 and 2 as dotted text.
struct NetSettings {
    std::string mode = "Static";
    std::string addresses[7] = {"192.168.1.20", "255.255.255.0", "192.168.1.1", "192.168.1.2",
                                "192.168.1.3",  "0.0.0.0",       "0.0.0.0"};
};

// The settings a write request carries.
inline NetSettings netSettingsOfWrite(const unsigned char* frame)
{
    NetSettings s;
    s.mode = frame[13] ? "Static" : "DHCP";
    for (int i = 0; i < 7; ++i) {
        const unsigned char* a = frame + 18 + 8 * i;
        s.addresses[i] = std::to_string(a[0]) + "." + std::to_string(a[1]) + "."
                         + std::to_string(a[2]) + "." + std::to_string(a[3]);
    }
    return s;
}

// The reply to the read request as it comes from the bulk IN endpoint: 64-byte
// packets, each starting with a 5-byte header A5, payload size (2 bytes), 00 00.
// The de-framed data holds six bytes of header, then one item per setting:
// the mode item has 14 bytes between its tag and its value length, the
// address items 10.
inline FrameBytes netSettingsReply(const NetSettings& s)
{
    FrameBytes data = {0x50, 0xE0, 0xB2, 0x02, 0x00, 0x00};
    auto item = [&data](unsigned tag, size_t gap, const std::string& value) {
        data.push_back(static_cast<unsigned char>(tag >> 8));
        data.push_back(static_cast<unsigned char>(tag));
        data.insert(data.end(), gap, 0x00);
        data.push_back(static_cast<unsigned char>(value.size() >> 8));
        data.push_back(static_cast<unsigned char>(value.size()));
        data.insert(data.end(), value.begin(), value.end());
    };
    item(0x4010, 14, s.mode);
    for (int i = 0; i < 7; ++i)
        item(0x4011 + i, 10, s.addresses[i]);

    FrameBytes packets;
    for (size_t at = 0; at < data.size(); at += 59) {
        const size_t n = std::min<size_t>(59, data.size() - at);
        packets.insert(packets.end(), {0xA5, static_cast<unsigned char>(n >> 8),
                                       static_cast<unsigned char>(n), 0x00, 0x00});
        packets.insert(packets.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    return packets;
}

// A short acknowledgement of a command: its group and operation, status 00.
inline FrameBytes acknowledgement(const unsigned char* frame)
{
    return {0xA5, 0x00, 0x05, 0x50, frame[4], frame[5], frame[6], 0x00};
}

} // namespace standins
