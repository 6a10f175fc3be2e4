// Every command frame byte for byte, the write request built from settings,
// and the reader of the packetised network settings reply.
#include "CommandFrames.h"
#include "NetSettingsFrame.h"
#include "printerframes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Writes each byte as two lower-case hex digits, high nibble first, so 0xA5 becomes "a5".
std::string hexOf(const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// "A5 00 19" -> "a50019"
std::string hex(const std::string& spaced)
{
    // Drops blanks and lower-cases the rest, so expected frames can be written spaced and in upper
    // case and still equal hexOf output.
    std::string out;
    for (char c : spaced) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::vector<unsigned char> bytes(const std::string& spaced)
{
    const std::string h = hex(spaced);
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Static settings whose seven addresses fill the address items 4011 to 4017 of the expected write
// request below.
stIPInfo staticSettings()
{
    stIPInfo info;
    info.iMode = 1;
    info.strIP = "192.168.1.20";
    info.strMask = "255.255.255.0";
    info.strGateway = "192.168.1.1";
    info.strDNS1 = "8.8.8.8";
    info.strDNS2 = "8.8.4.4";
    info.strWINS1 = "10.0.0.1";
    info.strWINS2 = "0.0.0.0";
    return info;
}

// A reply item: tag, `gap` bytes, value length, value.
std::vector<unsigned char> item(unsigned tag, size_t gap, const std::string& value)
{
    // Tag and value length are written big-endian, and the gap is zero filler. Mode items here use
    // 14 gap bytes and address items 10, so "Static" gives 2 + 14 + 2 + 6 = 24 bytes.
    std::vector<unsigned char> out = {static_cast<unsigned char>(tag >> 8),
                                      static_cast<unsigned char>(tag)};
    out.insert(out.end(), gap, 0x00);
    out.push_back(static_cast<unsigned char>(value.size() >> 8));
    out.push_back(static_cast<unsigned char>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// One packet: 5-byte header, then the data.
std::vector<unsigned char> packet(const std::vector<unsigned char>& data)
{
    // Byte 2 holds the data size and byte 1 stays zero; 59 data bytes make exactly one 64-byte
    // packet.
    std::vector<unsigned char> out = {0xA5, 0x00, static_cast<unsigned char>(data.size()), 0, 0};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<unsigned char> operator+(std::vector<unsigned char> a, const std::vector<unsigned char>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The six bytes that follow the packet header in every reply here, the same six that open the read
// request after its header.
const std::vector<unsigned char> kHead = {0x50, 0xE0, 0xB2, 0x02, 0x00, 0x00};

// 41 mode items fill the work buffer to byte 990; an address item there
// announces 30 bytes from byte 1004, past the end of the buffer.
std::vector<unsigned char> nearlyFull()
{
    // Trace: 6 head bytes plus 41 items of 24 bytes give 990. The address item's tag, 10 gap bytes
    // and length add 14 more, reaching 1004, and its 30-byte value would end at 1034.
    std::vector<unsigned char> data = kHead;
    for (int i = 0; i < 41; ++i)
        data = data + item(0x4010, 14, "Static");
    data = data + bytes("40 11") + std::vector<unsigned char>(10) + bytes("00 1E");
    // 03 EC is 1004, the size of data, so the header announces exactly what follows.
    std::vector<unsigned char> reply = {0xA5, 0x03, 0xEC, 0x00, 0x00};
    return reply + data;
}

} // namespace

TEST(CommandFrames, FixedFramesByteForByte)
{
    using namespace CommandFrame;
    // The read request lists tags 4010 to 4017 after its head. 0x19 is 25, and 25 plus the 3
    // header bytes gives its 28 bytes.
    EXPECT_EQ(hexOf(kNetReadRequest, sizeof kNetReadRequest),
              hex("A5 00 19 50 E0 B2 02 00 00 01 00 08 40 10 40 11 40 12 40 13 40 14 40 15 40 16 "
                  "40 17"));
    EXPECT_EQ(hexOf(kHeadCleaning, sizeof kHeadCleaning), hex("A5 00 07 50 E0 2E 02 01 01 01"));
    EXPECT_EQ(hexOf(kHeadReCleaning, sizeof kHeadReCleaning),
              hex("A5 00 08 50 E0 2E 02 01 01 12 02"));
    EXPECT_EQ(hexOf(kAlignmentPattern, sizeof kAlignmentPattern),
              hex("A5 00 07 50 E0 2E 02 01 01 52"));
    // Byte 1-2 of every frame counts the bytes behind byte 2.
    for (auto frame : {std::make_pair(kNetReadRequest, sizeof kNetReadRequest),
                       std::make_pair(kNetWriteTemplate, sizeof kNetWriteTemplate)})
        EXPECT_EQ(size_t((frame.first[1] << 8) | frame.first[2]) + 3, frame.second);
}

TEST(CommandFrames, WriteRequestCarriesModeAndAddresses)
{
    unsigned char frame[75];
    int length = 0;
    ASSERT_TRUE(WriteSendData(staticSettings(), frame, &length));
    ASSERT_EQ(length, 75);
    // With 9 head bytes and nine items, the mode value sits at byte 13, the IP at 18 to 21 and the
    // gateway at 34 to 37. 0x48 is 72, and 72 plus 3 gives 75.
    EXPECT_EQ(hexOf(frame, 75),
              hex("A5 00 48 50 E0 B2 03 00 09"
                  " 40 10 00 01 01"
                  " 40 11 00 04 C0 A8 01 14"
                  " 40 12 00 04 FF FF FF 00"
                  " 40 13 00 04 C0 A8 01 01"
                  " 40 14 00 04 08 08 08 08"
                  " 40 15 00 04 08 08 04 04"
                  " 40 16 00 04 0A 00 00 01"
                  " 40 17 00 04 00 00 00 00"
                  " 40 1F 00 01 00"));

    // DHCP, and octets with leading zeros read as decimal (010 is 10).
    stIPInfo dhcp = staticSettings();
    dhcp.iMode = 0;
    dhcp.strIP = "010.001.099.008";
    ASSERT_TRUE(WriteSendData(dhcp, frame, &length));
    // Mode 0 writes 00 in place of 01. In the IP, 099 becomes 0x63 and 008 becomes 0x08.
    EXPECT_EQ(frame[13], 0x00);
    EXPECT_EQ(hexOf(frame + 18, 4), "0a016308");

    // A bad address leaves its bytes at the template's zeros and says so.
    stIPInfo bad = staticSettings();
    bad.strGateway = "192.168.1";
    // The frame still holds the DHCP call's gateway, so the zeros show the template is copied in
    // afresh. The IP at byte 18 shows that the other addresses are still written.
    EXPECT_FALSE(WriteSendData(bad, frame, &length));
    EXPECT_EQ(hexOf(frame + 34, 4), "00000000");
    EXPECT_EQ(hexOf(frame + 18, 4), "c0a80114");
}

TEST(CommandFrames, AlignmentResults)
{
    unsigned char frame[CommandFrame::kAlignmentResultLength];
    const int results[9] = {1, -1, 0, 0, 0, 0, 0, 0, 2};
    // An 11-byte header is followed by nine big-endian 4-byte values. Results 1 and -1 give 8 and
    // -8, and the final 2 gives 2 times 512, 0x400, at byte 35.
    CommandFrame::BuildAlignmentResult(results, frame);
    EXPECT_EQ(hexOf(frame, sizeof frame),
              hex("A5 00 2C 50 E0 2E 11 00 00 00 0D"
                  " 00 00 00 08 FF FF FF F8 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                  " 00 00 04 00 00 00 00 00 00 00 00 00"));

    const int ninth[9] = {0, 0, 0, 0, 0, 0, 0, 0, -1};
    CommandFrame::BuildAlignmentResult(ninth, frame);
    // The last result, -1, becomes -512, which is 0xFFFFFE00, in the slot at byte 35.
    EXPECT_EQ(hexOf(frame + 35, 4), "fffffe00");

    // Patterns 7 and 8 come behind pattern 9; extremes of the spin boxes.
    const int order[9] = {-12, 6, -6, 1, 2, 3, 4, 5, 6};
    CommandFrame::BuildAlignmentResult(order, frame);
    EXPECT_EQ(hexOf(frame + 11, 4), "ffffffa0");  // -96
    EXPECT_EQ(hexOf(frame + 35, 4), "00000c00");  // 6 * 512
    EXPECT_EQ(hexOf(frame + 39, 4), "00000020");  // 4 * 8
    EXPECT_EQ(hexOf(frame + 43, 4), "00000028");  // 5 * 8
}

TEST(NetSettingsReply, PacketHeadersAreRemoved)
{
    // Headers only at multiples of 64 that hold A5; an A5 elsewhere is data.
    std::vector<unsigned char> reply = packet(std::vector<unsigned char>(59, 0x11))
                                       + packet({0xA5, 0x22});
    reply[10] = 0xA5;
    unsigned char work[c_iNetReplySize];
    int n = 0;
    ASSERT_TRUE(FormatRecvData(reply.data(), int(reply.size()), work, &n));
    // 59 + 2 data bytes remain. work[5] is reply[10] shifted down by the removed header, and
    // work[61] is still the zero that work was filled with.
    ASSERT_EQ(n, 61);
    EXPECT_EQ(work[5], 0xA5);
    EXPECT_EQ(work[59], 0xA5);
    EXPECT_EQ(work[60], 0x22);
    EXPECT_EQ(work[61], 0x00);

    const unsigned char shortReply[6] = {0xA5, 0, 0, 0, 0, 0};
    // Six bytes are too few even with A5 first, and eight bytes without A5 first are refused.
    EXPECT_FALSE(FormatRecvData(shortReply, 6, work, &n));
    const unsigned char noStart[8] = {0x50, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(FormatRecvData(noStart, 8, work, &n));
}

TEST(NetSettingsReply, SimulatedPrinterReplyParses)
{
    standins::NetSettings settings;
    // Only the fourth address is changed, and the reader puts it in strDNS1; the other expected
    // values are NetSettings' initial ones.
    settings.addresses[3] = "8.8.8.8";
    const std::vector<unsigned char> reply = standins::netSettingsReply(settings);
    ASSERT_GT(reply.size(), 128u);  // three packets
    stIPInfo info;
    ASSERT_TRUE(ParseRecvData(reply.data(), int(reply.size()), &info));
    EXPECT_EQ(info.iMode, 1);
    EXPECT_EQ(info.strIP, "192.168.1.20");
    EXPECT_EQ(info.strMask, "255.255.255.0");
    EXPECT_EQ(info.strGateway, "192.168.1.1");
    EXPECT_EQ(info.strDNS1, "8.8.8.8");
    EXPECT_EQ(info.strDNS2, "192.168.1.3");
    EXPECT_EQ(info.strWINS1, "0.0.0.0");
    EXPECT_EQ(info.strWINS2, "0.0.0.0");
}

TEST(NetSettingsReply, Cases)
{
    // Each case gives a reply, whether reading succeeds and, on success, the expected mode and IP.
    // Mode items use a 14-byte gap and address items a 10-byte gap.
    const std::vector<unsigned char> mode = item(0x4010, 14, "DHCP");
    const std::vector<unsigned char> ip = item(0x4011, 10, "10.1.2.3");
    struct Case {
        const char* what;
        std::vector<unsigned char> reply;
        bool ok;
        int mode;
        const char* ip;
    } cases[] = {
        {"mode alone", packet(kHead + mode), true, 0, ""},
        {"static and IP", packet(kHead + item(0x4010, 14, "Static") + ip), true, 1, "10.1.2.3"},
        {"value ends at a zero byte", packet(kHead + item(0x4010, 14, std::string("DHCP\0x", 6))),
         true, 0, ""},
        {"lower-case mode", packet(kHead + item(0x4010, 14, "dhcp")), false, 0, ""},
        {"closing tag", packet(kHead + mode + item(0x401F, 10, "0.0.0.0")), false, 0, ""},
        {"bad address", packet(kHead + mode + item(0x4012, 10, "1.2.3")), false, 0, ""},
        {"address with a blank", packet(kHead + item(0x4011, 10, " 1.2.3.4")), false, 0, ""},
        {"non-ASCII digit", packet(kHead + item(0x4011, 10, "1.2.3.\xd9\xa3")), false, 0, ""},
        {"11 bytes: no item", bytes("A5 00 06 00 00 50 E0 B2 02 00 00"), false, 0, ""},
        {"value of 400 bytes", packet(kHead + item(0x4011, 10, std::string(400, '1'))), false, 0, ""},
        {"item past the 1024-byte buffer", nearlyFull(), false, 0, ""},
    };
    // strMask is set beforehand and no case carries a readable 4012 item, so the mask must survive
    // both passing and failing cases.
    for (const Case& c : cases) {
        stIPInfo info;
        info.strMask = "kept";
        EXPECT_EQ(ParseRecvData(c.reply.data(), int(c.reply.size()), &info), c.ok) << c.what;
        // Mode and IP are checked only on success; the mask check and the next test cover the
        // failing cases.
        if (c.ok) {
            EXPECT_EQ(info.iMode, c.mode) << c.what;
            EXPECT_EQ(info.strIP, QString(c.ip)) << c.what;
        }
        EXPECT_EQ(info.strMask, "kept") << c.what;  // absent items leave their fields
    }
}

TEST(NetSettingsReply, AFailedParseChangesNothing)
{
    // Valid mode and IP items come before an unreadable mask, so the unchanged defaults show that
    // nothing is stored unless every item reads.
    const std::vector<unsigned char> reply =
        packet(kHead + item(0x4010, 14, "Static") + item(0x4011, 10, "10.1.2.3")
               + item(0x4012, 10, "x"));
    stIPInfo info;
    EXPECT_FALSE(ParseRecvData(reply.data(), int(reply.size()), &info));
    EXPECT_EQ(info.iMode, 0);
    EXPECT_TRUE(info.strIP.isEmpty());
}
