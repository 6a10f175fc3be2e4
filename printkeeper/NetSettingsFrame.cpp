/*
 * Converts between stIPInfo and the printer's network-settings frames. WriteSendData copies the
 * write template and patches the mode byte and seven 4-byte addresses at fixed offsets.
 * FormatRecvData strips the 5-byte header from each 64-byte packet of a reply. ParseRecvData then
 * walks the joined bytes as tagged items and commits to `info` only when every item parses.
 */
#include "NetSettingsFrame.h"

#include "CommandFrames.h"
#include "UtilUdpExchange.h"

#include <cstring>

namespace {

constexpr int kPacketSize = 64;
constexpr int kPacketHeader = 5;
constexpr int kItemsStart = 6;
constexpr int kMaxValueLength = 400;
constexpr unsigned kTagMode = 0x4010;
constexpr unsigned kTagLastAddress = 0x4017;

unsigned bigEndian16(const unsigned char* at)
{
    return (unsigned(at[0]) << 8) | at[1];
}

QString* addressField(stIPInfo& info, unsigned tag)
{
    QString* fields[7] = {&info.strIP,   &info.strMask,  &info.strGateway, &info.strDNS1,
                          &info.strDNS2, &info.strWINS1, &info.strWINS2};
    // Address tags 0x4011 to 0x4017 map to fields 0 to 6; 0x4013 gives the gateway. The mode tag
    // must never reach here.
    return fields[tag - kTagMode - 1];
}

} // namespace

bool FormatIPData(const QString& address, unsigned char* frame, int offset)
{
    // ParseDottedIPv4 checks the address and writes its four bytes at frame + offset.
    return ParseDottedIPv4(address, frame + offset);
}

bool WriteSendData(const stIPInfo& info, unsigned char* frame, int* length)
{
    std::memcpy(frame, CommandFrame::kNetWriteTemplate, CommandFrame::kNetWriteLength);
    // Mode byte: 0 for DHCP, 1 for static.
    frame[CommandFrame::kNetWriteModeOffset] = static_cast<unsigned char>(info.iMode);
    const QString* addresses[7] = {&info.strIP,   &info.strMask,  &info.strGateway, &info.strDNS1,
                                   &info.strDNS2, &info.strWINS1, &info.strWINS2};
    bool all = true;
    for (int i = 0; i < 7; ++i)
        all = FormatIPData(*addresses[i], frame, CommandFrame::kNetWriteAddressOffsets[i]) && all;
    *length = CommandFrame::kNetWriteLength;
    return all;
}

bool FormatRecvData(const unsigned char* reply, int length, unsigned char* work, int* workLength)
{
    // Clears c_iNetReplySize bytes, so `work` must be at least that large.
    std::memset(work, 0, c_iNetReplySize);
    *workLength = 0;
    // A reply needs more than 6 bytes and 0xA5 as its first byte.
    if (length <= 6 || reply[0] != 0xA5)
        return false;
    if (length > c_iNetReplySize)
        length = c_iNetReplySize;
    int at = 0;
    int n = 0;
    while (at < length) {
        // A header is dropped only where a packet boundary starts with 0xA5. A 128-byte,
        // two-packet reply keeps bytes 5–63 and 69–127, 118 in all.
        if (at % kPacketSize == 0 && reply[at] == 0xA5) {
            at += kPacketHeader;
            continue;
        }
        work[n++] = reply[at++];
    }
    *workLength = n;
    return true;
}

bool ParseRecvData(const unsigned char* reply, int length, stIPInfo* info)
{
    unsigned char work[c_iNetReplySize];
    int workLength = 0;
    if (!FormatRecvData(reply, length, work, &workLength))
        return false;

    // Works on a copy so `info` is untouched on failure; a repeated tag overwrites the earlier
    // value.
    stIPInfo parsed = *info;
    int at = kItemsStart;
    do {
        // Bytes past workLength are zero from FormatRecvData, so reading there yields tag 0, which
        // the range check rejects.
        if (at + 2 > c_iNetReplySize)
            return false;
        const unsigned tag = bigEndian16(work + at);
        if (tag < kTagMode || tag > kTagLastAddress)
            return false;
        // Between the tag and the value length: 14 bytes for the mode item,
        // 10 for an address item.
        const int lengthAt = at + (tag == kTagMode ? 16 : 12);
        if (lengthAt + 2 > c_iNetReplySize)
            return false;
        const int valueLength = static_cast<int>(bigEndian16(work + lengthAt));
        const int valueAt = lengthAt + 2;
        // The value must leave room in `text` for a terminator, so at most 399 bytes.
        if (valueLength >= kMaxValueLength || valueAt + valueLength > c_iNetReplySize)
            return false;
        char text[kMaxValueLength] = {};
        std::memcpy(text, work + valueAt, static_cast<size_t>(valueLength));
        // The text ends at the first zero byte, even within valueLength.
        const QString value = QString::fromLatin1(text);
        if (tag == kTagMode) {
            if (value == QLatin1String("DHCP"))
                parsed.iMode = 0;
            else if (value == QLatin1String("Static"))
                parsed.iMode = 1;
            else
                return false;
        } else {
            if (!ParseDottedIPv4(value))
                return false;
            *addressField(parsed, tag) = value;
        }
        // The walk ends once the next item would start at or past workLength.
        at = valueAt + valueLength;
    } while (at < workLength);
    *info = parsed;
    return true;
}
