// Interim USB layer: no USB scanner can be reached. Every operation answers
// as it does for a device that is not there.
#include "commDef.h"
#include "usbcommanddef.h"
#include "usbdevice.h"
#include "vemoLog.h"

#include <unistd.h>

// Returns -1 only for a null array. Otherwise it reports 0 devices, ignoring the ids and leaving
// the array untouched.
int vemo_find_device(uint16_t vid, uint16_t pid, VEMO_USB_DEV* devices, bool compareWithPID)
{
    VemoLogInfo("** %s\n", __func__);
    if (!devices) {
        VemoLogInfo("dev_des is NULL \n");
        return -1;
    }
    return 0;
}

// Only fd and the two ids are copied; the string fields keep what USBFindDevRes's default
// construction gives them.
USBFindDevRes converToDevRes(int fd, const usb_device_descriptor& descriptor)
{
    USBFindDevRes res;
    res.fd = fd;
    res.vid = descriptor.idVendor;
    res.pid = descriptor.idProduct;
    return res;
}

// Both endpoint calls return STATUS_IO_ERROR without using fd or ep.
int vemo_clear_halt(int fd, unsigned int ep)
{
    VemoLogInfo("vemo_clear_halt ret:%d", -1);
    return STATUS_IO_ERROR;
}

int vemo_resetep(int fd, unsigned int ep)
{
    return STATUS_IO_ERROR;
}

int vemo_init(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    return 0;
}

int vemo_close_device(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    // Only descriptors above 0 are closed, and 0 is returned either way.
    if (fd > 0)
        close(fd);
    return 0;
}

namespace {

// A command whose request cannot be written.
int unreachable(const char* name)
{
    VemoLogInfo("** %s\n", name);
    VemoLogErr("RequestScanner failed.\n");
    return STATUS_IO_ERROR;
}

} // namespace

int ScanStart(int fd) { return unreachable(__func__); }
int ScanDeviceProperties(int fd, ResScanDeviceProperties* properties) { return unreachable(__func__); }
int ScanADFStatus(int fd, ADFStatus* status) { return unreachable(__func__); }
int ScanLock(int fd, const SettingInfo* info) { return unreachable(__func__); }
int ScanUnlock(int fd) { return unreachable(__func__); }
int ScanGetScanSizes(int fd) { return unreachable(__func__); }
int ScanAbort(int fd) { return unreachable(__func__); }
int ScanPowerOn(int fd) { return unreachable(__func__); }

// Returns the same error without reading anything or changing status, buffer, capacity or
// readSize.
int ScanRecord(int fd, ScanStatus* status, char** buffer, uint16_t* capacity, uint16_t* readSize)
{
    VemoLogInfo("** %s\n", __func__);
    VemoLogErr("ScanRecord(ResCommon) failed. \n");
    return STATUS_IO_ERROR;
}
