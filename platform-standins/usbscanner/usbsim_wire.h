/* Messages between the preloaded ioctl shim and the simulated USB scanner.
 *
 * A simulated device node is a regular file: the 18-byte device descriptor,
 * then USBSIM_MAGIC, the simulator's socket path and the device number, each
 * on its own line. For each usbdevfs request on such a node the shim opens a
 * connection to the socket, sends one usbsim_request (plus the OUT bytes) and
 * reads one usbsim_reply (plus the IN bytes). */
#ifndef USBSIM_WIRE_H
#define USBSIM_WIRE_H

#include <stdint.h>

#define USBSIM_MAGIC "VEMO-USBSIM\n"
#define USBSIM_DESCRIPTOR_SIZE 18

enum usbsim_op {
    USBSIM_OP_CONTROL = 1,
    USBSIM_OP_BULK = 2,
    USBSIM_OP_CLEAR_HALT = 3,
    USBSIM_OP_RESETEP = 4,
    USBSIM_OP_RESET = 5,
    USBSIM_OP_OTHER = 6
};

struct usbsim_request {
    uint32_t op;
    uint32_t device;
    uint32_t ep;
    uint32_t len;      /* bulk length; OUT bytes follow for an OUT transfer */
    uint32_t timeout;
    uint8_t bRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;  /* OUT bytes follow for a control OUT transfer */
};

struct usbsim_reply {
    int32_t result;
    int32_t error;     /* errno when result is negative */
    uint32_t len;      /* IN bytes that follow */
};

#endif
