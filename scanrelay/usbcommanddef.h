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
