/*
 * Finds a printer on USB and talks to it through libusb. A UsbExchange owns one library context
 * and goes through OpenPrinterInterface's order: Init creates the context, FindDevice walks the
 * device list for the wanted ids and the port's serial number and keeps that list, FindEndpoints
 * picks the printer-class interface and its bulk endpoints, Open gets a handle and Claim takes the
 * interface. Transfers need the handle. Close undoes the steps in reverse and can run more than
 * once because it clears each field it frees.
 */
#include "UtilLibusb.h"

#include "ExchangeResult.h"
#include "PrinterRequest.h"
#include "UniqueHandles.h"
#include "UtilLog.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

using UsbHandle = vemo::UniquePtr<libusb_device_handle, libusb_close>;

// The serial number of an opened device: at most 64 ASCII bytes, up to the
// first zero byte. False when it cannot be read.
bool readSerial(libusb_device_handle* handle, uint8_t index, QString& serial)
{
    // With 65 zeroed bytes and at most 64 read, a terminating zero always follows the serial, so
    // fromLatin1 stops at the end of the text.
    unsigned char text[65] = {};
    const int n = libusb_get_string_descriptor_ascii(handle, index, text, 64);
    if (n < 0)
        return false;
    serial = QString::fromLatin1(reinterpret_cast<const char*>(text));
    return true;
}

} // namespace

// The port is parsed as a URL and its serial query value is fully decoded, so percent escapes
// become their characters.
QString SerialOfPort(const QString& port)
{
    const QUrl url(port);
    return QUrlQuery(url).queryItemValue("serial", QUrl::FullyDecoded);
}

int init_libusb(userDevice* dev)
{
    if (libusb_init(&dev->context) != 0) {
        // A null context tells Close there is nothing to exit.
        dev->context = nullptr;
        return -1;
    }
    return 0;
}

int get_device_descriptor(libusb_device_descriptor* desc, userDevice* dev, const QString& port,
                          SerialChoice choice, UsbSearchDetail* detail)
{
    // Without a caller's detail, results go to a local copy so the code below can always write to
    // out.
    UsbSearchDetail local;
    UsbSearchDetail& out = detail ? *detail : local;
    out = UsbSearchDetail();

    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(dev->context, &list);
    if (count < 0) {
        out.iListResult = static_cast<int>(count);
        return static_cast<int>(count);
    }

    const QString wanted = SerialOfPort(port);
    libusb_device* exact = nullptr;
    libusb_device* prefix = nullptr;
    int prefixCount = 0;
    bool descriptorFailed = false;
    // An empty list counts as a failed last call; each descriptor read that succeeds clears the
    // flag again, and a failed open or serial read sets it.
    out.bLastCallFailed = count == 0;
    // The walk stops at the first exact match or at the first unreadable descriptor; prefix
    // matches are only remembered.
    for (ssize_t i = 0; i < count && !exact; ++i) {
        libusb_device_descriptor d;
        if (libusb_get_device_descriptor(list[i], &d) != 0) {
            LOG_WRITE("*** libusb_get_device_descriptor failed! i:%d", int(i));
            out.iFailedDescriptor = int(i);
            descriptorFailed = true;
            break;
        }
        out.bLastCallFailed = false;
        if (d.idVendor != dev->vid || d.idProduct != dev->pid)
            continue;
        QString serial;
        {
            libusb_device_handle* opened = nullptr;
            if (libusb_open(list[i], &opened) != 0) {
                out.bLastCallFailed = true;
                continue;
            }
            // The handle closes when this block ends, so reading serials leaves no device open.
            const UsbHandle handle(opened);
            if (!readSerial(handle.get(), d.iSerialNumber, serial)) {
                out.bLastCallFailed = true;
                continue;
            }
        }
        if (serial.compare(wanted, Qt::CaseInsensitive) == 0) {
            exact = list[i];
        } else if (serial.left(wanted.size()).compare(wanted, Qt::CaseInsensitive) == 0) {
            if (!prefix)
                prefix = list[i];
            ++prefixCount;
        }
    }

    libusb_device* chosen = exact;
    if (!chosen && prefix) {
        // With RefuseAmbiguous that example finds no device and sets bAmbiguous; with FirstPrefix
        // A12 is chosen.
        if (choice == SerialChoice::RefuseAmbiguous && prefixCount > 1)
            out.bAmbiguous = true;
        else
            chosen = prefix;
    }
    if (!chosen) {
        libusb_free_device_list(list, 1);
        // A descriptor failure reports -1 unless the search was refused as ambiguous, which
        // reports -2 like finding nothing.
        if (descriptorFailed && !out.bAmbiguous)
            return -1;
        return -2;
    }
    libusb_get_device_descriptor(chosen, desc);
    dev->device = chosen;
    // The list stays allocated because device is one of its entries; Close frees it.
    dev->deviceList = list;
    return 0;
}

bool match_with_endpoint(const libusb_interface_descriptor* alt, userDevice* dev)
{
    bool in = false;
    bool out = false;
    for (int i = 0; i < alt->bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& ep = alt->endpoint[i];
        // The low two bits of bmAttributes are the transfer type; bit 7 of the address marks an IN
        // endpoint.
        if ((ep.bmAttributes & 0x03) != dev->transferType)
            continue;
        if (ep.bEndpointAddress & 0x80) {
            dev->bulkInEndpoint = ep.bEndpointAddress;
            in = true;
        } else {
            dev->bulkOutEndpoint = ep.bEndpointAddress;
            out = true;
        }
    }
    return in && out;
}

int get_device_endpoint(libusb_device_descriptor* desc, userDevice* dev)
{
    for (int c = 0; c < desc->bNumConfigurations; ++c) {
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_config_descriptor(dev->device, static_cast<uint8_t>(c), &config) != 0)
            return -1;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& iface = config->interface[i];
            for (int a = 0; a < iface.num_altsetting; ++a) {
                const libusb_interface_descriptor& alt = iface.altsetting[a];
                if (alt.bInterfaceClass != dev->interfaceClass)
                    continue;
                // match_with_endpoint keeps the last endpoint of each direction it sees, so the
                // 0x01 test applies to that setting's last bulk OUT endpoint.
                if (match_with_endpoint(&alt, dev) && dev->bulkOutEndpoint == c_iPrinterBulkOut) {
                    dev->interfaceNumber = alt.bInterfaceNumber;
                    // The configuration is freed on both paths; interfaceNumber is a copy, so it
                    // outlives the descriptor.
                    libusb_free_config_descriptor(config);
                    return 0;
                }
            }
        }
        libusb_free_config_descriptor(config);
    }
    return -2;
}

UsbExchange::UsbExchange(int vid, int pid)
{
    dev.vid = static_cast<uint16_t>(vid);
    dev.pid = static_cast<uint16_t>(pid);
    dev.interfaceClass = c_iPrinterInterfaceClass;
    dev.reserved = c_iPrinterInterfaceClass;
    dev.transferType = c_iBulkTransferType;
}

UsbExchange::~UsbExchange()
{
    Close();
}

void UsbExchange::Close()
{
    if (dev.deviceList)
        libusb_free_device_list(dev.deviceList, 1);
    dev.deviceList = nullptr;
    dev.device = nullptr;
    if (m_handle) {
        // The interface is released before its handle closes, and the context is exited last
        // because the list and the handle belong to it.
        if (m_claimed)
            libusb_release_interface(m_handle, m_claimedInterface);
        libusb_close(m_handle);
    }
    m_handle = nullptr;
    m_claimed = false;
    if (dev.context)
        libusb_exit(dev.context);
    dev.context = nullptr;
}

int UsbExchange::FindDevice(const QString& port, SerialChoice choice, UsbSearchDetail* detail)
{
    return get_device_descriptor(&m_desc, &dev, port, choice, detail);
}

int UsbExchange::Open()
{
    // A second Open keeps the existing handle and reports success.
    if (m_handle)
        return 0;
    if (!dev.device)
        return LIBUSB_ERROR_NO_DEVICE;
    const int rc = libusb_open(dev.device, &m_handle);
    if (rc != 0)
        m_handle = nullptr;
    return rc;
}

int UsbExchange::Claim(int interfaceNumber)
{
    if (!m_handle)
        return LIBUSB_ERROR_NO_DEVICE;
    // A kernel printer driver may hold the interface; a failed detach is only left unlogged, and
    // the claim's result is what is returned.
    if (libusb_kernel_driver_active(m_handle, interfaceNumber) == 1) {
        LOG_WRITE("Kernel Driver Active");
        if (libusb_detach_kernel_driver(m_handle, interfaceNumber) == 0)
            LOG_WRITE("Kernel Driver Detached!");
    }
    const int rc = libusb_claim_interface(m_handle, interfaceNumber);
    if (rc == 0) {
        m_claimed = true;
        m_claimedInterface = interfaceNumber;
    }
    return rc;
}

int UsbExchange::BulkOut(const unsigned char* data, int length, unsigned int timeoutMs, int* moved)
{
    *moved = 0;
    if (!m_handle)
        return LIBUSB_ERROR_NO_DEVICE;
    // libusb takes a non-const buffer for both directions; it only reads an OUT one.
    return libusb_bulk_transfer(m_handle, dev.bulkOutEndpoint, const_cast<unsigned char*>(data),
                                length, moved, timeoutMs);
}

int UsbExchange::BulkIn(unsigned char* data, int size, unsigned int timeoutMs, int* moved)
{
    *moved = 0;
    if (!m_handle)
        return LIBUSB_ERROR_NO_DEVICE;
    return libusb_bulk_transfer(m_handle, dev.bulkInEndpoint, data, size, moved, timeoutMs);
}

int UsbExchange::ControlIn(unsigned char request, unsigned char* data, unsigned short length,
                           unsigned int timeoutMs)
{
    if (!m_handle)
        return LIBUSB_ERROR_NO_DEVICE;
    // wValue and wIndex are 0, addressing interface 0; the result is the byte count or a negative
    // library code.
    return libusb_control_transfer(m_handle, PrinterRequest::kUsbRequestType, request, 0, 0, data,
                                   length, timeoutMs);
}

int OpenPrinterInterface(UsbExchange& exchange, const QString& port, SerialChoice choice)
{
    // Each failing step maps to one ExchangeResult code; what earlier steps acquired stays in the
    // exchange until it is closed or destroyed.
    if (exchange.Init() != 0)
        return ExchangeResult::UsbInitFailed;
    if (exchange.FindDevice(port, choice) != 0)
        return ExchangeResult::UsbNoDevice;
    if (exchange.FindEndpoints() != 0)
        return ExchangeResult::UsbNoInterface;
    if (exchange.Open() != 0)
        return ExchangeResult::UsbOpenFailed;
    if (exchange.Claim(exchange.dev.interfaceNumber) != 0)
        return ExchangeResult::UsbClaimFailed;
    return ExchangeResult::Ok;
}
