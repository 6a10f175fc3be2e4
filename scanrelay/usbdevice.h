// USB devices through the Linux usbdevfs nodes: search by ids, string
// descriptors, control and bulk transfers, endpoint and device resets.
#pragma once

#include "commDef.h"

#include <cstddef>
#include <cstdint>

// Device roots, searched in this order.
extern const char* usbpath[2];

// The standard device descriptor as the node delivers it (little-endian).
struct usb_device_descriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t bcdUSB;
    uint8_t bDeviceClass;
    uint8_t bDeviceSubClass;
    uint8_t bDeviceProtocol;
    uint8_t bMaxPacketSize0;
    uint16_t idVendor;
    uint16_t idProduct;
    uint16_t bcdDevice;
    uint8_t iManufacturer;
    uint8_t iProduct;
    uint8_t iSerialNumber;
    uint8_t bNumConfigurations;
};
static_assert(sizeof(usb_device_descriptor) == 18, "device descriptor layout");

struct VEMO_USB_DEV {
    int fd;
    usb_device_descriptor dev_des;
};

constexpr int VEMO_MAX_USB_DEVICES = 64;
constexpr unsigned int VEMO_EP_BULK_OUT = 0x02;
constexpr unsigned int VEMO_EP_BULK_IN = 0x82;
constexpr int VEMO_USB_PIECE = 512;

// Opens every device of the vendor (and product, when compareWithPID) found
// under the first device root that opens, up to VEMO_MAX_USB_DEVICES slots of
// dev. Returns the count, or -1 for a null array or when no root opens.
int vemo_find_device(uint16_t vid, uint16_t pid, VEMO_USB_DEV* dev, bool compareWithPID);

// The client's record for one found device, strings read from the device.
USBFindDevRes converToDevRes(int fd, const usb_device_descriptor& des);

int vemo_control_msg(int fd, int requesttype, int request, int value, int index,
                     void* bytes, int size, int timeout);
int vemo_get_string(int fd, int index, int langid, void* buf, size_t buflen);
// The string as ASCII ('?' for other characters), always terminated.
// Returns its length, a negative control result, -5 or -27.
int vemo_get_string_simple(int fd, int index, char* buf, size_t buflen);

int usb_bulk(int fd, unsigned int ep, void* data, int size, int timeout);
int vemo_bulk_write(int fd, const void* data, int size, int timeout);
int vemo_bulk_read(int fd, void* data, int size, int timeout);

int vemo_clear_halt(int fd, unsigned int ep);
int vemo_resetep(int fd, unsigned int ep);
int vemo_reset_device(int fd);

int vemo_init(int fd);
int vemo_open_device(int fd);
void vemo_close_device(int fd);
int vemo_detach_driver(int fd);
int vemo_claim_interface(int fd);
int vemo_release_interface(int fd);
