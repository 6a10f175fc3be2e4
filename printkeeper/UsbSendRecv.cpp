/*
 * Runs one exchange: opens the printer interface matching the ids and the port's serial, writes
 * the whole request to bulk OUT, then reads bulk IN, returning a distinct code for each failing
 * step.
 */
#include "UsbSendRecv.h"

#include "ExchangeResult.h"
#include "UtilLibusb.h"

namespace {
constexpr unsigned int kTransferTimeoutMs = 3000;
}

int USBSendRecvData(int vid, int pid, const QString& port, const unsigned char* send,
                    int sendLength, unsigned char* recv, int recvSize, int* recvLength)
{
    *recvLength = 0;
    UsbExchange usb(vid, pid);
    const int rc = OpenPrinterInterface(usb, port, SerialChoice::FirstPrefix);
    if (rc != ExchangeResult::Ok)
        return rc;
    int sent = 0;
    // A partial write counts as a failure, even when BulkOut itself returns 0.
    if (usb.BulkOut(send, sendLength, kTransferTimeoutMs, &sent) != 0 || sent < sendLength)
        return ExchangeResult::UsbRequestNotSent;
    if (usb.BulkIn(recv, recvSize, kTransferTimeoutMs, recvLength) != 0)
        return ExchangeResult::UsbNoReply;
    return ExchangeResult::Ok;
}
