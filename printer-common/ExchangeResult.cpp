#include "ExchangeResult.h"

namespace {

const char* const kInitFailed = "设备接口初始化失败！";
const char* const kConnectFailed = "连接打印机失败，请检查连接状态！";
const char* const kCommandFailed = "与打印机通信失败，请检查打印机状态并重新尝试！";
const char* const kUpdateFailed = "与打印机通信失败，请检查打印机状态并重新尝试更新！";
const char* const kUnknown = "未知错误！";

// One USB result and its message for a command and for a firmware update;
// null where that exchange has no message of its own for the code.
struct UsbResultRow {
    int code;
    const char* command;
    const char* firmware;
};

const UsbResultRow kUsbResults[] = {
    {ExchangeResult::UsbInitFailed, kInitFailed, kInitFailed},
    {ExchangeResult::UsbNoDevice, kConnectFailed, kConnectFailed},
    {ExchangeResult::UsbNoInterface, kConnectFailed, kConnectFailed},
    {ExchangeResult::UsbOpenFailed, kConnectFailed, kConnectFailed},
    {ExchangeResult::UsbClaimFailed, kConnectFailed, kConnectFailed},
    {ExchangeResult::UsbRequestNotSent, kCommandFailed, nullptr},
    {ExchangeResult::UsbNoReply, kCommandFailed, kUpdateFailed},
};

} // namespace

namespace ToolMessage {

QString NoPrinterSelected()
{
    return QStringLiteral("请选择一个打印机进行操作！");
}

QString ModelNotSupported()
{
    return QStringLiteral("不支持该打印机型号！");
}

QString ForResult(ExchangeKind kind, int result)
{
    // Every failed UDP exchange is a connection failure.
    if (kind == ExchangeKind::ToolUdp)
        return QString::fromUtf8(kConnectFailed);
    for (const UsbResultRow& row : kUsbResults) {
        if (row.code != result)
            continue;
        const char* text = kind == ExchangeKind::FirmwareUsb ? row.firmware : row.command;
        return QString::fromUtf8(text ? text : kUnknown);
    }
    return QString::fromUtf8(kUnknown);
}

} // namespace ToolMessage
