/*
 * Returns the fixed messages the tool's pages show, and maps a non-zero USB exchange result onto
 * one of them.
 */
#include "ToolMessages.h"

namespace ToolMessage {

QString NoPrinterSelected()
{
    return QStringLiteral("请选择一个打印机进行操作！");
}

QString ModelNotSupported()
{
    return QStringLiteral("不支持该打印机型号！");
}

QString ConnectFailed()
{
    return QStringLiteral("连接打印机失败，请检查连接状态！");
}

QString ForUsbResult(int result)
{
    // Codes -2 to -5 reuse ConnectFailed, so changing that text changes all four.
    switch (result) {
    case -1:
        return QStringLiteral("设备接口初始化失败！");
    case -2:
    case -3:
    case -4:
    case -5:
        return ConnectFailed();
    case -6:
    case -7:
        return QStringLiteral("与打印机通信失败，请检查打印机状态并重新尝试！");
    default:
        return QStringLiteral("未知错误！");
    }
}

} // namespace ToolMessage
