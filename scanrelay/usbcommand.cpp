#include "usbcommanddef.h"

#include "usblog.h"

#include <cstdlib>
#include <cstring>

uint8_t m_ResComBuf[RES_COM_BUF_SIZE];

namespace {

constexpr int kRequestTimeoutMs = 5000;
constexpr int kResponseTimeoutMs = 5000;
constexpr int kAdfResponseTimeoutMs = 15000;
constexpr int kRecordTimeoutMs = 30000;
constexpr int kReadRetryBudget = 10;
constexpr int kRecordReadSize = 200;

ReqCommon makeHeader(uint8_t cmdClass, uint8_t cmdCode, uint16_t dataSize = 0)
{
    ReqCommon header{};
    header.cmdStart = CMD_START;
    header.cmdClass = cmdClass;
    header.cmdCode = cmdCode;
    header.subCmdCode = 0;
    header.dataSize = dataSize;
    header.flags = CMD_FLAGS_REQUEST;
    header.reserved = 0;
    return header;
}

uint16_t headerDataSize(const uint8_t* header)
{
    return static_cast<uint16_t>(header[4] | (header[5] << 8));
}

bool isHeader(const uint8_t* buf, uint8_t cmdCode)
{
    return buf[0] == CMD_START && buf[1] == CMD_CLASS_SCAN && buf[2] == cmdCode;
}

int readResponse(int fd, int timeout)
{
    std::memset(m_ResComBuf, 0, sizeof m_ResComBuf);
    return vemo_bulk_read(fd, m_ResComBuf, sizeof m_ResComBuf, timeout);
}

void logHeader(int nth)
{
    usbLogInfo("Header type(#%d): cmdStart[0x%02X] cmdClass[0x%02X] cmdCode[0x%02X]\n", nth,
               m_ResComBuf[0], m_ResComBuf[1], m_ResComBuf[2]);
}

int rereadResponse(int fd)
{
    const int got = readResponse(fd, kResponseTimeoutMs);
    if (got > 0)
        logHeader(2);
    else
        usbLogInfo("ResponseScanner(ResCommon) #2 failed. \n");
    return got;
}

// A command that has nothing but the header, then its response.
int simpleCommand(int fd, uint8_t cmdClass, uint8_t cmdCode, CommandType type)
{
    const ReqCommon request = makeHeader(cmdClass, cmdCode);
    const int ret = RequestScanner(fd, &request, sizeof request);
    if (ret != 0)
        return ret;
    return ResponseScanner(fd, type);
}

} // namespace

int ConvertResponseFlagToErrorCode(uint8_t flag, CommandType type)
{
    switch (flag) {
    case 0x80:
        usbLogInfo("Response: Command was successfully executed\n");
        return 0;
    case 0x81:
        usbLogErr("Response: Command is invalid or not supported\n");
        return 9;
    case 0x82:
        usbLogErr("Response: Command execution has failed\n");
        return 9;
    case 0x83:
        usbLogErr("Response: Lock required to execute command\n");
        return 9;
    case 0x84:
        usbLogErr("Response: Device is currently powered off\n");
        return 9;
    case 0x85:
        usbLogErr("Response: Catastrophic error\n");
        return 9;
    case 0x86:
        usbLogErr("Response: Communication error (Host software use only. Printer will not "
                  "send this error code.)\n");
        return 9;
    case 0x88:
        if (type == CMD_TYPE_SCAN_START || type == CMD_TYPE_SCAN_POWER_ON_COMMAND) {
            usbLogErr("Response: Invalid scan request - parameter error\n");
            return 9;
        }
        if (type == CMD_TYPE_SCAN_LOCK) {
            usbLogErr("Response: Lock could not be obtained - scanner resource is already "
                      "locked\n");
            return 3;
        }
        usbLogErr("Response flag is unknown [0x%02x]\n", flag);
        return 9;
    case 0x89:
        if (type == CMD_TYPE_SCAN_LOCK) {
            usbLogErr("Response: Lock could not be obtained because device doesn't have enough "
                      "memory to perform scan\n");
            return 9;
        }
        usbLogErr("Response flag is unknown [0x%02x]\n", flag);
        return 9;
    default:
        usbLogErr("Response flag is unknown [0x%02x]\n", flag);
        return 0;
    }
}

int RequestScanner(int fd, const void* request, int size)
{
    usbLogInfo("[enter] request size = %d\n", size);
    int ret = 0;
    const int written = vemo_bulk_write(fd, request, size, kRequestTimeoutMs);
    if (written < 0) {
        usbLogErr("RequestScanner failed.\n");
        ret = 9;
    } else if (written == 0) {
        usbLogErr("RequestScanner failed.\n");
        ret = 3;
    }
    usbLogInfo("[exit] nRet[0x%08x]\n", ret);
    return ret;
}

int ResponseScanner(int fd, CommandType type)
{
    const int timeout = type == CMD_TYPE_SCAN_ADF_STATUS ? kAdfResponseTimeoutMs : kResponseTimeoutMs;
    int got = readResponse(fd, timeout);
    if (got > 0) {
        logHeader(1);
        // Answers meant for the data process or for an abort: skip them.
        while (got > 0 && isHeader(m_ResComBuf, CMD_CODE_SCAN_RECORD)) {
            usbLogInfo("ScanRecord Response recieve. Retry read.\n");
            got = rereadResponse(fd);
        }
        if (got > 0 && isHeader(m_ResComBuf, CMD_CODE_SCAN_ABORT)) {
            usbLogInfo("ScanAbort Response recieve. Retry read.\n");
            got = rereadResponse(fd);
        }
    }

    int ret;
    if (got <= 0) {
        usbLogInfo("ResponseScanner(ResCommon) #1 failed. \n");
        ret = got == 0 ? 3 : got;
    } else {
        const int dataSize = headerDataSize(m_ResComBuf);
        const int needed = dataSize + static_cast<int>(sizeof(ResCommon));
        if (dataSize != 0 && needed > static_cast<int>(sizeof m_ResComBuf)) {
            usbLogErr("m_ResComBuf is too small. needed = %d\n", needed);
            ret = 10;
        } else {
            usbLogInfo("  ** readSize = %d\n", needed);
            ret = ConvertResponseFlagToErrorCode(m_ResComBuf[6], type);
        }
    }
    usbLogInfo("[exit] nRet[0x%08x]\n", ret);
    return ret;
}

int ReadWithRetry(int fd, uint8_t* buffer, int count)
{
    int got = 0;
    int budget = kReadRetryBudget;
    while (budget > 0 && got < count) {
        const int n = vemo_bulk_read(fd, buffer + got, count - got, kRecordTimeoutMs);
        if (n >= count - got) {
            got = count;
        } else if (n > 0) {
            got += n;
            budget -= 2;
        } else {
            budget -= 1;
        }
    }
    if (got < count) {
        usbLogErr("ReadWithRetry failed.\n");
        return 9;
    }
    return 0;
}

ReqScanLock MakeScanLockRequest(const SettingInfo& info)
{
    ReqScanLock req;
    std::memset(&req, 0, sizeof req);
    req.common = makeHeader(CMD_CLASS_SCAN, CMD_CODE_SCAN_LOCK,
                            SCAN_LOCK_REQUEST_SIZE - static_cast<int>(sizeof(ReqCommon)));
    const bool blackWhite = info.bitDepth == 1;
    req.depth = blackWhite ? 1 : info.bitDepth == 8 ? 2 : 3;
    if (!blackWhite) {
        req.compressionMode = static_cast<uint8_t>(info.compType);
        req.compressionLevel =
            (info.compType == COMPRESSION_WICKED || info.compType == COMPRESSION_JPEG) ? 70 : 0;
    }
    req.filter = 3;
    req.width = info.width;
    req.height = info.height;
    req.xOffset = info.xStart;
    req.yOffset = info.yStart;
    req.xResolution = info.xResolution;
    req.yResolution = info.yResolution;
    if (info.feederEnabled) {
        if (info.xResolution == 1200) {
            req.xResolution = 600;
            req.yResolution = 600;
        }
        req.scanSource = info.isClient ? SCAN_SOURCE_ADF_MULTI_PAGE : SCAN_SOURCE_ADF_SINGLE_PAGE;
    } else {
        req.scanSource = SCAN_SOURCE_FLATBED_SINGLE_PAGE;
    }
    req.duplex = 1;
    req.backgroundRemoval = info.backgroundRemoval != 0;
    req.backgroundRemovalParam = info.backgroundRemovalParam;
    req.brightness = info.BrightnessParam;
    req.contrast = info.ContrastParam;
    return req;
}

uint8_t* getScanBuffer(uint8_t* buffer, size_t size)
{
    return static_cast<uint8_t*>(std::realloc(buffer, size));
}

int ScanStart(int fd)
{
    usbLogInfo("** %s\n", __func__);
    return simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_SCAN_START, CMD_TYPE_SCAN_START);
}

int ScanDeviceProperties(int fd, ResScanDeviceProperties* properties)
{
    usbLogInfo("** %s\n", __func__);
    const int ret = simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_DEVICE_PROPERTIES,
                                  CMD_TYPE_SCAN_DEVICE_PROPERTIES);
    if (ret == 0 && properties)
        std::memcpy(properties, m_ResComBuf, sizeof *properties);
    return ret;
}

int ScanADFStatus(int fd, ADFStatus* status)
{
    usbLogInfo("** %s\n", __func__);
    const int ret =
        simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_ADF_STATUS, CMD_TYPE_SCAN_ADF_STATUS);
    if (ret == 0 && status)
        *status = static_cast<ADFStatus>(m_ResComBuf[offsetof(ResCommon, reserved)]);
    return ret;
}

int ScanLock(int fd, const SettingInfo* info)
{
    usbLogInfo("** %s\n", __func__);
    if (!info)
        return 4;
    usbLogInfo("x:%d y:%d width:%d height:%d dpi:%d depth:%d\n", static_cast<int>(info->xStart),
               static_cast<int>(info->yStart), static_cast<int>(info->width),
               static_cast<int>(info->height), info->xResolution, info->bitDepth);
    const ReqScanLock request = MakeScanLockRequest(*info);
    const int ret = RequestScanner(fd, &request, SCAN_LOCK_REQUEST_SIZE);
    if (ret != 0)
        return ret;
    return ResponseScanner(fd, CMD_TYPE_SCAN_LOCK);
}

int ScanUnlock(int fd)
{
    usbLogInfo("** %s\n", __func__);
    return simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_SCAN_UNLOCK, CMD_TYPE_SCAN_UNLOCK);
}

int ScanGetScanSizes(int fd)
{
    usbLogInfo("** %s\n", __func__);
    return simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_GET_SCAN_SIZES,
                         CMD_TYPE_SCAN_GET_SCAN_SIZES);
}

int ScanAbort(int fd)
{
    usbLogInfo("** %s\n", __func__);
    const ReqCommon request = makeHeader(CMD_CLASS_SCAN, CMD_CODE_SCAN_ABORT);
    const int ret = RequestScanner(fd, &request, sizeof request);
    vemo_reset_device(fd);
    return ret;
}

int ScanPowerOn(int fd)
{
    usbLogInfo("** %s\n", __func__);
    const int ret = simpleCommand(fd, CMD_CLASS_DEVICE, CMD_CODE_POWER_ON,
                                  CMD_TYPE_SCAN_POWER_ON_COMMAND);
    if (ret == 0)
        usbLogInfo("ScanPowerOn Sleep: %d seconds for the scanner to warm prior to scanning.\n",
                   m_ResComBuf[offsetof(ResScanPowerOnCommand, timeToScan)]);
    return ret;
}

int ScanRecord(int fd, ScanStatus* status, uint8_t** buffer, uint16_t* capacity,
               uint16_t* readSize)
{
    usbLogInfo("** %s\n", __func__);
    uint8_t header[512];
    std::memset(header, 0, sizeof header);
    const int got = vemo_bulk_read(fd, header, kRecordReadSize, kRecordTimeoutMs);
    if (got < 0) {
        usbLogErr("ScanRecord(ResCommon) failed. \n");
        return 9;
    }
    if (isHeader(header, CMD_CODE_SCAN_ABORT)) {
        usbLogInfo("ScanAbort Command from Device.\n");
        return 2;
    }
    const int dataSize = headerDataSize(header);
    if (dataSize == 0) {
        usbLogInfo("[exit] nRet[0x%08x]\n", 0);
        return 0;
    }
    usbLogInfo("  ** status = %d, resCmd.dataSize = %d\n", header[SCAN_RECORD_STATUS_OFFSET],
               dataSize);
    const uint8_t recordStatus = header[SCAN_RECORD_STATUS_OFFSET];
    *status = static_cast<ScanStatus>(recordStatus);
    switch (recordStatus) {
    case SCAN_STATUS_OPERATION_CONTINUOUS: {
        // A record too short for its own fields has no image bytes to read.
        if (dataSize < SCAN_RECORD_FIELDS_SIZE) {
            usbLogErr("scan record too short: dataSize = %d\n", dataSize);
            return 9;
        }
        const uint16_t need = static_cast<uint16_t>(dataSize - SCAN_RECORD_FIELDS_SIZE);
        if (*capacity < need) {
            uint8_t* grown = getScanBuffer(*buffer, need);
            if (!grown) {
                usbLogErr("resize scan data buffer err\n");
                return 10;
            }
            *buffer = grown;
            *capacity = need;
        }
        const int ret = ReadWithRetry(fd, *buffer, need);
        *readSize = need;
        usbLogInfo("  ** exist scan data : readSize = %d\n", need);
        usbLogInfo("[exit] nRet[0x%08x]\n", ret);
        return ret;
    }
    case SCAN_STATUS_END_OF_DATA:
        return 5;
    case SCAN_STATUS_ABORTED_OUT_OF_MEMORY:
        return 10;
    case SCAN_STATUS_ABORTED_BY_REQUEST:
    case SCAN_STATUS_ABORTED_BY_DEVICE:
        return 2;
    case SCAN_STATUS_ABORTED_PAPER_JAM:
        return 6;
    case SCAN_STATUS_END_OF_PAGE:
    case SCAN_STATUS_BEGIN_OF_SCAN:
    case SCAN_STATUS_BEGIN_OF_PAGE:
        return 0;
    default:
        return 4;
    }
}
