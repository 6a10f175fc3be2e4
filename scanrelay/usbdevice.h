// USB device access through the Linux usbdevfs device nodes: search by ids,
// string descriptors, control and bulk transfers, endpoint and device resets.
#pragma once

#include "commDef.h"

#include <cstddef>
#include <cstdint>

// Device roots, searched in this order.
extern const char* usbpath[2];

// The USB standard device descriptor as read from a device node (18 bytes).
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

// One device found: its open node and its device descriptor.
struct VEMO_USB_DEV {
    int fd;
    usb_device_descriptor dev_des;
};

constexpr int kMaxUsbDevices = 64;
constexpr unsigned int kUsbBulkOut = 0x02;
constexpr unsigned int kUsbBulkIn = 0x82;
// Transfers go out in pieces of at most this many bytes.
constexpr int kUsbPiece = 512;

// Fills up to 64 slots with the matching devices, left open; returns their
// count, or -1 when `devices` is null or no device root can be opened.
int vemo_find_device(uint16_t vid, uint16_t pid, VEMO_USB_DEV* devices, bool compareWithPID);
// A zero-filled reply record with the device's ids and strings.
USBFindDevRes converToDevRes(int fd, const usb_device_descriptor& descriptor);

int vemo_control_msg(int fd, int requesttype, int request, int value, int index, void* bytes,
                     int size, int timeout);
int vemo_get_string(int fd, int index, int langid, void* buf, size_t buflen);
// The string as ASCII ('?' for other characters), always terminated within
// buflen. Returns its length, a negative control result, -5 or -27.
int vemo_get_string_simple(int fd, int index, char* buf, size_t buflen);

// Bytes moved; 0 when a transfer failed but the device still answers; the
// probe's negative result when it does not.
int usb_bulk(int fd, unsigned int ep, void* data, int size, int timeout);
int vemo_bulk_write(int fd, const void* data, int size, int timeout);
int vemo_bulk_read(int fd, void* data, int size, int timeout);

int vemo_clear_halt(int fd, unsigned int ep);
int vemo_resetep(int fd, unsigned int ep);
int vemo_reset_device(int fd);

int vemo_init(int fd);
int vemo_open_device(int fd);
int vemo_close_device(int fd);
int vemo_detach_driver(int fd);
int vemo_claim_interface(int fd);
int vemo_release_interface(int fd);
