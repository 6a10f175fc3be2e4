// The exchange results keep their numbers, and each tool exchange maps them
// to its fixed message.
#include "ExchangeResult.h"

#include <gtest/gtest.h>

// USB results run from -1 to -7 and UDP results from -1 to -5 in listed order, so the same number
// names different failures on each transport. The status and cancel results are each pinned to a
// single number.
TEST(ExchangeResult, NumbersStayFixed)
{
    using namespace ExchangeResult;
    const int usb[] = {UsbInitFailed, UsbNoDevice,    UsbNoInterface, UsbOpenFailed,
                       UsbClaimFailed, UsbRequestNotSent, UsbNoReply};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(usb[i], -1 - i);
    const int udp[] = {UdpBadAddress, UdpNoSocket, UdpRequestNotSent, UdpNoTimeout, UdpNoReply};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(udp[i], -1 - i);
    EXPECT_EQ(StatusDeviceGone, -5);
    EXPECT_EQ(StatusClaimFailed, -6);
    EXPECT_EQ(StatusQueryException, -92);
    EXPECT_EQ(CancelException, -99);
}

TEST(ExchangeResult, ToolMessages)
{
    const QString init = "设备接口初始化失败！";
    const QString connect = "连接打印机失败，请检查连接状态！";
    const QString command = "与打印机通信失败，请检查打印机状态并重新尝试！";
    const QString update = "与打印机通信失败，请检查打印机状态并重新尝试更新！";
    const QString unknown = "未知错误！";
    // Each case pairs a kind and a result with the expected message. The same number maps
    // differently by kind (-1 is init for USB but connect for UDP), and results outside a kind's
    // list, such as -8, -92 or 3, give unknown.
    struct Case {
        ExchangeKind kind;
        int result;
        QString message;
    } cases[] = {
        {ExchangeKind::ToolUsb, -1, init},
        {ExchangeKind::ToolUsb, -2, connect},
        {ExchangeKind::ToolUsb, -5, connect},
        {ExchangeKind::ToolUsb, -6, command},
        {ExchangeKind::ToolUsb, -7, command},
        {ExchangeKind::ToolUsb, -8, unknown},
        {ExchangeKind::ToolUsb, -92, unknown},
        {ExchangeKind::ToolUdp, -1, connect},
        {ExchangeKind::ToolUdp, -4, connect},
        {ExchangeKind::ToolUdp, -9, connect},
        {ExchangeKind::FirmwareUsb, -1, init},
        {ExchangeKind::FirmwareUsb, -3, connect},
        {ExchangeKind::FirmwareUsb, -5, connect},
        {ExchangeKind::FirmwareUsb, -6, unknown},
        {ExchangeKind::FirmwareUsb, -7, update},
        {ExchangeKind::FirmwareUsb, 3, unknown},
    };
    // Streaming the kind and the result names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(ToolMessage::ForResult(c.kind, c.result), c.message)
            << int(c.kind) << " " << c.result;
    // These two messages take no result and stay fixed.
    EXPECT_EQ(ToolMessage::NoPrinterSelected(), "请选择一个打印机进行操作！");
    EXPECT_EQ(ToolMessage::ModelNotSupported(), "不支持该打印机型号！");
}
