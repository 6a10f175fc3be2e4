// Client protocol records of the scan server (the part the USB path uses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#pragma pack(push, 4)

struct SettingInfo {
    uint8_t bitDepth;
    uint32_t compType;
    uint32_t width;
    uint32_t height;
    uint32_t xStart;
    uint32_t yStart;
    uint16_t xResolution;
    uint16_t yResolution;
    bool feederEnabled;
    uint8_t backgroundRemoval;
    uint8_t backgroundRemovalParam;
    uint8_t BrightnessParam;
    uint8_t ContrastParam;
    uint8_t isClient;
};
static_assert(sizeof(SettingInfo) == 36, "SettingInfo layout");

enum CompressionType : uint32_t {
    COMPRESSION_NONE = 0,
    COMPRESSION_WICKED = 1,
    COMPRESSION_JPEG = 2,
};

struct USBFindDevRes {
    int32_t fd;
    int32_t vid;
    int32_t pid;
    char Manufacturer[1024];
    char Product[1024];
    char SerialNumber[1024];
};
static_assert(sizeof(USBFindDevRes) == 3084, "USBFindDevRes layout");

struct USBScanRecordRes {
    uint32_t st;
    int32_t fileIndex;
    int32_t dataSize;
    int32_t result;
};
static_assert(sizeof(USBScanRecordRes) == 16, "USBScanRecordRes layout");

#pragma pack(pop)

// Sends all n bytes with a few retries; n on success, -1 otherwise.
ssize_t serverTcpSendWithRetry(int fd, const void* buf, size_t n, int flags);
