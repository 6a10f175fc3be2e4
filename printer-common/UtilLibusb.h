// USB access of the printer programs: the device search by ids and serial
// number, the printer-class bulk endpoints, and one exchange that owns its
// library context, device list, device handle and claimed interface.
#pragma once

#include <QString>

#include <libusb.h>

#include <cstdint>

// What one exchange knows about its target device.
struct userDevice {
    uint16_t vid = 0;             // wanted vendor id
    uint16_t pid = 0;             // wanted product id
    uint8_t interfaceClass = 0;   // wanted interface class: 7, printer
    uint8_t reserved = 0;
    uint8_t transferType = 0;     // wanted endpoint transfer type: 2, bulk
    libusb_device* device = nullptr;        // found by get_device_descriptor
    libusb_device** deviceList = nullptr;   // the list holding `device`
    uint8_t bulkInEndpoint = 0;
    uint8_t bulkOutEndpoint = 0;
    uint8_t interfaceNumber = 0;
    libusb_context* context = nullptr;      // the exchange's own library context
};

constexpr uint8_t c_iPrinterInterfaceClass = 7;
constexpr uint8_t c_iBulkTransferType = 2;
constexpr uint8_t c_iPrinterBulkOut = 0x01;

// How the search treats devices whose serial number only starts with the
// wanted one, when no device has exactly that serial number.
enum class SerialChoice {
    FirstPrefix,      // the first such device
    RefuseAmbiguous,  // that device only when it is the only one
};

// Why a search found nothing.
struct UsbSearchDetail {
    int iListResult = 0;          // the library's code when the list could not be read
    int iFailedDescriptor = -1;   // position of the device whose descriptor failed
    bool bLastCallFailed = false; // the walk's last library call failed (or the list was empty)
    bool bAmbiguous = false;      // several devices fit by prefix (RefuseAmbiguous)
};

// The "serial" query value of a USB port text such as Vemo/P210NW?serial=A1;
// empty when there is none.
QString SerialOfPort(const QString& port);

// Starts the exchange's library context: 0, or -1 when the library refuses.
int init_libusb(userDevice* dev);

// Finds the device with the wanted ids whose serial number equals the port's
// serial (ignoring case); failing that, one whose serial starts with it (see
// SerialChoice). On success fills `desc`, sets `device` and `deviceList` and
// returns 0. Otherwise: the library's code when the list cannot be read, -1
// when a descriptor cannot be read (and no device fits by prefix), -2 when
// no device fits.
int get_device_descriptor(libusb_device_descriptor* desc, userDevice* dev, const QString& port,
                          SerialChoice choice = SerialChoice::FirstPrefix,
                          UsbSearchDetail* detail = nullptr);

// Records the bulk endpoints of one interface setting; true when it has both
// a bulk IN and a bulk OUT endpoint.
bool match_with_endpoint(const libusb_interface_descriptor* alt, userDevice* dev);

// Finds the printer-class interface whose bulk OUT endpoint is 0x01: 0, -1
// when a configuration descriptor cannot be read, -2 when no interface fits.
int get_device_endpoint(libusb_device_descriptor* desc, userDevice* dev);

// One USB exchange. Everything it holds is released when it ends: the
// claimed interface, the device handle, the device list and the context.
class UsbExchange {
public:
    UsbExchange(int vid, int pid);
    ~UsbExchange();
    UsbExchange(const UsbExchange&) = delete;
    UsbExchange& operator=(const UsbExchange&) = delete;

    int Init() { return init_libusb(&dev); }
    int FindDevice(const QString& port, SerialChoice choice, UsbSearchDetail* detail = nullptr);
    int FindEndpoints() { return get_device_endpoint(&m_desc, &dev); }
    // Opens the found device: 0 or the library's code.
    int Open();
    // Detaches an active kernel driver from the interface, then claims it: 0
    // or the library's code.
    int Claim(int interfaceNumber);

    // Bulk transfers; 0 or the library's code, the bytes moved in `moved`.
    // A time-out of 0 waits as long as the device takes.
    int BulkOut(const unsigned char* data, int length, unsigned int timeoutMs, int* moved);
    int BulkIn(unsigned char* data, int size, unsigned int timeoutMs, int* moved);
    // Class control transfer from the device on interface 0: the bytes
    // received or the library's code.
    int ControlIn(unsigned char request, unsigned char* data, unsigned short length,
                  unsigned int timeoutMs);

    // Ends the exchange early; the destructor does the same.
    void Close();

    userDevice dev;

private:
    libusb_device_descriptor m_desc{};
    libusb_device_handle* m_handle = nullptr;
    bool m_claimed = false;
    int m_claimedInterface = 0;
};

// Steps of every tool exchange: start the library, find the device by the
// port's serial, find its printer-class interface, open and claim it.
// Returns 0, -1 (library), -2 (no device), -3 (no interface), -4 (open),
// -5 (claim).
int OpenPrinterInterface(UsbExchange& exchange, const QString& port, SerialChoice choice);
