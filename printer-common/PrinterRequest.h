// Printer requests: the command frame header, the status request over UDP,
// and the class control transfers over USB.
#pragma once

#include <cstddef>

namespace PrinterRequest {

constexpr unsigned char kFrameStart = 0xA5;
constexpr unsigned char kFrameTag = 0x50;

// Status request datagram: group E0 74, operation 08, data 03 and seven zeros.
constexpr unsigned char kStatusRequest[15] = {0xA5, 0x00, 0x0C, 0x50, 0xE0, 0x74, 0x08, 0x03,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr int kStatusPort = 9300;

// USB class requests on interface 0, device to host.
constexpr unsigned char kUsbRequestType = 0xA1;
constexpr unsigned char kUsbStatusRequest = 0x33;
constexpr unsigned char kUsbCancelRequest = 0x34;
constexpr unsigned short kUsbLength = 1017;
constexpr unsigned int kUsbTimeoutMs = 2000;
// A USB reply lands behind this many zero bytes so that its offsets equal a
// UDP reply's.
constexpr std::size_t kUsbReplyOffset = 7;
constexpr std::size_t kUsbBufferSize = 1024;

} // namespace PrinterRequest
