// One exchange with a USB printer: its own library context, the device found
// by ids and serial number, interface 0 claimed. Everything is released when
// the session ends.
#pragma once

#include <QString>

struct libusb_context;
struct libusb_device_handle;

class UsbPrinterSession {
public:
    UsbPrinterSession() = default;
    ~UsbPrinterSession();
    UsbPrinterSession(const UsbPrinterSession&) = delete;
    UsbPrinterSession& operator=(const UsbPrinterSession&) = delete;

    // Finds the device with the ids whose serial number matches `serial`
    // (exactly, ignoring case; failing that, the first whose serial starts
    // with it) and claims interface 0. Returns 0, or -2 (library), -3 (device
    // list), -4 (descriptor or last search call failed), -5 (no device),
    // -6 (claim). `claimCodeInLog` adds the library's code to the claim
    // failure's log line.
    int Open(int vid, int pid, const QString& serial, bool claimCodeInLog);

    // Class control transfer from the device on interface 0 into `data`.
    // Returns the bytes received or the library's negative code.
    int ControlIn(unsigned char request, unsigned char* data, unsigned short length,
                  unsigned int timeoutMs);

    // The "serial" query value of a USB port text such as Vemo/P210NW?serial=A1.
    static QString SerialOfPort(const QString& port);

private:
    void Close();

    libusb_context* m_ctx = nullptr;
    libusb_device_handle* m_handle = nullptr;
    bool m_claimed = false;
};
