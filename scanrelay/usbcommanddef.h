// The scanner's command protocol over its bulk endpoints: command and
// response headers, the lock request, scan records, and the commands.
#pragma once

#include "commDef.h"
#include "usbdevice.h"

#include <cstddef>
#include <cstdint>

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

// Command header and response header (8 bytes, same layout).
struct ReqCommon {
    uint8_t cmdStart;
    uint8_t cmdClass;
    uint8_t cmdCode;
    uint8_t subCmdCode;
    uint16_t dataSize;
    uint8_t flags;
    uint8_t reserved;
};
using ResCommon = ReqCommon;
static_assert(sizeof(ReqCommon) == 8, "command header layout");

constexpr uint8_t CMD_START = 0x1B;
constexpr uint8_t CMD_CLASS_SCAN = 0x53;
constexpr uint8_t CMD_CLASS_DEVICE = 0x44;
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

// The lock request: header and 47 bytes of settings; 55 bytes are sent.
struct ReqScanLock {
    ReqCommon common;
    uint8_t depth;
    uint8_t compressionMode;
    uint8_t compressionLevel;
    uint8_t filter;
    uint32_t width;
    uint32_t height;
    uint32_t xOffset;
    uint32_t yOffset;
    uint16_t xResolution;
    uint16_t yResolution;
    uint8_t scanSource;
    uint8_t duplex;
    uint8_t mirror;
    bool negative;
    bool useColorDropout;
    uint8_t colorDropoutRed;
    uint8_t colorDropoutBlue;
    uint8_t colorDropoutGreen;
    uint8_t colorDropoutThreshold;
    bool backgroundRemoval;
    uint8_t backgroundRemovalParam;
    bool edit;
    uint8_t descreen;
    uint8_t brightness;
    uint8_t contrast;
    uint8_t originalDocumentSource;
    uint8_t sharpen;
    uint8_t colorTemperature;
    uint8_t colorSaturation;
    bool useColorBalance;
    uint8_t colorBalanceRed;
    uint8_t colorBalanceBlue;
    uint8_t colorBalanceGreen;
};
constexpr int SCAN_LOCK_REQUEST_SIZE = 55;
static_assert(sizeof(ReqScanLock) == 56 && offsetof(ReqScanLock, colorBalanceGreen) == 54,
              "lock request layout");

struct ResScanDeviceProperties {
    ResCommon common;
    uint8_t majorVersion;
    uint8_t minorVersion;
    bool customStr;
    uint8_t compression;
    uint8_t boundery24;
    uint8_t boundery8;
    uint32_t supportProcessing;
    uint16_t deviceCaps;
    uint8_t sources;
};
static_assert(sizeof(ResScanDeviceProperties) == 24 &&
                  offsetof(ResScanDeviceProperties, supportProcessing) == 16 &&
                  offsetof(ResScanDeviceProperties, sources) == 22,
              "device properties layout");

struct ResScanGetScanSize {
    ResCommon common;
    uint8_t mumOfList;
};

struct ResScanPowerOnCommand {
    ResCommon common;
    uint8_t timeToScan;
};

// A scan record header: the response header, then 23 bytes of fields
// (status, flip, split, five u32 values), packed.
constexpr int SCAN_RECORD_FIELDS_SIZE = 23;
constexpr int SCAN_RECORD_HEADER_SIZE = 8 + SCAN_RECORD_FIELDS_SIZE;
constexpr size_t SCAN_RECORD_STATUS_OFFSET = 8;

// The last command response of this process.
constexpr size_t RES_COM_BUF_SIZE = 200;
extern uint8_t m_ResComBuf[RES_COM_BUF_SIZE];

int RequestScanner(int fd, const void* request, int size);
int ResponseScanner(int fd, CommandType type);
int ReadWithRetry(int fd, uint8_t* buffer, int count);
int ConvertResponseFlagToErrorCode(uint8_t flag, CommandType type);
ReqScanLock MakeScanLockRequest(const SettingInfo& info);
// Resizes a buffer from malloc keeping its content; null on failure (the
// old buffer then stays as it was).
uint8_t* getScanBuffer(uint8_t* buffer, size_t size);

int ScanStart(int fd);
int ScanDeviceProperties(int fd, ResScanDeviceProperties* properties);
int ScanADFStatus(int fd, ADFStatus* status);
int ScanLock(int fd, const SettingInfo* info);
int ScanUnlock(int fd);
int ScanGetScanSizes(int fd);
int ScanAbort(int fd);
int ScanPowerOn(int fd);
// Reads one scan record, and its image bytes into *buffer (grown to the
// need, *capacity updated, *readSize set). Sets *status only from a record
// that carries one.
int ScanRecord(int fd, ScanStatus* status, uint8_t** buffer, uint16_t* capacity,
               uint16_t* readSize);
