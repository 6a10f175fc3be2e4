// The status reply parser and the maps from raw values, on replies built
// byte by byte as the printer sends them.
#include "StatusReplyBuilder.h"
#include "UtilPrinterStatus.h"
#include "UtilStatusIdParser.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// With all four texts emptied, the builder yields the shortest reply the parser accepts.
StatusReplyContent emptySpec()
{
    StatusReplyContent content;
    content.vendor.clear();
    content.product.clear();
    content.serial.clear();
    content.firmware.clear();
    return content;
}

// Passes the vector's bytes and length to the decoder.
bool decode(const Bytes& reply, stPrinterState& state)
{
    return DecodePrinterReply(reply.data(), reply.size(), state);
}

} // namespace

TEST(StatusParser, ShortestReplyAndItsPrefixes)
{
    const Bytes shortest = BuildUdpStatusReply(emptySpec());
    ASSERT_EQ(shortest.size(), UtilPrinterStatus::kShortestReply);
    stPrinterState state;
    ASSERT_TRUE(decode(shortest, state));
    EXPECT_EQ(state.enCurrentStatus, PRINTER_STATUS_READY);
    EXPECT_TRUE(state.strVenderName.isEmpty());
    EXPECT_EQ(state.enSpplyType, 0);
    EXPECT_EQ(state.dwBlackInkRemainer, 0u);

    // Every cut-down reply shorter than the shortest one fails, including length 0; each parse
    // uses a new parser, so no state carries over from one length to the next.
    for (size_t len = 0; len < shortest.size(); ++len) {
        UtilPrinterStatus parser;
        EXPECT_FALSE(parser.parseRecvBuf(shortest.data(), len)) << len;
    }
}

TEST(StatusParser, EveryPrefixOfAFullReplyFails)
{
    // The full reply carries one error, two warnings, four ink levels and a supply serial item of
    // type 0x0000; the four texts keep the builder's own values.
    StatusReplyContent content;
    content.status = 0x10;
    content.errors = {0x6151};
    content.warnings = {0x6152, 0x1234};
    content.inks(85, 40, 30, 20);
    content.supplies.push_back({0x0000, {'S', 'U', 'P'}});
    const Bytes full = BuildUdpStatusReply(content);
    // Even a reply cut by one byte fails, so the parser needs every item it is told about to be
    // complete.
    for (size_t len = 0; len < full.size(); ++len) {
        UtilPrinterStatus parser;
        EXPECT_FALSE(parser.parseRecvBuf(full.data(), len)) << len;
    }
    stPrinterState state;
    ASSERT_TRUE(decode(full, state));
    EXPECT_EQ(state.strVenderName, "Vemo");
    EXPECT_EQ(state.strProductName, "P210NW");
    EXPECT_EQ(state.strPrinterSerialNumber, "SN0001");
    EXPECT_EQ(state.strFWVersion, "1.0.0");
    EXPECT_EQ(state.enCurrentStatus, PRINTER_STATUS_PRINTING);
    // Error code 0x6151 maps to 32, and warning code 0x6152 maps to 33; the unknown code 0x1234
    // becomes ERROR_STATUS_OTHER instead of being dropped.
    EXPECT_EQ(state.listError, QList<enErrorStatus>({enErrorStatus(32)}));
    EXPECT_EQ(state.listWarning, QList<enErrorStatus>({enErrorStatus(33), ERROR_STATUS_OTHER}));
    EXPECT_EQ(state.strSupplySerialNumber, "SUP");
    EXPECT_EQ(state.dwBlackInkRemainer, 85u);
    EXPECT_EQ(state.dwBlueInkRemainer, 40u);
    EXPECT_EQ(state.dwRedInkRemainer, 30u);
    EXPECT_EQ(state.dwYellowInkRemainer, 20u);

    // Bytes behind the last item are ignored.
    Bytes longer = full;
    longer.push_back(0xEE);
    EXPECT_TRUE(decode(longer, state));
}

TEST(StatusParser, VendorLengthPastTheEndFailsAndKeepsState)
{
    Bytes reply = BuildUdpStatusReply(StatusReplyContent());
    // A vendor length of at least 0x7F00 runs past the end of the reply.
    reply[12] = 0x7F;  // vendor length high byte
    stPrinterState state;
    state.enCurrentStatus = PRINTER_STATUS_BUSY;
    state.iFailCount = 3;
    EXPECT_FALSE(decode(reply, state));
    // A decode that fails leaves the state as it was, including the status and the fail count.
    EXPECT_EQ(state.enCurrentStatus, PRINTER_STATUS_BUSY);
    EXPECT_EQ(state.iFailCount, 3);
}

TEST(StatusParser, StatusBytes)
{
    // Status bytes 0x00 to 0x03, 0x10 to 0x13 and 0x20 to 0x23 map to 3 to 6, 8 to 11 and 12 to
    // 15; any other byte, such as 0x04, 0x24 or 0xFF, maps to 0.
    const std::pair<unsigned char, int> cases[] = {
        {0x00, 3}, {0x01, 4}, {0x02, 5}, {0x03, 6}, {0x10, 8}, {0x11, 9}, {0x12, 10},
        {0x13, 11}, {0x20, 12}, {0x21, 13}, {0x22, 14}, {0x23, 15}, {0x04, 0}, {0x24, 0},
        {0xFF, 0},
    };
    for (const auto& c : cases) {
        StatusReplyContent content;
        content.status = c.first;
        stPrinterState state;
        ASSERT_TRUE(decode(BuildUdpStatusReply(content), state));
        EXPECT_EQ(state.enCurrentStatus, c.second) << int(c.first);
    }
}

TEST(StatusParser, ErrorCodesMapBothWays)
{
    // Printer codes map to the values 1 to 45, and an unknown code or 0 maps to 0.
    EXPECT_EQ(GetErrorStatusEnum(0x6151), 32);
    EXPECT_EQ(GetErrorStatusEnum(0x6152), 33);
    EXPECT_EQ(GetErrorStatusEnum(0x5200), 1);
    EXPECT_EQ(GetErrorStatusEnum(0x5201), 45);
    EXPECT_EQ(GetErrorStatusEnum(0x1234), 0);
    EXPECT_EQ(GetErrorStatusEnum(0), 0);
    // The printer's codes in the order of their values 1 to 45.
    const unsigned long codes[] = {
        0x5200, 0x6143, 0x6144, 0x120A, 0x7200, 0x6210, 0x6211, 0x6201, 0x6203, 0x5121,
        0x6100, 0x6105, 0x6110, 0x6112, 0x6120, 0x6121, 0x6122, 0x6131, 0x6132, 0x6139,
        0x6140, 0x6145, 0x6170, 0x6171, 0x6160, 0x6161, 0x6162, 0x6163, 0x6164, 0x6165,
        0x6150, 0x6151, 0x6152, 0x6153, 0x6154, 0x6155, 0x6156, 0x6181, 0x6182, 0x615A,
        0x615B, 0x6800, 0x9200, 0x9201, 0x5201,
    };
    // The table must have one code per value, so a new enum value without a code breaks this
    // check.
    ASSERT_EQ(std::size(codes), size_t(ERROR_STATUS_LAST));
    for (int value = 1; value <= ERROR_STATUS_LAST; ++value) {
        EXPECT_EQ(GetErrorStatusEnum(codes[value - 1]), value) << std::hex << codes[value - 1];
        // GetErrorStatusCode is the inverse map, from the value back to the printer's code.
        EXPECT_EQ(GetErrorStatusCode(value), codes[value - 1]) << value;
    }
    EXPECT_EQ(GetTonerTypeEnum(7), 0);
}

TEST(StatusParser, SupplyItems)
{
    // Each case gives an item type, its data bytes, the state field the item must fill (as a
    // member pointer) and the value expected in that field.
    struct Case {
        uint16_t type;
        Bytes data;
        quint64 stPrinterState::*field;
        quint64 value;
    } cases[] = {
        {0x4043, {0x00, 0x55}, &stPrinterState::dwBlackInkRemainer, 85},
        {0x4043, {0x55}, &stPrinterState::dwBlackInkRemainer, 85},
        {0x4043, {0x55, 0, 0, 0, 0}, &stPrinterState::dwBlackInkRemainer, 85},
        {0x4043, {}, &stPrinterState::dwBlackInkRemainer, 0},
        {0x4143, {0x01, 0x02, 0x03}, &stPrinterState::dwBlueInkRemainer, 0x010203},
        {0x4243, {0x01, 0x02, 0x03, 0x04}, &stPrinterState::dwRedInkRemainer, 0x01020304},
        {0x4343, {0x10}, &stPrinterState::dwYellowInkRemainer, 0x10},
        {0x1000, {0x00, 0x07}, &stPrinterState::dwRemainingToner, 7},
        {0x1001, {0x00, 0x08}, &stPrinterState::dwWasteToner, 8},
        {0x1002, {0x00, 0x09}, &stPrinterState::dwOPCRotation, 9},
        {0x1003, {0x01, 0x00}, &stPrinterState::dwNumberOfPages, 256},
        {0x1004, {0x00, 0x0B}, &stPrinterState::dwNumberOfPrint, 11},
        {0x1100, {0x00, 0x0C}, &stPrinterState::dwPrintDotsCount, 12},
        {0x1101, {0x00, 0x0D}, &stPrinterState::dwPrinterNumOfPages, 13},
        {0x1102, {0x00, 0x0E}, &stPrinterState::dwPrinterNumOfPrint, 14},
    };
    quint64 stPrinterState::*const all[] = {
        &stPrinterState::dwRemainingToner, &stPrinterState::dwWasteToner,
        &stPrinterState::dwBlackInkRemainer, &stPrinterState::dwBlueInkRemainer,
        &stPrinterState::dwRedInkRemainer, &stPrinterState::dwYellowInkRemainer,
        &stPrinterState::dwOPCRotation, &stPrinterState::dwNumberOfPages,
        &stPrinterState::dwNumberOfPrint, &stPrinterState::dwPrintDotsCount,
        &stPrinterState::dwPrinterNumOfPages, &stPrinterState::dwPrinterNumOfPrint,
    };
    for (const Case& c : cases) {
        StatusReplyContent content;
        content.supplies.push_back({c.type, c.data});
        // An item of unknown type after the known one must be skipped without failing the decode
        // or touching any field.
        content.supplies.push_back({0x7777, {0x42}});  // unknown type: skipped
        stPrinterState state;
        ASSERT_TRUE(decode(BuildUdpStatusReply(content), state)) << c.type;
        // All other counters must stay 0, so each type fills only its own field.
        for (auto field : all)
            EXPECT_EQ(state.*field, field == c.field ? c.value : 0u) << std::hex << c.type;
    }
}

TEST(StatusParser, LaterItemOfTheSameTypeWins)
{
    StatusReplyContent content;
    // The second yellow item overrides the first, giving 60, and an item of type 0x0001 leaves
    // enSpplyType at 0.
    content.supplies = {{0x4343, {10}}, {0x4343, {60}}, {0x0001, {0x05}}};
    stPrinterState state;
    ASSERT_TRUE(decode(BuildUdpStatusReply(content), state));
    EXPECT_EQ(state.dwYellowInkRemainer, 60u);
    EXPECT_EQ(state.enSpplyType, 0);
}

TEST(StatusParser, LongTextsAreCutAndTheReplyStaysAligned)
{
    // Texts longer than 256 characters are cut to 256, and a 200-byte supply serial is cut to 65;
    // the product name, status and ink item that follow still decode, so the parser moves on by
    // each item's full length and not by the cut length.
    StatusReplyContent content;
    content.vendor = std::string(300, 'V');
    content.serial = std::string(1000, 'S');
    content.status = 0x02;
    content.supplies = {{0x0000, Bytes(200, 'Z')}, {0x4043, {77}}};
    stPrinterState state;
    ASSERT_TRUE(decode(BuildUdpStatusReply(content), state));
    EXPECT_EQ(state.strVenderName, QString(256, 'V'));
    EXPECT_EQ(state.strPrinterSerialNumber, QString(256, 'S'));
    EXPECT_EQ(state.strProductName, "P210NW");
    EXPECT_EQ(state.enCurrentStatus, PRINTER_STATUS_BUSY);
    EXPECT_EQ(state.strSupplySerialNumber, QString(65, 'Z'));
    EXPECT_EQ(state.dwBlackInkRemainer, 77u);
}

TEST(StatusParser, TextsStopAtTheirFirstZeroByte)
{
    StatusReplyContent content;
    // A zero byte ends a text; the bytes after it are dropped, but the items that follow still
    // decode in place.
    content.vendor = std::string("Ve\0mo", 5);
    content.supplies = {{0x0000, {'A', 'B', 0, 'C'}}};
    stPrinterState state;
    ASSERT_TRUE(decode(BuildUdpStatusReply(content), state));
    EXPECT_EQ(state.strVenderName, "Ve");
    EXPECT_EQ(state.strProductName, "P210NW");
    EXPECT_EQ(state.strSupplySerialNumber, "AB");
}

TEST(StatusParser, UsbReplyBehindSevenZeros)
{
    StatusReplyContent content;
    content.status = 0x12;
    // The decoder accepts a reply in the USB form when seven zero bytes come before it.
    Bytes buf(7, 0);
    const Bytes body = BuildUsbStatusReply(content);
    buf.insert(buf.end(), body.begin(), body.end());
    stPrinterState state;
    ASSERT_TRUE(decode(buf, state));
    EXPECT_EQ(state.enCurrentStatus, PRINTER_STATUS_COPYING);
}

TEST(StatusParser, ByteToDword)
{
    // byteToDWORD reads the first n bytes big-endian for n from 1 to 4: n=3 gives 0x123456, n=0
    // gives 0, and n=5 gives only the first byte, 0x12.
    const unsigned char data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(UtilPrinterStatus::byteToDWORD(data, 0), 0u);
    EXPECT_EQ(UtilPrinterStatus::byteToDWORD(data, 1), 0x12u);
    EXPECT_EQ(UtilPrinterStatus::byteToDWORD(data, 2), 0x1234u);
    EXPECT_EQ(UtilPrinterStatus::byteToDWORD(data, 3), 0x123456u);
    EXPECT_EQ(UtilPrinterStatus::byteToDWORD(data, 4), 0x12345678u);
    EXPECT_EQ(UtilPrinterStatus::byteToDWORD(data, 5), 0x12u);
}
