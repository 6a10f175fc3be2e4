/*
 * Opens the printer named by `port` through a UsbExchange and hands the firmware bytes to
 * usb.BulkOut in pieces of at most c_iFirmwareChunk bytes, passing 0 as the third argument. It
 * stops with UsbNoReply at the first failed or short piece.
 */
#include "FWUpdateTask.h"

#include "ExchangeResult.h"
#include "UtilLibusb.h"

int FWUpdateTask(int vid, int pid, const QString& port, const char* data, int length)
{
    UsbExchange usb(vid, pid);
    const int rc = OpenPrinterInterface(usb, port, SerialChoice::RefuseAmbiguous);
    if (rc != ExchangeResult::Ok)
        return rc;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    for (int at = 0; at < length;) {
        // The last piece takes what remains. For example, 2621440 bytes go out as 1048576, 1048576
        // and 524288.
        const int chunk = length - at < c_iFirmwareChunk ? length - at : c_iFirmwareChunk;
        int sent = 0;
        if (usb.BulkOut(bytes + at, chunk, 0, &sent) != 0 || sent < chunk)
            return ExchangeResult::UsbNoReply;
        at += chunk;
    }
    return ExchangeResult::Ok;
}
