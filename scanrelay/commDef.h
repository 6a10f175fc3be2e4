// The client protocol on TCP port 7003: command words, request and reply
// records, and their wire form (little-endian, fixed sizes, padding zero).
#pragma once

#include "usbcommanddef.h"
#include "wireRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Each value is the 4-byte little-endian word the client sends before the request record. The
// numbers are part of the protocol, so reordering or inserting entries would change what a
// client's command means.
enum scanCommandType : int32_t {
    USB_FIND_DEV = 0,
    USB_OPEN_DEV = 1,
    USB_CLOSE_DEV = 2,
    USB_CLEAR_DEV = 3,
    USB_RESET_DEVEP = 4,
    USB_SCAN_START = 5,
    USB_SCAN_ABORT = 6,
    USB_SCAN_LOCK = 7,
    USB_SCAN_UNLOCK = 8,
    USB_SCAN_ADFSTATUS = 9,
    USB_SCAN_POWERON = 10,
    USB_SCAN_GETSIZES = 11,
    USB_SCAN_DEVPROPERTIES = 12,
    TCP_SEND_OSL = 13,
    TCP_SCAN_START = 14,
    TCP_SCAN_ABORT = 15,
    TCP_SCAN_ADFST = 16,
    TCP_SCAN_DEVPROPERTIES = 17,
    USB_REOPEN_DEV = 18,
    CMD_DELETE_FILE = 19,
};

// The values carried in SettingInfo::compType.
enum CompressionType : uint32_t {
    COMPRESSION_NONE = 0,
    COMPRESSION_WICKED = 1,
    COMPRESSION_JPEG = 2,
};

// SANE status codes used as results.
enum : int32_t {
    // These go out in the result fields of replies.
    STATUS_GOOD = 0,
    STATUS_CANCELLED = 2,
    STATUS_DEVICE_BUSY = 3,
    STATUS_INVAL = 4,
    STATUS_EOF = 5,
    STATUS_JAMMED = 6,
    STATUS_IO_ERROR = 9,
    STATUS_NO_MEM = 10,
    STATUS_ACCESS_DENIED = 11,
};

// 36 bytes on the wire. The padding after bitDepth and after isClient goes out as zero.
struct SettingInfo {
    uint8_t bitDepth = 0;  // 1 black-and-white, 8 gray, other colour
    uint32_t compType = 0; // CompressionType
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t xStart = 0;
    uint32_t yStart = 0;
    uint16_t xResolution = 0;
    uint16_t yResolution = 0;
    bool feederEnabled = false;
    uint8_t backgroundRemoval = 0;
    uint8_t backgroundRemovalParam = 0;
    uint8_t BrightnessParam = 0;
    uint8_t ContrastParam = 0;
    uint8_t isClient = 0; // with the feeder: non-zero multi-page
};

// A network scanner: the scan-data socket handle and the dotted IPv4 address.
struct VemoSocket {
    int32_t tcpFromScanner = 0;
    char szScannerIP[16] = {};
};

struct ScannerCapabilities {
    bool duplex = false;
    bool color = false;
    uint32_t minres = 0;
    uint32_t maxres = 0;
    uint32_t width_format = 0;
    uint32_t family = 0;
    bool permprofiles = false;
    bool profile = false;
    uint32_t maxWidth = 0;
    uint32_t maxHeight = 0;
    uint32_t basicres = 0;
};

// Requests.
struct USBFindDevReq { int32_t vid = 0; int32_t pid = 0; bool compareWithPID = false; };
struct USBCommonReq { int32_t devfd = 0; };
struct USBClearDevEpReq { int32_t devfd = 0; uint32_t ep = 0; };
using USBResetDevEpReq = USBClearDevEpReq;
struct USBScanLockReq { int32_t devfd = 0; SettingInfo info; };
// Names received in these arrays are checked for a terminating zero within the field before the
// connection uses them.
struct USBScanAbortReq { int32_t devfd = 0; char fileName[256] = {}; };
struct USBReopenDevReq { int32_t devfd = 0; int32_t vid = 0; int32_t pid = 0; char SerialNumber[1024] = {}; };
struct TCPCommonReq { VemoSocket socket; };
struct TCPOSLReq { VemoSocket socket; uint32_t type = 0; };
struct TCPScanStartReq { VemoSocket socket; SettingInfo info; };
struct TCPScanAbortReq { VemoSocket socket; char fileName[256] = {}; };
struct CmdDeleteFileReq { char fileName[256] = {}; };

// Replies.
struct USBFindDevRes {
    int32_t fd = 0;
    int32_t vid = 0;
    int32_t pid = 0;
    // Three 1024-byte strings make this the largest record, at 3084 bytes.
    char Manufacturer[1024] = {};
    char Product[1024] = {};
    char SerialNumber[1024] = {};
};
struct USBReopenDevRes { int32_t ret = 0; int32_t fd = 0; };
struct USBScanStartRes { int32_t result = 0; char fileName[256] = {}; };
struct USBScanRecordRes { uint32_t st = 0; int32_t fileIndex = 0; int32_t dataSize = 0; int32_t result = 0; };
struct USBScanAdfStatusRes { uint32_t st = 0; int32_t result = 0; };
// st is the device-property record, encoded at offset 0; result follows it at 24.
struct USBScanDevicePropertiesRes { ResScanDeviceProperties st; int32_t result = 0; };
// socketDataFd is the data-socket handle the client names in later TCP requests.
struct TCPScanStartRes { int32_t result = 0; int32_t socketDataFd = 0; char fileName[256] = {}; };
struct TCPOSLRes { int32_t result = 0; int32_t bufferLen = 0; };
// Each data block the scanner sends becomes one of these 16-byte records.
struct TCPRecordRes { int32_t result = 0; int32_t bufferLen = 0; int32_t fileIndex = 0; uint32_t st = 0; };
struct TCPADFStatusRes { int32_t result = 0; uint32_t st = 0; };
struct TCPDevPropertiesRes { int32_t result = 0; ScannerCapabilities devPro; };

// Declares each record's fixed byte count on the wire, along with the encode and decode pair that
// commDef.cpp defines. These counts, not sizeof the struct, decide how many bytes are sent and
// received.
#define VEMO_WIRE_SIZE(Rec, n)                                                   \
    template <> struct WireSize<Rec> { static constexpr size_t value = n; };    \
    void encode(const Rec& r, uint8_t* p);                                       \
    void decode(const uint8_t* p, Rec& r);

// For example, USBScanLockReq is 4 bytes of devfd plus the 36-byte SettingInfo, which is 40.
VEMO_WIRE_SIZE(SettingInfo, 36)
VEMO_WIRE_SIZE(VemoSocket, 20)
VEMO_WIRE_SIZE(ScannerCapabilities, 36)
VEMO_WIRE_SIZE(USBFindDevReq, 12)
VEMO_WIRE_SIZE(USBCommonReq, 4)
VEMO_WIRE_SIZE(USBClearDevEpReq, 8)
VEMO_WIRE_SIZE(USBScanLockReq, 40)
VEMO_WIRE_SIZE(USBScanAbortReq, 260)
VEMO_WIRE_SIZE(USBReopenDevReq, 1036)
VEMO_WIRE_SIZE(TCPCommonReq, 20)
VEMO_WIRE_SIZE(TCPOSLReq, 24)
VEMO_WIRE_SIZE(TCPScanStartReq, 56)
VEMO_WIRE_SIZE(TCPScanAbortReq, 276)
VEMO_WIRE_SIZE(CmdDeleteFileReq, 256)
VEMO_WIRE_SIZE(USBFindDevRes, 3084)
VEMO_WIRE_SIZE(USBReopenDevRes, 8)
VEMO_WIRE_SIZE(USBScanStartRes, 260)
VEMO_WIRE_SIZE(USBScanRecordRes, 16)
VEMO_WIRE_SIZE(USBScanAdfStatusRes, 8)
VEMO_WIRE_SIZE(USBScanDevicePropertiesRes, 28)
VEMO_WIRE_SIZE(TCPScanStartRes, 264)
VEMO_WIRE_SIZE(TCPOSLRes, 8)
VEMO_WIRE_SIZE(TCPRecordRes, 16)
VEMO_WIRE_SIZE(TCPADFStatusRes, 8)
VEMO_WIRE_SIZE(TCPDevPropertiesRes, 40)

#undef VEMO_WIRE_SIZE

template <class Rec> using WireBytes = std::array<uint8_t, WireSize<Rec>::value>;

// The wire form of a record: zero-filled, then its fields.
template <class Rec> WireBytes<Rec> toWire(const Rec& rec)
{
    // Value-initialised, so every padding byte and every unused text byte goes out as zero.
    WireBytes<Rec> bytes{};
    encode(rec, bytes.data());
    return bytes;
}

// A record from exactly WireSize<Rec> bytes at p.
template <class Rec> Rec fromWire(const uint8_t* p)
{
    // p must point to at least WireSize<Rec> readable bytes; nothing here checks the length.
    Rec rec{};
    decode(p, rec);
    return rec;
}
