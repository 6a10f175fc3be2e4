// Scanner answers from fuzz input: the device descriptor that the device
// search reads from the device node (the first 18 bytes), then every IN
// transfer and control transfer takes the next chunk of the input (a length
// byte, then up to that many bytes); an exhausted input is a device that has
// gone.
#include "usbcommanddef.h"
#include "usbdevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <linux/usbdevice_fs.h>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// A device root with one bus holding one device node: a regular file with
// the descriptor bytes.
struct DeviceRoot {
    DeviceRoot()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vemo-usbfuzz.XXXXXX";
        if (!mkdtemp(&pattern[0]))
            std::abort();
        path = pattern;
        mkdir((path + "/001").c_str(), 0700);
        usbpath[0] = path.c_str();
        usbpath[1] = path.c_str();
    }
    ~DeviceRoot()
    {
        unlink((path + "/001/002").c_str());
        rmdir((path + "/001").c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

std::string deviceNode()
{
    static DeviceRoot root;
    return root.path + "/001/002";
}

// The device search over a node with these descriptor bytes, and the
// string descriptors of what it found.
void searchDevices(const uint8_t* descriptor, size_t size)
{
    const std::string node = deviceNode();
    const int fd = open(node.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = write(fd, descriptor, size) == static_cast<ssize_t>(size);
    close(fd);
    if (!written)
        return;
    usb_device_descriptor des{};
    std::memcpy(&des, descriptor, std::min(size, sizeof des));
    VEMO_USB_DEV devices[kMaxUsbDevices] = {};
    const int count = vemo_find_device(des.idVendor, des.idProduct, devices, true);
    if (count > 1)
        std::abort(); // one node
    for (int i = 0; i < count; ++i) {
        const USBFindDevRes res = converToDevRes(devices[i].fd, devices[i].dev_des);
        if (!std::memchr(res.SerialNumber, 0, sizeof res.SerialNumber))
            std::abort();
        close(devices[i].fd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t descriptorSize = std::min<size_t>(size, sizeof(usb_device_descriptor));
    input = data + descriptorSize;
    inputLeft = size - descriptorSize;
    searchDevices(data, descriptorSize);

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
