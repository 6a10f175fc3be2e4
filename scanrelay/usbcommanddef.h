// The scanner unit's command protocol over its bulk endpoints: command and
// response headers, statuses and the scanner commands.
#pragma once

#include <cstddef>
#include <cstdint>

struct SettingInfo;

enum CommandType : uint32_t {
    CMD_TYPE_SCAN_START = 0,
    CMD_TYPE_SCAN_DEVICE_PROPERTIES = 1,
    CMD_TYPE_SCAN_ADF_STATUS = 2,
    CMD_TYPE_SCAN_LOCK = 3,
    CMD_TYPE_SCAN_UNLOCK = 4,
    CMD_TYPE_SCAN_GET_SCAN_SIZES = 5,
    CMD_TYPE_SCAN_ABORT = 6,
    CMD_TYPE_SCAN_POWER_ON_COMMAND = 7,
    CMD_TYPE_SCAN_RECORD = 8,
};

enum ScanSource : uint32_t {
    SCAN_SOURCE_AUTO = 0,
    SCAN_SOURCE_FLATBED_SINGLE_PAGE = 1,
    SCAN_SOURCE_FLATBED_MULTI_PAGE = 2,
    SCAN_SOURCE_ADF_MULTI_PAGE = 3,
    SCAN_SOURCE_ADF_SINGLE_PAGE = 4,
};

enum ADFStatus : uint32_t {
    ADF_STATUS_EMPTY = 1,
    ADF_STATUS_LOADED = 2,
    ADF_STATUS_PAPER_JAM = 3,
};

enum ScanStatus : uint32_t {
    SCAN_STATUS_OPERATION_CONTINUOUS = 0,
    SCAN_STATUS_END_OF_DATA = 1,
    SCAN_STATUS_ABORTED_OUT_OF_MEMORY = 2,
    SCAN_STATUS_ABORTED_BY_REQUEST = 3,
    SCAN_STATUS_ABORTED_BY_DEVICE = 4,
    SCAN_STATUS_ABORTED_PAPER_JAM = 5,
    SCAN_STATUS_END_OF_PAGE = 7,
    SCAN_STATUS_BEGIN_OF_SCAN = 8,
    SCAN_STATUS_BEGIN_OF_PAGE = 9,
};

// Command header (ReqCommon) and response header (ResCommon): 8 bytes.
struct ResCommon {
    uint8_t cmdStart = 0;
    uint8_t cmdClass = 0;
    uint8_t cmdCode = 0;
    uint8_t subCmdCode = 0;
    uint16_t dataSize = 0;
    uint8_t flags = 0;
    uint8_t reserved = 0;
};
using ReqCommon = ResCommon;

// The scanner's device-properties response, handed to the client unchanged.
struct ResScanDeviceProperties {
    ResCommon common;
    uint8_t majorVersion = 0;
    uint8_t minorVersion = 0;
    bool customStr = false;
    uint8_t compression = 0;
    uint8_t boundery24 = 0;
    uint8_t boundery8 = 0;
    uint32_t supportProcessing = 0;
    uint16_t deviceCaps = 0;
    uint8_t sources = 0;
};

template <class Rec> struct WireSize;
template <> struct WireSize<ResCommon> { static constexpr size_t value = 8; };
template <> struct WireSize<ResScanDeviceProperties> { static constexpr size_t value = 24; };

void encode(const ResCommon& r, uint8_t* p);
void decode(const uint8_t* p, ResCommon& r);
void encode(const ResScanDeviceProperties& r, uint8_t* p);
void decode(const uint8_t* p, ResScanDeviceProperties& r);

constexpr uint8_t CMD_START = 0x1B;
constexpr uint8_t CMD_CLASS_SCAN = 0x53;   // 'S'
constexpr uint8_t CMD_CLASS_DEVICE = 0x44; // 'D', power-on only
constexpr uint8_t CMD_FLAGS_REQUEST = 0x80;

constexpr uint8_t CMD_CODE_SCAN_START = 0x01;
constexpr uint8_t CMD_CODE_SCAN_RECORD = 0x02;
constexpr uint8_t CMD_CODE_DEVICE_PROPERTIES = 0x03;
constexpr uint8_t CMD_CODE_ADF_STATUS = 0x04;
constexpr uint8_t CMD_CODE_SCAN_LOCK = 0x05;
constexpr uint8_t CMD_CODE_SCAN_UNLOCK = 0x06;
constexpr uint8_t CMD_CODE_GET_SCAN_SIZES = 0x0A;
constexpr uint8_t CMD_CODE_SCAN_ABORT = 0x0F;
constexpr uint8_t CMD_CODE_POWER_ON = 0x04;

// The lock request: the header (dataSize 47) and the scan settings as the
// scanner takes them. Only the first 55 bytes are sent.
struct ReqScanLock {
    ReqCommon common;
    uint8_t depth = 0;
    uint8_t compressionMode = 0;
    uint8_t compressionLevel = 0;
    uint8_t filter = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t xOffset = 0;
    uint32_t yOffset = 0;
    uint16_t xResolution = 0;
    uint16_t yResolution = 0;
    uint8_t scanSource = 0;
    uint8_t duplex = 0;
    uint8_t mirror = 0;
    bool negative = false;
    bool useColorDropout = false;
    uint8_t colorDropoutRed = 0;
    uint8_t colorDropoutBlue = 0;
    uint8_t colorDropoutGreen = 0;
    uint8_t colorDropoutThreshold = 0;
    bool backgroundRemoval = false;
    uint8_t backgroundRemovalParam = 0;
    bool edit = false;
    uint8_t descreen = 0;
    uint8_t brightness = 0;
    uint8_t contrast = 0;
    uint8_t originalDocumentSource = 0;
    uint8_t sharpen = 0;
    uint8_t colorTemperature = 0;
    uint8_t colorSaturation = 0;
    bool useColorBalance = false;
    uint8_t colorBalanceRed = 0;
    uint8_t colorBalanceBlue = 0;
    uint8_t colorBalanceGreen = 0;
};
constexpr size_t kScanLockRequestSize = 55;

// Declared layouts of two small responses (only these bytes are read).
struct ResScanGetScanSize {
    ResCommon common;
    uint8_t mumOfList = 0;
};
struct ResScanPowerOnCommand {
    ResCommon common;
    uint8_t timeToScan = 0;
};

// A scan record header: the response header (code 0x02), then 23 bytes of
// packed fields (status u8, flip, split, width, height, xOffset, yOffset,
// tmp as u32). dataSize counts those fields and the image bytes after them.
constexpr int kScanRecordFieldsSize = 23;
constexpr size_t kScanRecordStatusOffset = 8;

// The last command response of this process; data beyond 192 bytes does
// not fit.
constexpr size_t kResComBufSize = 200;
extern uint8_t m_ResComBuf[kResComBufSize];

// Writes a request: 0, 9 for a failed write, 3 when nothing was written.
int RequestScanner(int fd, const void* request, int size);
// Reads one response into m_ResComBuf, skipping stray record headers and an
// abort answer; the flag's status, 3 when nothing came, 10 when it does not
// fit, or the negative transfer result.
int ResponseScanner(int fd, CommandType type);
// Reads exactly count bytes within a budget of ten tries; 0 or 9.
int ReadWithRetry(int fd, char* buffer, int count);
int ConvertResponseFlagToErrorCode(uint8_t flag, CommandType type);
// The lock request for the client's settings.
ReqScanLock MakeScanLockRequest(const SettingInfo& info);
// The 55 bytes of the lock request as they are sent.
void encodeScanLock(const ReqScanLock& req, uint8_t* out);
// Resizes a malloc'd buffer keeping its content; null on failure, leaving
// the old buffer as it was.
char* getScanBuffer(char* buffer, size_t size);

// Scanner commands. Each takes the device descriptor and returns a SANE
// status, or a negative transfer result passed through.
int ScanStart(int fd);
int ScanDeviceProperties(int fd, ResScanDeviceProperties* properties);
int ScanADFStatus(int fd, ADFStatus* status);
int ScanLock(int fd, const SettingInfo* info);
int ScanUnlock(int fd);
int ScanGetScanSizes(int fd);
int ScanAbort(int fd);
int ScanPowerOn(int fd);
// Reads one scan record and its image bytes into *buffer, growing it to the
// need; sets *status only from a record that carries one.
int ScanRecord(int fd, ScanStatus* status, char** buffer, uint16_t* capacity, uint16_t* readSize);
