// The scanner's command protocol against the simulated scanner.
#include "usbcommanddef.h"
#include "usbrig.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using usbsim::Bytes;
using usbsim::Scanner;
using usbsim::ScanEvent;

namespace {

// Each value surfaces in the 55-byte lock request checked below: 2480 = 0x09B0 as B0 09 00 00,
// 3508 as B4 0D 00 00, 300 as 2C 01, 60 as 0x3C and 70 as 0x46.
SettingInfo settings()
{
    SettingInfo info;
    info.bitDepth = 24;
    info.compType = COMPRESSION_JPEG;
    info.width = 2480;
    info.height = 3508;
    info.xStart = 10;
    info.yStart = 20;
    info.xResolution = 300;
    info.yResolution = 300;
    info.feederEnabled = true;
    info.backgroundRemoval = 1;
    info.backgroundRemovalParam = 5;
    info.BrightnessParam = 60;
    info.ContrastParam = 70;
    info.isClient = 1;
    return info;
}

class UsbCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Plugs the simulated scanner and opens its node; a handle of 0 or below stops the test,
        // and TearDown closes it.
        device = rig.plug(UsbRig::scanner());
        fd = rig.open(0);
        ASSERT_GT(fd, 0);
    }
    void TearDown() override { close(fd); }

    UsbRig rig;
    int device = 0;
    int fd = -1;
};

} // namespace

TEST_F(UsbCommand, LockSendsTheExactRequest)
{
    const SettingInfo info = settings();
    ASSERT_EQ(ScanLock(fd, &info), 0);
    const Bytes expected = {
        0x1B, 0x53, 0x05, 0x00, 0x2F, 0x00, 0x80, 0x00, // header, 47 bytes follow
        0x03, 0x02, 0x46, 0x03,                         // colour, JPEG, level 70, filter
        0xB0, 0x09, 0x00, 0x00, 0xB4, 0x0D, 0x00, 0x00, // 2480 x 3508
        0x0A, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, // offsets 10, 20
        0x2C, 0x01, 0x2C, 0x01,                         // 300 x 300 dpi
        0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // feeder multi-page, duplex
        0x01, 0x05, 0x00, 0x00, 0x3C, 0x46,             // background 5, brightness, contrast
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    // 8 header bytes plus the 47 announced by 0x2F make 55.
    ASSERT_EQ(expected.size(), 55u);
    // The lock reads an answer but sends one command only.
    ASSERT_EQ(rig.sim().commands(device).size(), 1u);
    EXPECT_EQ(rig.sim().commands(device)[0], expected);
}

// No fixture: building the request touches no device.
TEST(ScanLockRequest, SourceResolutionAndDepthRules)
{
    struct Case {
        uint8_t bitDepth;
        uint32_t compType;
        bool feeder;
        uint8_t isClient;
        uint16_t xRes, yRes;
        uint8_t depth, mode, level, source;
        uint16_t sentX, sentY;
    };
    // Feeder with isClient 0 sends 1200 x 1200 and 1200 x 600 as 600 x 600, source 4; with
    // isClient 1 it keeps 600 x 1200, source 3; the flatbed keeps 1200, source 1. Depths 24, 1, 8
    // become 3, 1, 2. No compression gives mode 0 level 0, WICKED mode 1 level 70, JPEG at depth 8
    // mode 2 level 70 but at depth 1 mode 0 level 0, and the unlisted type 7 passes through with
    // level 0.
    const Case cases[] = {
        {24, COMPRESSION_NONE, true, 0, 1200, 1200, 3, 0, 0, 4, 600, 600},
        {24, COMPRESSION_NONE, true, 0, 1200, 600, 3, 0, 0, 4, 600, 600},
        {24, COMPRESSION_NONE, true, 1, 600, 1200, 3, 0, 0, 3, 600, 1200},
        {24, COMPRESSION_WICKED, false, 0, 1200, 1200, 3, 1, 70, 1, 1200, 1200},
        {1, COMPRESSION_JPEG, false, 0, 300, 300, 1, 0, 0, 1, 300, 300},
        {8, COMPRESSION_JPEG, false, 0, 300, 300, 2, 2, 70, 1, 300, 300},
        {8, 7, false, 0, 300, 300, 2, 7, 0, 1, 300, 300},
    };
    for (const Case& c : cases) {
        SettingInfo info = settings();
        info.bitDepth = c.bitDepth;
        info.compType = c.compType;
        info.feederEnabled = c.feeder;
        info.isClient = c.isClient;
        info.xResolution = c.xRes;
        info.yResolution = c.yRes;
        // A backgroundRemoval of 9 still comes out as true.
        info.backgroundRemoval = 9;
        const ReqScanLock req = MakeScanLockRequest(info);
        SCOPED_TRACE(testing::Message() << int(c.bitDepth) << " " << c.compType << " " << c.feeder
                                        << " " << c.xRes << "x" << c.yRes);
        EXPECT_EQ(req.depth, c.depth);
        EXPECT_EQ(req.compressionMode, c.mode);
        EXPECT_EQ(req.compressionLevel, c.level);
        EXPECT_EQ(req.scanSource, c.source);
        EXPECT_EQ(req.xResolution, c.sentX);
        EXPECT_EQ(req.yResolution, c.sentY);
        EXPECT_EQ(req.backgroundRemoval, true);
    }
}

TEST(ResponseFlags, MapToStatusByCommand)
{
    struct Case {
        uint8_t flag;
        CommandType type;
        int status;
    };
    // In these rows 0x80 and 0x87 give 0, flags below 0x80 or above 0x89 give 0, 0x88 gives 3 for
    // a lock and 9 for the other commands, and the remaining flags from 0x81 to 0x89 give 9.
    const Case cases[] = {
        {0x80, CMD_TYPE_SCAN_LOCK, 0},
        {0x81, CMD_TYPE_SCAN_START, 9},
        {0x82, CMD_TYPE_SCAN_UNLOCK, 9},
        {0x83, CMD_TYPE_SCAN_START, 9},
        {0x84, CMD_TYPE_SCAN_ADF_STATUS, 9},
        {0x85, CMD_TYPE_SCAN_LOCK, 9},
        {0x86, CMD_TYPE_SCAN_DEVICE_PROPERTIES, 9},
        {0x87, CMD_TYPE_SCAN_LOCK, 0},
        {0x88, CMD_TYPE_SCAN_START, 9},
        {0x88, CMD_TYPE_SCAN_POWER_ON_COMMAND, 9},
        {0x88, CMD_TYPE_SCAN_LOCK, 3},
        {0x88, CMD_TYPE_SCAN_UNLOCK, 9},
        {0x89, CMD_TYPE_SCAN_LOCK, 9},
        {0x89, CMD_TYPE_SCAN_START, 9},
        {0x00, CMD_TYPE_SCAN_START, 0},
        {0x7F, CMD_TYPE_SCAN_LOCK, 0},
        {0x8A, CMD_TYPE_SCAN_START, 0},
        {0xFF, CMD_TYPE_SCAN_LOCK, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertResponseFlagToErrorCode(c.flag, c.type), c.status)
            << std::hex << int(c.flag) << " type " << std::dec << c.type;
}

TEST_F(UsbCommand, EveryCommandSendsItsHeaderAndReadsItsAnswer)
{
    ResScanDeviceProperties props;
    // These bytes land in the answer after its header: 1 and 2 as the versions, 0x0F as
    // supportProcessing, 0x34 0x12 as deviceCaps 0x1234 in little-endian order, and 3 as sources.
    rig.sim().setProperties(device, {1, 2, 1, 3, 4, 5, 0, 0, 0x0F, 0, 0, 0, 0x34, 0x12, 0x03});
    rig.sim().setAdfStatus(device, ADF_STATUS_PAPER_JAM);
    ADFStatus adf = ADF_STATUS_EMPTY;

    EXPECT_EQ(ScanStart(fd), 0);
    EXPECT_EQ(ScanDeviceProperties(fd, &props), 0);
    EXPECT_EQ(ScanADFStatus(fd, &adf), 0);
    EXPECT_EQ(ScanUnlock(fd), 0);
    EXPECT_EQ(ScanGetScanSizes(fd), 0);
    EXPECT_EQ(ScanPowerOn(fd), 0);

    EXPECT_EQ(adf, ADF_STATUS_PAPER_JAM);
    EXPECT_EQ(props.common.cmdCode, 0x03);
    EXPECT_EQ(props.common.dataSize, 16);
    EXPECT_EQ(props.majorVersion, 1);
    EXPECT_EQ(props.minorVersion, 2);
    EXPECT_EQ(props.supportProcessing, 0x0Fu);
    EXPECT_EQ(props.deviceCaps, 0x1234);
    EXPECT_EQ(props.sources, 3);

    // One 8-byte header per call, in call order; only power-on differs in the second byte.
    const std::vector<Bytes> want = {
        {0x1B, 0x53, 0x01, 0, 0, 0, 0x80, 0}, {0x1B, 0x53, 0x03, 0, 0, 0, 0x80, 0},
        {0x1B, 0x53, 0x04, 0, 0, 0, 0x80, 0}, {0x1B, 0x53, 0x06, 0, 0, 0, 0x80, 0},
        {0x1B, 0x53, 0x0A, 0, 0, 0, 0x80, 0}, {0x1B, 0x44, 0x04, 0, 0, 0, 0x80, 0},
    };
    EXPECT_EQ(rig.sim().commands(device), want);
}

TEST_F(UsbCommand, FailedAnswersBecomeStatuses)
{
    const SettingInfo info = settings();
    rig.sim().setFlag(device, CMD_CODE_SCAN_LOCK, 0x88);
    rig.sim().setFlag(device, CMD_CODE_SCAN_START, 0x88);
    rig.sim().setFlag(device, CMD_CODE_SCAN_UNLOCK, 0x88);
    // Flag 0x88 gives 3 for the lock but 9 for start and unlock, matching the flag table.
    EXPECT_EQ(ScanLock(fd, &info), 3);
    EXPECT_EQ(ScanStart(fd), 9);
    EXPECT_EQ(ScanUnlock(fd), 9);

    ADFStatus adf = ADF_STATUS_LOADED;
    rig.sim().setFlag(device, CMD_CODE_ADF_STATUS, 0x82);
    rig.sim().setAdfStatus(device, ADF_STATUS_EMPTY);
    // A failed answer leaves adf as it was: LOADED stays although the simulator holds EMPTY.
    EXPECT_EQ(ScanADFStatus(fd, &adf), 9);
    EXPECT_EQ(adf, ADF_STATUS_LOADED);

    // More response data than the response buffer holds.
    rig.sim().oversizedNextResponse(device, 193);
    // An answer larger than the response buffer gives 10.
    EXPECT_EQ(ScanGetScanSizes(fd), 10);
}

TEST_F(UsbCommand, StrayRecordsAndAbortAnswersAreSkipped)
{
    // Two records queued ahead of the unlock answer are skipped, and byte 2 of m_ResComBuf then
    // holds the unlock code, so the answer was matched to its command.
    rig.sim().strayRecordBeforeNextResponse(device);
    rig.sim().strayRecordBeforeNextResponse(device);
    EXPECT_EQ(ScanUnlock(fd), 0);
    EXPECT_EQ(m_ResComBuf[2], CMD_CODE_SCAN_UNLOCK);

    // One abort answer ahead is skipped as well, so the lock still sees its flag 0x88 and returns
    // 3.
    rig.sim().abortAnswerBeforeNextResponse(device);
    rig.sim().setFlag(device, CMD_CODE_SCAN_LOCK, 0x88);
    const SettingInfo info = settings();
    EXPECT_EQ(ScanLock(fd, &info), 3);

    // A record followed by an abort answer, in that order, are both skipped.
    rig.sim().strayRecordBeforeNextResponse(device);
    rig.sim().abortAnswerBeforeNextResponse(device);
    EXPECT_EQ(ScanStart(fd), 0);
    EXPECT_EQ(m_ResComBuf[2], CMD_CODE_SCAN_START);
}

TEST_F(UsbCommand, MissingAnswerIsBusyAndVanishedDeviceFails)
{
    // One failed IN read makes the start return 3 while its answer stays queued.
    rig.sim().failNextInReads(device, 1);
    EXPECT_EQ(ScanStart(fd), 3);
    // The answer that did not come in time is a stale one now: drain it.
    uint8_t drain[200];
    EXPECT_GT(vemo_bulk_read(fd, drain, sizeof drain, 5000), 0);

    // Once the device is gone, both the command and a bare response read fail.
    rig.sim().vanish(device);
    EXPECT_EQ(ScanUnlock(fd), 9);
    EXPECT_LT(ResponseScanner(fd, CMD_TYPE_SCAN_UNLOCK), 0);
}

TEST_F(UsbCommand, AbortSendsRequestAndResetsWithoutReadingAnswer)
{
    // The abort logs one command and one reset and returns 0 without reading an answer; on a
    // vanished device it gives 9.
    EXPECT_EQ(ScanAbort(fd), 0);
    ASSERT_EQ(rig.sim().commands(device).size(), 1u);
    EXPECT_EQ(rig.sim().commands(device)[0], (Bytes{0x1B, 0x53, 0x0F, 0, 0, 0, 0x80, 0}));
    EXPECT_EQ(rig.sim().resets(device), 1);
    // The scanner's answer is still waiting on the IN endpoint.
    uint8_t answer[200];
    ASSERT_EQ(vemo_bulk_read(fd, answer, sizeof answer, 5000), 8);
    EXPECT_EQ(answer[2], CMD_CODE_SCAN_ABORT);

    rig.sim().vanish(device);
    EXPECT_EQ(ScanAbort(fd), 9);
}

TEST_F(UsbCommand, RecordStatusesMapToResults)
{
    struct Case {
        uint8_t status;
        int result;
    };
    // Each header declares 23 bytes, a record with no image. Statuses 7 to 9 give 0, 1 gives 5, 2
    // gives 10, 3 and 4 give 2, 5 gives 6, and 6, 10 and 255 give 4; the status is written back
    // and the buffer stays null.
    const Case cases[] = {{1, 5}, {2, 10}, {3, 2}, {4, 2}, {5, 6}, {6, 4},
                          {7, 0}, {8, 0},  {9, 0}, {10, 4}, {255, 4}};
    for (const Case& c : cases) {
        rig.sim().queueIn(device, Scanner::recordHeader(c.status, 23));
        ScanStatus status = SCAN_STATUS_END_OF_DATA;
        char* buffer = nullptr;
        uint16_t capacity = 0, readSize = 0;
        EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), c.result)
            << int(c.status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(readSize, 0);
        EXPECT_EQ(buffer, nullptr);
    }
}

TEST_F(UsbCommand, DataRecordGrowsBufferToTheNeedAndReadsTheImage)
{
    Bytes image(1000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    // The header declares 1023 bytes, 23 of them its own, so 1000 image bytes follow in two
    // pieces; the 16-byte buffer grows to exactly 1000, not to the declared 1023.
    rig.sim().queueIn(device, Scanner::recordHeader(0, 1023));
    rig.sim().queueIn(device, Bytes(image.begin(), image.begin() + 512));
    rig.sim().queueIn(device, Bytes(image.begin() + 512, image.end()));

    ScanStatus status = SCAN_STATUS_BEGIN_OF_PAGE;
    char* buffer = static_cast<char*>(std::malloc(16));
    uint16_t capacity = 16, readSize = 0;
    EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), 0);
    EXPECT_EQ(status, SCAN_STATUS_OPERATION_CONTINUOUS);
    EXPECT_EQ(capacity, 1000);
    EXPECT_EQ(readSize, 1000);
    EXPECT_EQ(Bytes(buffer, buffer + 1000), image);

    // A smaller record keeps the buffer.
    rig.sim().queueIn(device, Scanner::recordHeader(0, 23 + 4));
    rig.sim().queueIn(device, {9, 8, 7, 6});
    EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), 0);
    EXPECT_EQ(capacity, 1000);
    EXPECT_EQ(readSize, 4);
    EXPECT_EQ(buffer[3], 6);
    std::free(buffer);
}

TEST_F(UsbCommand, RecordEdgeCases)
{
    ScanStatus status = SCAN_STATUS_BEGIN_OF_PAGE;
    char* buffer = nullptr;
    uint16_t capacity = 0, readSize = 0;

    // No record in time: nothing happened, the status stays.
    EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), 0);
    EXPECT_EQ(status, SCAN_STATUS_BEGIN_OF_PAGE);

    // The scanner's own abort.
    rig.sim().queueIn(device, {0x1B, 0x53, 0x0F, 0, 0, 0, 0x80, 0});
    // The abort header read as a record gives 2.
    EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), 2);

    // A data record too short for its own fields is an error, not a huge read.
    for (int size : {1, 10, 22}) {
        // Sizes below 23 give 9 before anything is allocated or read: capacity stays 0 and all 100
        // queued bytes are still there to drain.
        rig.sim().queueIn(device, Scanner::recordHeader(0, static_cast<uint16_t>(size)));
        rig.sim().queueIn(device, Bytes(100, 0x33));
        EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), 9) << size;
        EXPECT_EQ(capacity, 0);
        EXPECT_EQ(readSize, 0);
        uint8_t rest[200];
        EXPECT_EQ(vemo_bulk_read(fd, rest, sizeof rest, 5000), 100);
    }

    // An image that never arrives fails after the retry budget.
    rig.sim().queueIn(device, Scanner::recordHeader(0, 23 + 100));
    EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), 9);

    // A vanished device also gives 9.
    rig.sim().vanish(device);
    EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), 9);
    std::free(buffer);
}

TEST_F(UsbCommand, ReadWithRetryBudget)
{
    char buf[1000];
    // A zero length succeeds without reading.
    EXPECT_EQ(ReadWithRetry(fd, buf, 0), 0);

    // Partial reads cost two tries: four of them still fit the budget...
    rig.sim().limitInReads(device, 100);
    rig.sim().queueIn(device, Bytes(400, 1));
    EXPECT_EQ(ReadWithRetry(fd, buf, 400), 0);
    // ...five leave bytes missing.
    rig.sim().queueIn(device, Bytes(1000, 2));
    // The failed call took five reads of 100 bytes, so 500 of the 1000 stay queued; they are
    // drained as 100 while the limit holds and 400 after it is lifted.
    EXPECT_EQ(ReadWithRetry(fd, buf, 1000), 9);
    uint8_t rest[512];
    EXPECT_EQ(vemo_bulk_read(fd, rest, 100, 5000), 100);
    rig.sim().limitInReads(device, 0);
    EXPECT_EQ(vemo_bulk_read(fd, rest, sizeof rest, 5000), 400);

    // Empty reads cost one: nine time-outs and then the data succeed.
    rig.sim().failNextInReads(device, 9);
    rig.sim().queueIn(device, Bytes(300, 3));
    EXPECT_EQ(ReadWithRetry(fd, buf, 300), 0);
    EXPECT_EQ(buf[299], 3);
    // With ten failed reads ahead of the data the call gives 9.
    rig.sim().failNextInReads(device, 10);
    rig.sim().queueIn(device, Bytes(300, 4));
    EXPECT_EQ(ReadWithRetry(fd, buf, 300), 9);
}

TEST_F(UsbCommand, TransfersUseTheirSizesAndTimeouts)
{
    using Lines = std::vector<std::string>;
    const SettingInfo info = settings();
    ADFStatus adf = ADF_STATUS_EMPTY;
    ResScanDeviceProperties props;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<int()> run;
        Lines want;
    };
    // Each line is one logged transfer: direction, requested length and timeout in ms, or a reset
    // or control transfer. Commands send 8 bytes (the lock 55) and read up to 200 with a 5000 ms
    // timeout; the feeder status waits 15000 on its first read only.
    const std::vector<Case> cases = {
        {"start", [] {}, [&] { return ScanStart(fd); }, {"out 8 t5000", "in 200 t5000"}},
        {"lock", [] {}, [&] { return ScanLock(fd, &info); }, {"out 55 t5000", "in 200 t5000"}},
        {"unlock", [] {}, [&] { return ScanUnlock(fd); }, {"out 8 t5000", "in 200 t5000"}},
        {"sizes", [] {}, [&] { return ScanGetScanSizes(fd); }, {"out 8 t5000", "in 200 t5000"}},
        {"power on", [] {}, [&] { return ScanPowerOn(fd); }, {"out 8 t5000", "in 200 t5000"}},
        {"properties", [] {}, [&] { return ScanDeviceProperties(fd, &props); },
         {"out 8 t5000", "in 200 t5000"}},
        {"feeder status waits longer", [] {}, [&] { return ScanADFStatus(fd, &adf); },
         {"out 8 t5000", "in 200 t15000"}},
        {"re-reads after a stray record wait the usual time",
         [&] {
             rig.sim().strayRecordBeforeNextResponse(device);
             rig.sim().abortAnswerBeforeNextResponse(device);
         },
         [&] { return ScanADFStatus(fd, &adf); },
         {"out 8 t5000", "in 200 t15000", "in 200 t5000", "in 200 t5000"}},
        {"abort resets the device and reads nothing", [] {}, [&] { return ScanAbort(fd); },
         {"out 8 t5000", "reset"}},
        // A failed read probes the device with the language list.
        {"missing answer", [&] { rig.sim().failNextInReads(device, 1); },
         [&] { return ScanStart(fd) == 3 ? 0 : -1; },
         {"out 8 t5000", "in 200 t5000", "ctl 0300 0000 256 t1000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drop whatever an earlier case left on the IN endpoint.
        uint8_t drain[200];
        while (vemo_bulk_read(fd, drain, sizeof drain, 1) > 0) {
        }
        // prepare only queues on the simulator and the log is cleared after it, so only the run's
        // own transfers are compared; the missing-answer run turns its expected 3 into 0 so one
        // check fits every case.
        c.prepare();
        rig.sim().clearTransfers(device);
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(describe(rig.sim().transfers(device)), c.want);
    }
}

TEST_F(UsbCommand, ScanRecordReadsHeaderThenImageInPieces)
{
    Bytes image(1000, 0x5C);
    // Record reads wait 30000 ms each: a 200-byte read for the header, then the 1000-byte image
    // requested as 512 and then the remaining 488.
    rig.sim().queueIn(device, Scanner::recordHeader(0, 23 + 1000));
    rig.sim().queueIn(device, Bytes(image.begin(), image.begin() + 512));
    rig.sim().queueIn(device, Bytes(image.begin() + 512, image.end()));
    rig.sim().clearTransfers(device);
    ScanStatus status = SCAN_STATUS_BEGIN_OF_PAGE;
    char* buffer = nullptr;
    uint16_t capacity = 0, readSize = 0;
    EXPECT_EQ(ScanRecord(fd, &status, &buffer, &capacity, &readSize), 0);
    std::free(buffer);
    EXPECT_EQ(describe(rig.sim().transfers(device)),
              (std::vector<std::string>{"in 200 t30000", "in 512 t30000", "in 488 t30000"}));
}

TEST_F(UsbCommand, ResponseSkipsRecordsThenOneAbortAnswer)
{
    const Bytes record = Scanner::recordHeader(SCAN_STATUS_END_OF_PAGE, 23);
    const Bytes abortAnswer = {0x1B, 0x53, 0x0F, 0, 0, 0, 0x80, 0};
    const Bytes ok = {0x1B, 0x53, 0x06, 0, 0, 0, 0x80, 0};
    const Bytes failed = {0x1B, 0x53, 0x06, 0, 0, 0, 0x82, 0};
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        int result;
        uint8_t answeredCode; // code in the response buffer afterwards
    };
    // Any number of records before the answer are skipped, then at most one abort answer; a second
    // abort answer, or a record after an abort answer, is taken as the answer itself, which is why
    // those rows return 0 with 0x0F or 0x02 in the buffer. With nothing after the skipped packets
    // the result is 3 and byte 2 reads 0.
    const Case cases[] = {
        {"records, then the answer", {record, record, record, ok}, 0, 0x06},
        {"abort answer, then the answer", {abortAnswer, failed}, 9, 0x06},
        {"record, abort answer, answer", {record, abortAnswer, failed}, 9, 0x06},
        {"only one abort answer is skipped", {abortAnswer, abortAnswer, failed}, 0, 0x0F},
        {"no records after the abort answer", {abortAnswer, record, failed}, 0, 0x02},
        {"a record and then nothing", {record}, 3, 0x00},
        {"an abort answer and then nothing", {abortAnswer}, 3, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Bytes& p : c.packets)
            rig.sim().queueIn(device, p);
        EXPECT_EQ(ResponseScanner(fd, CMD_TYPE_SCAN_UNLOCK), c.result);
        EXPECT_EQ(m_ResComBuf[2], c.answeredCode);
        uint8_t drain[200];
        // Packets left unread, such as the flagged answer in rows where an earlier packet was
        // taken as the answer, are drained before the next case.
        while (vemo_bulk_read(fd, drain, sizeof drain, 1) > 0) {
        }
    }
}
