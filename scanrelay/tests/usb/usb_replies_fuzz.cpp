// Scanner answers from fuzz input: every IN transfer and control transfer
// takes the next chunk of the input (a length byte, then up to that many
// bytes); an exhausted input is a device that has gone.
#include "usbcommanddef.h"
#include "usbdevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

namespace {

const uint8_t* input = nullptr;
size_t inputLeft = 0;

int takeChunk(void* out, size_t room)
{
    if (inputLeft == 0) {
        errno = ENODEV;
        return -1;
    }
    size_t n = std::min<size_t>(input[0], inputLeft - 1);
    ++input;
    --inputLeft;
    const size_t copied = std::min(n, room);
    std::memcpy(out, input, copied);
    input += n;
    inputLeft -= n;
    return static_cast<int>(copied);
}

constexpr int kDevice = 3;

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (request == USBDEVFS_BULK) {
        auto* bulk = static_cast<usbdevfs_bulktransfer*>(arg);
        if (bulk->ep & 0x80)
            return takeChunk(bulk->data, bulk->len);
        return static_cast<int>(bulk->len);
    }
    if (request == USBDEVFS_CONTROL) {
        auto* ctrl = static_cast<usbdevfs_ctrltransfer*>(arg);
        return takeChunk(ctrl->data, ctrl->wLength);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    input = data;
    inputLeft = size;

    char text[32];
    if (vemo_get_string_simple(kDevice, 1, text, sizeof text) >= 0 && !std::memchr(text, 0, sizeof text))
        std::abort();
    usb_device_descriptor des{};
    des.iManufacturer = 1;
    des.iProduct = 2;
    des.iSerialNumber = 3;
    const USBFindDevRes res = converToDevRes(kDevice, des);
    if (!std::memchr(res.Product, 0, sizeof res.Product))
        std::abort();

    ResScanDeviceProperties props;
    ScanDeviceProperties(kDevice, &props);
    ADFStatus adf = ADF_STATUS_EMPTY;
    ScanADFStatus(kDevice, &adf);
    ScanPowerOn(kDevice);

    char* buffer = nullptr;
    uint16_t capacity = 0;
    for (int i = 0; i < 64 && inputLeft > 0; ++i) {
        ScanStatus status = SCAN_STATUS_OPERATION_CONTINUOUS;
        uint16_t readSize = 0;
        const int result = ScanRecord(kDevice, &status, &buffer, &capacity, &readSize);
        if (result == 0 && readSize > capacity)
            std::abort();
    }
    std::free(buffer);
    return 0;
}
