/*
 * Speaks the scanner's command protocol over the bulk endpoints. A command is a header built by
 * makeHeader, sometimes followed by fields, and RequestScanner writes it. ResponseScanner then
 * reads the reply into the shared m_ResComBuf, skips stray record and abort replies, and turns the
 * flag in byte 6 into a result code. Query commands decode their answer from m_ResComBuf right
 * after a successful response, so that content is valid only until the next read. During a scan,
 * ScanRecord reads record headers itself and pulls image bytes into a caller-owned buffer through
 * ReadWithRetry.
 */
#include "usbcommanddef.h"

#include "commDef.h"
#include "usbdevice.h"
#include "vemoLog.h"
#include "wireRecord.h"

#include <cstdlib>
#include <cstring>

// Shared reply buffer. readResponse zeroes it before every read, and ScanDeviceProperties,
// ScanADFStatus and ScanPowerOn take their answers from it after a successful response.
uint8_t m_ResComBuf[kResComBufSize];

namespace {

// Timeouts in milliseconds: writes and ordinary replies wait 5 s, ADF status replies 15 s, and
// scan-record reads 30 s.
constexpr int kRequestTimeoutMs = 5000;
constexpr int kResponseTimeoutMs = 5000;
constexpr int kAdfResponseTimeoutMs = 15000;
constexpr int kRecordTimeoutMs = 30000;
// ReadWithRetry spends 1 for each empty or failed read and 2 for each short read, so it allows at
// most ten empty reads or five short ones.
constexpr int kReadRetryBudget = 10;
// Bytes asked for per record header; ScanRecord's 512-byte header buffer has room for them.
constexpr int kRecordReadSize = 200;

ReqCommon makeHeader(uint8_t cmdClass, uint8_t cmdCode, uint16_t dataSize = 0)
{
    ReqCommon header;
    header.cmdStart = CMD_START;
    header.cmdClass = cmdClass;
    header.cmdCode = cmdCode;
    header.subCmdCode = 0;
    header.dataSize = dataSize;
    header.flags = CMD_FLAGS_REQUEST;
    header.reserved = 0;
    return header;
}

// Reads the data size little-endian from bytes 4 and 5, so 0x44 then 0x04 give 0x0444, which is
// 1092.
uint16_t headerDataSize(const uint8_t* header)
{
    return static_cast<uint16_t>(header[4] | (header[5] << 8));
}

// Only scan-class replies match, and the caller must supply at least three readable bytes.
bool isHeader(const uint8_t* buf, uint8_t cmdCode)
{
    return buf[0] == CMD_START && buf[1] == CMD_CLASS_SCAN && buf[2] == cmdCode;
}

int readResponse(int fd, int timeout)
{
    // Zeroing first means bytes that a short read does not reach read as 0, not as leftovers of
    // the previous reply.
    std::memset(m_ResComBuf, 0, sizeof m_ResComBuf);
    return vemo_bulk_read(fd, m_ResComBuf, sizeof m_ResComBuf, timeout);
}

void logHeader(int nth)
{
    VemoLogInfo("Header type(#%d): cmdStart[0x%02X] cmdClass[0x%02X] cmdCode[0x%02X]\n", nth,
                m_ResComBuf[0], m_ResComBuf[1], m_ResComBuf[2]);
}

// The retry always uses the ordinary 5 s timeout, even for an ADF status command.
int rereadResponse(int fd)
{
    const int got = readResponse(fd, kResponseTimeoutMs);
    if (got > 0)
        logHeader(2);
    else
        VemoLogInfo("ResponseScanner(ResCommon) #2 failed. \n");
    return got;
}

// A command that has nothing but the header, then its response.
int simpleCommand(int fd, uint8_t cmdClass, uint8_t cmdCode, CommandType type)
{
    // A request failure is returned without reading any reply.
    uint8_t request[WireSize<ReqCommon>::value];
    encode(makeHeader(cmdClass, cmdCode), request);
    const int ret = RequestScanner(fd, request, sizeof request);
    if (ret != 0)
        return ret;
    return ResponseScanner(fd, type);
}

} // namespace

// 0x80 maps to 0, and 0x81 to 0x86 map to 9. 0x88 depends on the command: 3 for a lock, 9
// otherwise. 0x89 gives 9. Any other flag, 0x87 included, is logged as unknown but returns 0.
int ConvertResponseFlagToErrorCode(uint8_t flag, CommandType type)
{
    switch (flag) {
    case 0x80:
        VemoLogInfo("Response: Command was successfully executed\n");
        return 0;
    case 0x81:
        VemoLogErr("Response: Command is invalid or not supported\n");
        return 9;
    case 0x82:
        VemoLogErr("Response: Command execution has failed\n");
        return 9;
    case 0x83:
        VemoLogErr("Response: Lock required to execute command\n");
        return 9;
    case 0x84:
        VemoLogErr("Response: Device is currently powered off\n");
        return 9;
    case 0x85:
        VemoLogErr("Response: Catastrophic error\n");
        return 9;
    case 0x86:
        VemoLogErr("Response: Communication error (Host software use only. Printer will not "
                   "send this error code.)\n");
        return 9;
    case 0x88:
        if (type == CMD_TYPE_SCAN_START || type == CMD_TYPE_SCAN_POWER_ON_COMMAND) {
            VemoLogErr("Response: Invalid scan request - parameter error\n");
            return 9;
        }
        if (type == CMD_TYPE_SCAN_LOCK) {
            VemoLogErr("Response: Lock could not be obtained - scanner resource is already "
                       "locked\n");
            return 3;
        }
        VemoLogErr("Response flag is unknown [0x%02x]\n", flag);
        return 9;
    case 0x89:
        if (type == CMD_TYPE_SCAN_LOCK) {
            VemoLogErr("Response: Lock could not be obtained because device doesn't have enough "
                       "memory to perform scan\n");
            return 9;
        }
        VemoLogErr("Response flag is unknown [0x%02x]\n", flag);
        return 9;
    default:
        VemoLogErr("Response flag is unknown [0x%02x]\n", flag);
        return 0;
    }
}

int RequestScanner(int fd, const void* request, int size)
{
    VemoLogInfo("[enter] request size = %d\n", size);
    int ret = 0;
    // A negative write count gives 9 and zero gives 3. Any positive count, even one smaller than
    // size, gives 0.
    const int written = vemo_bulk_write(fd, request, size, kRequestTimeoutMs);
    if (written < 0) {
        VemoLogErr("RequestScanner failed.\n");
        ret = 9;
    } else if (written == 0) {
        VemoLogErr("RequestScanner failed.\n");
        ret = 3;
    }
    VemoLogInfo("[exit] nRet[0x%08x]\n", ret);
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
            VemoLogInfo("ScanRecord Response recieve. Retry read.\n");
            got = rereadResponse(fd);
        }
        // Only one abort reply is skipped, after all record replies; a record reply arriving after
        // that abort reply is not skipped again.
        if (got > 0 && isHeader(m_ResComBuf, CMD_CODE_SCAN_ABORT)) {
            VemoLogInfo("ScanAbort Response recieve. Retry read.\n");
            got = rereadResponse(fd);
        }
    }

    int ret;
    if (got <= 0) {
        VemoLogInfo("ResponseScanner(ResCommon) #1 failed. \n");
        // A reply of 0 bytes gives 3. A negative read result is returned unchanged, so -1 stays
        // -1.
        ret = got == 0 ? 3 : got;
    } else {
        const int dataSize = headerDataSize(m_ResComBuf);
        const int needed = dataSize + static_cast<int>(WireSize<ResCommon>::value);
        // needed adds the header's wire size to the announced data size. A reply announcing more
        // than the buffer holds gives 10, while a data size of 0 always passes. Only the bytes of
        // the first read are in the buffer, and needed is only logged.
        if (dataSize != 0 && needed > static_cast<int>(sizeof m_ResComBuf)) {
            VemoLogErr("m_ResComBuf is too small. needed = %d\n", needed);
            ret = 10;
        } else {
            VemoLogInfo("  ** readSize = %d\n", needed);
            ret = ConvertResponseFlagToErrorCode(m_ResComBuf[6], type);
        }
    }
    VemoLogInfo("[exit] nRet[0x%08x]\n", ret);
    return ret;
}

// Reads until count bytes have arrived or the budget is gone. With count 1000 and pieces of 400,
// 400 and 200, the budget goes 10, 8, 6 and the third read completes. Returns 9 if bytes are still
// missing, leaving what was read so far in buffer.
int ReadWithRetry(int fd, char* buffer, int count)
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
        VemoLogErr("ReadWithRetry failed.\n");
        return 9;
    }
    return 0;
}

// The depth code is 1 for 1-bit, 2 for 8-bit and 3 for any other depth. Compression is set only
// for depths other than 1, with level 70 for WICKED or JPEG and 0 otherwise. Fields not assigned
// here keep what ReqScanLock's construction gives them.
ReqScanLock MakeScanLockRequest(const SettingInfo& info)
{
    ReqScanLock req;
    // The data size covers every request byte after the header.
    req.common = makeHeader(CMD_CLASS_SCAN, CMD_CODE_SCAN_LOCK,
                            kScanLockRequestSize - WireSize<ReqCommon>::value);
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
        // With the feeder, an x resolution of 1200 sets both resolutions to 600, whatever y was.
        // isClient then picks multi-page over single-page.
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

void encodeScanLock(const ReqScanLock& req, uint8_t* out)
{
    // Zero-filling first leaves every byte not written at the fixed offsets below as 0. The header
    // occupies the bytes before offset 8.
    std::memset(out, 0, kScanLockRequestSize);
    WireOut<kScanLockRequestSize> w(out);
    w.record<0>(req.common);
    w.u8<8>(req.depth);
    w.u8<9>(req.compressionMode);
    w.u8<10>(req.compressionLevel);
    w.u8<11>(req.filter);
    w.u32<12>(req.width);
    w.u32<16>(req.height);
    w.u32<20>(req.xOffset);
    w.u32<24>(req.yOffset);
    w.u16<28>(req.xResolution);
    w.u16<30>(req.yResolution);
    w.u8<32>(req.scanSource);
    w.u8<33>(req.duplex);
    w.u8<34>(req.mirror);
    w.u8<35>(req.negative);
    w.u8<36>(req.useColorDropout);
    w.u8<37>(req.colorDropoutRed);
    w.u8<38>(req.colorDropoutBlue);
    w.u8<39>(req.colorDropoutGreen);
    w.u8<40>(req.colorDropoutThreshold);
    w.u8<41>(req.backgroundRemoval);
    w.u8<42>(req.backgroundRemovalParam);
    w.u8<43>(req.edit);
    w.u8<44>(req.descreen);
    w.u8<45>(req.brightness);
    w.u8<46>(req.contrast);
    w.u8<47>(req.originalDocumentSource);
    w.u8<48>(req.sharpen);
    w.u8<49>(req.colorTemperature);
    w.u8<50>(req.colorSaturation);
    w.u8<51>(req.useColorBalance);
    w.u8<52>(req.colorBalanceRed);
    w.u8<53>(req.colorBalanceBlue);
    w.u8<54>(req.colorBalanceGreen);
}

// Uses std::realloc: a null buffer gets fresh memory. On failure it returns null and the old block
// stays allocated, so the caller keeps its old pointer.
char* getScanBuffer(char* buffer, size_t size)
{
    return static_cast<char*>(std::realloc(buffer, size));
}

int ScanStart(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    return simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_SCAN_START, CMD_TYPE_SCAN_START);
}

int ScanDeviceProperties(int fd, ResScanDeviceProperties* properties)
{
    VemoLogInfo("** %s\n", __func__);
    const int ret = simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_DEVICE_PROPERTIES,
                                  CMD_TYPE_SCAN_DEVICE_PROPERTIES);
    if (ret == 0 && properties)
        decode(m_ResComBuf, *properties);
    return ret;
}

int ScanADFStatus(int fd, ADFStatus* status)
{
    VemoLogInfo("** %s\n", __func__);
    const int ret =
        simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_ADF_STATUS, CMD_TYPE_SCAN_ADF_STATUS);
    if (ret == 0 && status)
        *status = static_cast<ADFStatus>(m_ResComBuf[7]);
    return ret;
}

int ScanLock(int fd, const SettingInfo* info)
{
    VemoLogInfo("** %s\n", __func__);
    // A null info gives 4 before anything is written.
    if (!info)
        return 4;
    VemoLogInfo("x:%d y:%d width:%d height:%d dpi:%d depth:%d\n", static_cast<int>(info->xStart),
                static_cast<int>(info->yStart), static_cast<int>(info->width),
                static_cast<int>(info->height), info->xResolution, info->bitDepth);
    uint8_t request[kScanLockRequestSize];
    encodeScanLock(MakeScanLockRequest(*info), request);
    const int ret = RequestScanner(fd, request, sizeof request);
    if (ret != 0)
        return ret;
    return ResponseScanner(fd, CMD_TYPE_SCAN_LOCK);
}

int ScanUnlock(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    return simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_SCAN_UNLOCK, CMD_TYPE_SCAN_UNLOCK);
}

int ScanGetScanSizes(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    return simpleCommand(fd, CMD_CLASS_SCAN, CMD_CODE_GET_SCAN_SIZES,
                         CMD_TYPE_SCAN_GET_SCAN_SIZES);
}

int ScanAbort(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    uint8_t request[WireSize<ReqCommon>::value];
    // No reply is read. The device is reset whatever the write returned, and the write's result is
    // what the call returns.
    encode(makeHeader(CMD_CLASS_SCAN, CMD_CODE_SCAN_ABORT), request);
    const int ret = RequestScanner(fd, request, sizeof request);
    vemo_reset_device(fd);
    return ret;
}

int ScanPowerOn(int fd)
{
    VemoLogInfo("** %s\n", __func__);
    const int ret = simpleCommand(fd, CMD_CLASS_DEVICE, CMD_CODE_POWER_ON,
                                  CMD_TYPE_SCAN_POWER_ON_COMMAND);
    if (ret == 0)
        VemoLogInfo("ScanPowerOn Sleep: %d seconds for the scanner to warm prior to scanning.\n",
                    m_ResComBuf[8]);
    return ret;
}

int ScanRecord(int fd, ScanStatus* status, char** buffer, uint16_t* capacity, uint16_t* readSize)
{
    VemoLogInfo("** %s\n", __func__);
    uint8_t header[512];
    std::memset(header, 0, sizeof header);
    // A read of 0 bytes is not treated as an error. The header buffer was zeroed, so bytes 4 and 5
    // give a data size of 0.
    const int got = vemo_bulk_read(fd, header, kRecordReadSize, kRecordTimeoutMs);
    if (got < 0) {
        VemoLogErr("ScanRecord(ResCommon) failed. \n");
        return 9;
    }
    if (isHeader(header, CMD_CODE_SCAN_ABORT)) {
        VemoLogInfo("ScanAbort Command from Device.\n");
        return 2;
    }
    const int dataSize = headerDataSize(header);
    // An empty record returns 0 and leaves *status unchanged.
    if (dataSize == 0) {
        VemoLogInfo("[exit] nRet[0x%08x]\n", 0);
        return 0;
    }
    VemoLogInfo("  ** status = %d, resCmd.dataSize = %d\n", header[kScanRecordStatusOffset],
                dataSize);
    // *status is set before the switch, so the caller sees the record's status even when an error
    // code is returned.
    const uint8_t recordStatus = header[kScanRecordStatusOffset];
    *status = static_cast<ScanStatus>(recordStatus);
    switch (recordStatus) {
    case SCAN_STATUS_OPERATION_CONTINUOUS: {
        // A record too short for its own fields has no image bytes to read.
        if (dataSize < kScanRecordFieldsSize) {
            VemoLogErr("scan record too short: dataSize = %d\n", dataSize);
            return 9;
        }
        // need counts only the image bytes after the record's own fields, so a dataSize of
        // kScanRecordFieldsSize + 476 gives 476. The buffer only ever grows, and when it does,
        // capacity becomes exactly need.
        const uint16_t need = static_cast<uint16_t>(dataSize - kScanRecordFieldsSize);
        if (*capacity < need) {
            char* grown = getScanBuffer(*buffer, need);
            if (!grown) {
                VemoLogErr("resize scan data buffer err\n");
                return 10;
            }
            *buffer = grown;
            *capacity = need;
        }
        // *readSize is set to need even when ReadWithRetry returns 9.
        const int ret = ReadWithRetry(fd, *buffer, need);
        *readSize = need;
        VemoLogInfo("  ** exist scan data : readSize = %d\n", need);
        VemoLogInfo("[exit] nRet[0x%08x]\n", ret);
        return ret;
    }
    // End of data gives 5, out of memory 10, an abort by request or by device 2, a paper jam 6,
    // the page and scan markers 0, and any other status 4.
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
