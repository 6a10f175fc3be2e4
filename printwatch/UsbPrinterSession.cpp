/*
 * Holds one USB exchange with a printer. Open makes a fresh libusb context, walks the device list
 * for the ids, picks a device by serial number and claims interface 0; ControlIn then sends
 * control requests on it. Close runs from Open and from the destructor. Scope guards close every
 * opened handle that is not kept.
 */
#include "UsbPrinterSession.h"

#include "PrinterRequest.h"
#include "UtilLog.h"

#include <QUrl>
#include <QUrlQuery>

#include <libusb.h>

namespace {

// Frees a device list when it goes out of scope.
struct DeviceList {
    libusb_device** devices = nullptr;
    ~DeviceList()
    {
        if (devices)
            libusb_free_device_list(devices, 1);
    }
};

// Closes a device handle unless it was handed on.
struct HandleGuard {
    libusb_device_handle* handle = nullptr;
    ~HandleGuard()
    {
        if (handle)
            libusb_close(handle);
    }
    libusb_device_handle* release()
    {
        libusb_device_handle* h = handle;
        handle = nullptr;
        return h;
    }
};

} // namespace

UsbPrinterSession::~UsbPrinterSession()
{
    Close();
}

// Each step resets its member, so a second call does nothing. The interface is released before the
// handle closes, and the context ends last.
void UsbPrinterSession::Close()
{
    if (m_handle) {
        if (m_claimed)
            libusb_release_interface(m_handle, 0);
        libusb_close(m_handle);
    }
    m_handle = nullptr;
    m_claimed = false;
    if (m_ctx)
        libusb_exit(m_ctx);
    m_ctx = nullptr;
}

QString UsbPrinterSession::SerialOfPort(const QString& port)
{
    const QUrl url(port);
    // A port with no serial item gives an empty string. Percent-escapes are decoded.
    return QUrlQuery(url).queryItemValue("serial", QUrl::FullyDecoded);
}

int UsbPrinterSession::Open(int vid, int pid, const QString& serial, bool claimCodeInLog)
{
    Close();
    if (libusb_init(&m_ctx) != 0) {
        m_ctx = nullptr;
        LOG_WRITE("Init Error");
        return -2;
    }
    DeviceList list;
    const ssize_t count = libusb_get_device_list(m_ctx, &list.devices);
    if (count < 0) {
        list.devices = nullptr;
        LOG_WRITE("Get Device Error");
        return -3;
    }

    HandleGuard exact;
    HandleGuard prefix;
    // An empty device list starts this flag as true, so that case returns -4, not -5. A good
    // descriptor read clears it, and a failed open or serial read sets it again, so the last
    // matching device decides.
    bool lastCallFailed = count == 0;
    // The walk stops at the first exact match and keeps the first prefix match in case none
    // follows. An empty serial is a prefix of every serial.
    for (ssize_t i = 0; i < count && !exact.handle; ++i) {
        libusb_device_descriptor desc;
        if (libusb_get_device_descriptor(list.devices[i], &desc) != 0) {
            LOG_WRITE("*** libusb_get_device_descriptor failed! i:%d", int(i));
            // The walk ends here; a device already found by prefix serves.
            if (prefix.handle)
                break;
            return -4;
        }
        lastCallFailed = false;
        if (desc.idVendor != vid || desc.idProduct != pid)
            continue;
        HandleGuard candidate;
        if (libusb_open(list.devices[i], &candidate.handle) != 0) {
            candidate.handle = nullptr;
            lastCallFailed = true;
            continue;
        }
        // The serial text is at most 64 bytes, and the 65th byte stays zero.
        unsigned char text[65] = {};
        const int n = libusb_get_string_descriptor_ascii(candidate.handle, desc.iSerialNumber,
                                                         text, 64);
        if (n < 0) {
            lastCallFailed = true;
            continue;
        }
        const QString deviceSerial = QString::fromLatin1(reinterpret_cast<char*>(text), n);
        if (deviceSerial.compare(serial, Qt::CaseInsensitive) == 0)
            exact.handle = candidate.release();
        else if (!prefix.handle
                 && deviceSerial.left(serial.size()).compare(serial, Qt::CaseInsensitive) == 0)
            prefix.handle = candidate.release();
    }

    // Candidates not chosen are closed by their guards when Open returns.
    HandleGuard chosen;
    chosen.handle = exact.handle ? exact.release() : prefix.release();
    if (!chosen.handle) {
        if (lastCallFailed) {
            LOG_WRITE("*** get_device_descriptor failed!");
            return -4;
        }
        LOG_WRITE("Cannot open device");
        return -5;
    }

    if (libusb_kernel_driver_active(chosen.handle, 0) == 1) {
        LOG_WRITE("Kernel Driver Active");
        if (libusb_detach_kernel_driver(chosen.handle, 0) == 0)
            LOG_WRITE("Kernel Driver Detached!");
    }
    const int rc = libusb_claim_interface(chosen.handle, 0);
    if (rc < 0) {
        if (claimCodeInLog)
            LOG_WRITE("Cannot Claim Interface,ret = %d", rc);
        else
            LOG_WRITE("Cannot Claim Interface");
        // The chosen handle is closed by its guard, and the context stays until Close.
        return -6;
    }
    m_handle = chosen.release();
    m_claimed = true;
    return 0;
}

int UsbPrinterSession::ControlIn(unsigned char request, unsigned char* data, unsigned short length,
                                 unsigned int timeoutMs)
{
    if (!m_handle)
        return LIBUSB_ERROR_NO_DEVICE;
    return libusb_control_transfer(m_handle, PrinterRequest::kUsbRequestType, request, 0, 0, data,
                                   length, timeoutMs);
}
