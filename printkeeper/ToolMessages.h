// The fixed messages of the maintenance tool's pages.
#pragma once

#include <QString>

namespace ToolMessage {

QString NoPrinterSelected();   // 请选择一个打印机进行操作！
QString ModelNotSupported();   // 不支持该打印机型号！
QString ConnectFailed();       // 连接打印机失败，请检查连接状态！

// The message of a non-zero USB exchange result: -1 initialisation, -2 to
// -5 connection, -6 and -7 communication, anything else unknown.
QString ForUsbResult(int result);

} // namespace ToolMessage
