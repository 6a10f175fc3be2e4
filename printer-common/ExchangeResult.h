// Results of the printer exchanges, and the messages the maintenance tools
// show for them. The numbers are fixed: the service logs them and callers
// compare them, so each keeps the value it has always had. The same number
// means different things in different exchanges; each name says which.
#pragma once

#include <QString>

namespace ExchangeResult {

enum Code : int {
    Ok = 0,

    // The tools' USB exchange (USBSendRecvData) and firmware streaming
    // (FWUpdateTask).
    UsbInitFailed = -1,      // the library refused to start
    UsbNoDevice = -2,        // no device with the ids and the port's serial
    UsbNoInterface = -3,     // no printer-class interface with bulk OUT 0x01
    UsbOpenFailed = -4,
    UsbClaimFailed = -5,
    UsbRequestNotSent = -6,  // the request did not go out whole
    UsbNoReply = -7,         // no reply; for firmware, a chunk that failed

    // One UDP exchange (UdpSendRecvData).
    UdpBadAddress = -1,      // not a dotted IPv4 address
    UdpNoSocket = -2,
    UdpRequestNotSent = -3,  // the datagram did not go out whole
    UdpNoTimeout = -4,       // the receive time-out could not be set
    UdpNoReply = -5,         // status query: no reply, or 7 bytes or fewer

    // The service's status query and job cancel.
    StatusNotDecodable = -1,    // the reply, or the USB transfer, failed; UDP: no host
    CancelNoModel = -1,         // the port names no model (every network printer)
    StatusNoModel = -2,         // the port names no model
    StatusInitFailed = -2,      // the USB library refused to start
    StatusListFailed = -3,      // the device list could not be read
    StatusDescriptorFailed = -4,
    StatusDeviceGone = -5,      // no matching device could be opened
    StatusClaimFailed = -6,
    StatusQueryException = -92,
    CancelException = -99,
};

} // namespace ExchangeResult

// Which exchange a result came from, for its message.
enum class ExchangeKind {
    ToolUsb,      // a command of the maintenance tool over USB
    ToolUdp,      // a command of the maintenance tool over UDP
    FirmwareUsb,  // a firmware update
};

namespace ToolMessage {

QString NoPrinterSelected();   // 请选择一个打印机进行操作！
QString ModelNotSupported();   // 不支持该打印机型号！

// The message of a non-zero exchange result.
QString ForResult(ExchangeKind kind, int result);

} // namespace ToolMessage
