// USB device access through usbdevfs device nodes.
#pragma once

#include "commDef.h"

#include <cstdint>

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

// One device found: its open node and its device descriptor.
struct VEMO_USB_DEV {
    int fd;
    usb_device_descriptor dev_des;
};

constexpr int kMaxUsbDevices = 64;

// Fills up to 64 slots with the matching devices, left open; returns their
// count, or -1 when `devices` is null or no device root can be opened.
int vemo_find_device(uint16_t vid, uint16_t pid, VEMO_USB_DEV* devices, bool compareWithPID);
// A zero-filled reply record with the device's ids and strings.
USBFindDevRes converToDevRes(int fd, const usb_device_descriptor& descriptor);
int vemo_clear_halt(int fd, unsigned int ep);
int vemo_resetep(int fd, unsigned int ep);
int vemo_init(int fd);
int vemo_close_device(int fd);
