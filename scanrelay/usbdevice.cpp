/*
 * Finds devices by walking each bus directory under the first device root that opens and reading
 * the device descriptor of every numbered node, keeping matching nodes open in the caller's slots.
 * Thin wrappers turn usbdevfs ioctls into control, bulk, reset and interface calls on such a
 * descriptor. A string descriptor is fetched in two steps: index 0 gives the first language id,
 * then the wanted index is read in that language and its UTF-16LE text is flattened to ASCII. Bulk
 * transfers go in pieces of kUsbPiece bytes, and after a failed piece a string request checks
 * whether the device still answers.
 */
#include "usbdevice.h"

#include "vemoLog.h"

#include "UniqueHandles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

const char* usbpath[2] = {"/dev/bus/usb", "/proc/bus/usb"};

namespace {

constexpr size_t kPathLen = 4096;
constexpr int kStringTimeoutMs = 1000;
constexpr uint8_t kDescriptorTypeString = 3;

bool startsWithDigit(const char* name)
{
    // The cast to unsigned char keeps isdigit defined for bytes above 127. Bus and node names are
    // digits, so entries such as '.' and '..' are skipped.
    return std::isdigit(static_cast<unsigned char>(name[0])) != 0;
}

bool joinPath(char (&out)[kPathLen], const char* dir, const char* name)
{
    const int n = std::snprintf(out, sizeof out, "%s/%s", dir, name);
    // Fails when snprintf errors or the path would be cut off, so a truncated path is never
    // opened; n equal to sizeof out means the terminator did not fit.
    return n > 0 && static_cast<size_t>(n) < sizeof out;
}

// Opens the bus's device nodes and keeps those that match, from slot *count on.
void scanBus(const char* busPath, uint16_t vid, uint16_t pid, bool compareWithPID,
             VEMO_USB_DEV* dev, int* count)
{
    const vemo::UniqueDir bus(opendir(busPath));
    if (!bus) {
        VemoLogErr("open dir err:%s\n", busPath);
        return;
    }
    // *count is shared across buses, so the kMaxUsbDevices cap counts the slots filled by earlier
    // buses too.
    while (*count < kMaxUsbDevices) {
        const dirent* entry = readdir(bus.get());
        if (!entry)
            break;
        char nodePath[kPathLen];
        if (!startsWithDigit(entry->d_name) || !joinPath(nodePath, busPath, entry->d_name))
            continue;
        const int fd = open(nodePath, O_RDWR);
        if (fd < 0) {
            VemoLogErr("open usb err:%s\n", nodePath);
            continue;
        }
        VEMO_USB_DEV& slot = dev[*count];
        // The slot is cleared before the read, so a short read leaves the rest of the descriptor
        // zero; any positive read is treated as a descriptor.
        std::memset(&slot, 0, sizeof slot);
        const ssize_t got = read(fd, &slot.dev_des, sizeof slot.dev_des);
        if (got > 0 && slot.dev_des.idVendor == vid &&
            (!compareWithPID || slot.dev_des.idProduct == pid)) {
            slot.fd = fd;
            ++*count;
        } else {
            // A node that does not match is closed and its slot wiped, so the next candidate
            // reuses that slot.
            close(fd);
            std::memset(&slot, 0, sizeof slot);
        }
    }
}

} // namespace

int vemo_find_device(uint16_t vid, uint16_t pid, VEMO_USB_DEV* dev, bool compareWithPID)
{
    VemoLogInfo("** %s\n", __func__);
    if (!dev) {
        VemoLogInfo("dev_des is NULL \n");
        return -1;
    }
    vemo::UniqueDir root;
    // rootPath keeps the last root tried, so when no root opens the log names the last one in
    // usbpath.
    const char* rootPath = nullptr;
    for (const char* path : usbpath) {
        rootPath = path;
        root.reset(opendir(path));
        if (root)
            break;
        VemoLogErr("open dir err:%s\n", path);
    }
    if (!root) {
        VemoLogErr("find busdir err:%s\n", rootPath);
        return -1;
    }
    int count = 0;
    while (count < kMaxUsbDevices) {
        const dirent* entry = readdir(root.get());
        if (!entry)
            break;
        char busPath[kPathLen];
        // Each numbered entry is a bus directory, and scanBus appends its matches after those
        // already found.
        if (startsWithDigit(entry->d_name) && joinPath(busPath, rootPath, entry->d_name))
            scanBus(busPath, vid, pid, compareWithPID, dev, &count);
    }
    return count;
}

USBFindDevRes converToDevRes(int fd, const usb_device_descriptor& des)
{
    // Value-initialized, so absent or unreadable strings stay all zero.
    USBFindDevRes res{};
    res.fd = fd;
    res.vid = des.idVendor;
    res.pid = des.idProduct;
    struct Field {
        uint8_t index;
        char* text;
        size_t size;
        const char* label;
    };
    const Field fields[] = {
        {des.iManufacturer, res.Manufacturer, sizeof res.Manufacturer, "- Manufacturer : %s\n"},
        {des.iProduct, res.Product, sizeof res.Product, "- Product : %s\n"},
        {des.iSerialNumber, res.SerialNumber, sizeof res.SerialNumber, "- Serial Number: %s\n"},
    };
    for (const Field& f : fields) {
        // String index 0 means the device has no such string.
        if (f.index == 0)
            continue;
        if (vemo_get_string_simple(fd, f.index, f.text, f.size) > 0)
            VemoLogInfo(f.label, f.text);
        else
            std::memset(f.text, 0, f.size);
    }
    return res;
}

int vemo_control_msg(int fd, int requesttype, int request, int value, int index,
                     void* bytes, int size, int timeout)
{
    // Values are narrowed to the usbdevfs field widths, so a value above 0xffff wraps.
    usbdevfs_ctrltransfer ctrl{};
    ctrl.bRequestType = static_cast<uint8_t>(requesttype);
    ctrl.bRequest = static_cast<uint8_t>(request);
    ctrl.wValue = static_cast<uint16_t>(value);
    ctrl.wIndex = static_cast<uint16_t>(index);
    ctrl.wLength = static_cast<uint16_t>(size);
    ctrl.timeout = static_cast<uint32_t>(timeout);
    ctrl.data = bytes;
    const int ret = ioctl(fd, USBDEVFS_CONTROL, &ctrl);
    if (ret < 0)
        VemoLogErr("USB error: error sending control message\n");
    return ret;
}

int vemo_get_string(int fd, int index, int langid, void* buf, size_t buflen)
{
    VemoLogInfo("** %s\n", __func__);
    // Request type 0x80 is a standard device-to-host request and 6 is GET_DESCRIPTOR. The high
    // byte 3 of wValue selects a string descriptor with the index in the low byte, so index 2
    // gives 0x302. The length is capped at 16 bits.
    return vemo_control_msg(fd, 0x80, 6, 0x300 + index, langid, buf,
                            static_cast<int>(std::min<size_t>(buflen, 0xffff)), kStringTimeoutMs);
}

int vemo_get_string_simple(int fd, int index, char* buf, size_t buflen)
{
    VemoLogInfo("** %s\n", __func__);
    uint8_t desc[255];
    std::memset(desc, 0, sizeof desc);
    // Index 0 returns the language table: 2 header bytes, then 16-bit ids. The first id is built
    // little-endian, so bytes 0x09 and 0x04 give 0x0409.
    int ret = vemo_get_string(fd, 0, 0, desc, sizeof desc);
    if (ret < 0)
        return ret;
    // Fewer than 4 bytes means the table holds no language id.
    if (ret <= 3)
        return -5;
    const int langid = desc[2] | (desc[3] << 8);

    std::memset(desc, 0, sizeof desc);
    ret = vemo_get_string(fd, index, langid, desc, sizeof desc);
    if (ret < 0)
        return ret;
    if (desc[1] != kDescriptorTypeString)
        return -5;
    // desc[0] is the descriptor's own length; a value larger than the bytes received means the
    // reply was cut short.
    if (desc[0] > ret)
        return -27;
    // With no output buffer the descriptor is only checked, and 0 is returned.
    if (!buf || buflen == 0)
        return 0;

    size_t out = 0;
    // The code units start at byte 2. A nonzero high byte becomes '?', otherwise the low byte is
    // copied. out + 1 < buflen keeps room for the terminator: a 10-byte descriptor holds 4 units,
    // and with buflen 3 only 2 characters are written.
    for (size_t in = 2; in + 1 < desc[0] && out + 1 < buflen; in += 2)
        buf[out++] = desc[in + 1] ? '?' : static_cast<char>(desc[in]);
    buf[out] = 0;
    return static_cast<int>(out);
}

int usb_bulk(int fd, unsigned int ep, void* data, int size, int timeout)
{
    auto* bytes = static_cast<uint8_t*>(data);
    int moved = 0;
    while (moved < size) {
        // For example, size 1300 goes out as 512, 512 and 276.
        const int piece = std::min(size - moved, kUsbPiece);
        usbdevfs_bulktransfer bulk{};
        bulk.ep = ep;
        bulk.len = static_cast<unsigned int>(piece);
        bulk.timeout = static_cast<unsigned int>(timeout);
        bulk.data = bytes + moved;
        const int ret = ioctl(fd, USBDEVFS_BULK, &bulk);
        if (ret < 0) {
            uint8_t probe[256];
            // A language-table request tells a failed transfer on a live device (0 is returned)
            // from a device that no longer answers (the probe's negative result).
            const int alive = vemo_get_string(fd, 0, 0, probe, sizeof probe);
            if (alive >= 0)
                return 0;
            VemoLogErr("** vemo_get_string ret:%d\n", alive);
            return alive;
        }
        // min keeps the count within the piece even if the ioctl reports more.
        moved += std::min(ret, piece);
        // A short packet ends an IN transfer; an empty piece would never end.
        if (ret < piece && (ep == kUsbBulkIn || ret == 0))
            break;
    }
    return moved;
}

int vemo_bulk_write(int fd, const void* data, int size, int timeout)
{
    VemoLogInfo("** %s\n", __func__);
    // Descriptors 0 and below are rejected, as is null data.
    if (fd <= 0 || !data)
        return -1;
    return usb_bulk(fd, kUsbBulkOut, const_cast<void*>(data), size, timeout);
}

int vemo_bulk_read(int fd, void* data, int size, int timeout)
{
    VemoLogInfo("** %s\n", __func__);
    if (fd <= 0 || !data)
        return -1;
    return usb_bulk(fd, kUsbBulkIn, data, size, timeout);
}

int vemo_clear_halt(int fd, unsigned int ep)
{
    const int ret = ioctl(fd, USBDEVFS_CLEAR_HALT, &ep);
    VemoLogInfo("vemo_clear_halt ret:%d", ret);
    // Any ioctl failure maps to 9, the same code RequestScanner returns for a failed write.
    return ret == 0 ? 0 : 9;
}

int vemo_resetep(int fd, unsigned int ep)
{
    return ioctl(fd, USBDEVFS_RESETEP, &ep) == 0 ? 0 : 9;
}

int vemo_reset_device(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    // Returns the raw ioctl result, unlike the endpoint calls, which map to 0 or 9.
    return ioctl(fd, USBDEVFS_RESET, nullptr);
}

int vemo_init(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    return 0;
}

int vemo_open_device(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    return vemo_init(fd);
}

int vemo_close_device(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    // Descriptor 0 is taken to mean no device, so it is not closed.
    if (fd != 0)
        close(fd);
    return 0;
}

int vemo_detach_driver(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    // Disconnects any kernel driver bound to interface 0 so that vemo_claim_interface can take it.
    usbdevfs_ioctl command{};
    command.ifno = 0;
    command.ioctl_code = USBDEVFS_DISCONNECT;
    command.data = nullptr;
    return ioctl(fd, USBDEVFS_IOCTL, &command);
}

int vemo_claim_interface(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    // Only interface 0 is ever claimed and released.
    unsigned int interface = 0;
    return ioctl(fd, USBDEVFS_CLAIMINTERFACE, &interface);
}

int vemo_release_interface(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    unsigned int interface = 0;
    return ioctl(fd, USBDEVFS_RELEASEINTERFACE, &interface);
}
