/*
 * Serializes a StatusReplyContent into a status body of fixed fields, two-byte-length texts,
 * one-byte-counted lists of 16-bit codes and counted supply items, with every 16-bit value written
 * high byte first. The USB form is that body alone. The UDP form puts a seven-byte frame head in
 * front of it. ToHex renders bytes as lowercase hex text.
 */
#include "StatusReplyBuilder.h"

#include <cstdio>

namespace {

// Writes only the low 16 bits of value, high byte first: 0x1234 becomes 12 34.
void put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// Writes a two-byte length and then the raw characters with no terminator, so an empty text is
// just 00 00.
void putText(Bytes& out, const std::string& text)
{
    put16(out, static_cast<unsigned>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

Bytes body(const StatusReplyContent& content)
{
    Bytes out;
    out.push_back(0x01);        // reply kind
    put16(out, 0x0001);
    put16(out, 0x0000);
    putText(out, content.vendor);
    putText(out, content.product);
    putText(out, content.serial);
    put16(out, 0x0000);
    out.push_back(content.status);
    putText(out, content.firmware);
    putText(out, content.text5);
    // Each list count is a single byte, and each code after it takes two bytes.
    out.push_back(static_cast<unsigned char>(content.errors.size()));
    for (uint16_t code : content.errors)
        put16(out, code);
    out.push_back(static_cast<unsigned char>(content.warnings.size()));
    for (uint16_t code : content.warnings)
        put16(out, code);
    out.push_back(0x00);
    put16(out, 0x0000);
    put16(out, 0x0000);
    out.push_back(static_cast<unsigned char>(content.supplies.size()));
    for (const auto& item : content.supplies) {
        put16(out, item.first);
        out.push_back(static_cast<unsigned char>(item.second.size()));
        out.insert(out.end(), item.second.begin(), item.second.end());
    }
    return out;
}

} // namespace

// Each call appends four more one-byte items, so calling it twice leaves eight supply entries.
StatusReplyContent& StatusReplyContent::inks(unsigned char black, unsigned char cyan,
                                       unsigned char magenta, unsigned char yellow)
{
    supplies.push_back({0x4043, {black}});
    supplies.push_back({0x4143, {cyan}});
    supplies.push_back({0x4243, {magenta}});
    supplies.push_back({0x4343, {yellow}});
    return *this;
}

Bytes BuildUsbStatusReply(const StatusReplyContent& content)
{
    return body(content);
}

Bytes BuildUdpStatusReply(const StatusReplyContent& content)
{
    const Bytes rest = body(content);
    Bytes out;
    out.push_back(0xA5);
    // The length counts the body plus the four bytes after the length field; a 50-byte body gives
    // 54, written 00 36.
    put16(out, static_cast<unsigned>(rest.size() + 4));
    out.push_back(0x50);
    out.push_back(0xE0);
    out.push_back(0x74);
    out.push_back(0x08);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::string ToHex(const Bytes& bytes)
{
    std::string out;
    // Two hex digits and the terminator fit in four chars, so byte 10 appends "0a".
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}
