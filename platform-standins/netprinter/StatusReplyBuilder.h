// Builds printer status replies byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct StatusReplyContent {
    std::string vendor = "Vemo";
    std::string product = "P210NW";
    std::string serial = "SN0001";
    std::string firmware = "1.0.0";
    std::string text5;
    unsigned char status = 0x00;  // 0x00 Ready, 0x02 Busy, 0x10 Printing ...
    std::vector<uint16_t> errors;
    std::vector<uint16_t> warnings;
    // Supply items: type and data bytes.
    std::vector<std::pair<uint16_t, Bytes>> supplies;

    // Convenience: the four ink levels as one-byte items.
    StatusReplyContent& inks(unsigned char black, unsigned char cyan, unsigned char magenta,
                          unsigned char yellow);
};

// The reply as a printer sends it over UDP: a seven-byte frame head
// (A5, length, 50, E0 74, 08) and the status body.
Bytes BuildUdpStatusReply(const StatusReplyContent& content);
// The reply as a printer returns it over USB: the body alone (the receiver
// puts it behind seven zero bytes).
Bytes BuildUsbStatusReply(const StatusReplyContent& content);

std::string ToHex(const Bytes& bytes);
