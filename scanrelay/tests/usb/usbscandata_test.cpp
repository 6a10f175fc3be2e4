// The data process's record loop: page files and the record stream.
#include "usbcommanddef.h"
#include "usbrig.h"
#include "usbscandata.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <tuple>

using usbsim::Bytes;
using usbsim::ScanEvent;

namespace {

// One record as the loop writes it to the client: four little-endian 32-bit words, 16 bytes in
// all, compared field by field through std::tie.
struct Rec {
    uint32_t st;
    int32_t fileIndex;
    int32_t dataSize;
    int32_t result;
    bool operator==(const Rec& o) const
    {
        return std::tie(st, fileIndex, dataSize, result) ==
               std::tie(o.st, o.fileIndex, o.dataSize, o.result);
    }
};

std::ostream& operator<<(std::ostream& os, const Rec& r)
{
    return os << "{st " << r.st << ", page " << r.fileIndex << ", size " << r.dataSize
              << ", result " << r.result << "}";
}

uint32_t le32(const uint8_t* p)
{
    // The top byte is widened to uint32_t before the 24-bit shift, so values of 0x80 and above do
    // not shift into the sign bit of an int. Bytes 05 00 00 00 give 5.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Each byte depends on seed and position. Because i >> 8 adds one more every 256 bytes, the
// pattern does not repeat with period 256, so a shifted or dropped block changes the comparison.
Bytes pageBytes(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    return b;
}

// A scanner, a client connection and a folder for the page files.
class ScanRun {
public:
    ScanRun()
    {
        device = rig.plug(UsbRig::scanner());
        fd = rig.open(0);
        // Uses EXPECT rather than ASSERT because gtest fatal assertions need a void function.
        // client[0] goes to the loop and client[1] is read by records().
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, client), 0);
        base = out.file("vemoscandata_42_0");
    }
    ~ScanRun()
    {
        close(fd);
        close(client[0]);
        close(client[1]);
    }

    // Starts the scanner's scan and runs the loop to its end.
    int run(std::vector<ScanEvent> events)
    {
        // ScanStart must succeed before the loop starts reading records, and the loop's result is
        // passed back.
        rig.sim().setScan(device, std::move(events));
        EXPECT_EQ(ScanStart(fd), 0);
        return usbScanRecordLoop(client[0], fd, base.c_str());
    }

    std::vector<Rec> records()
    {
        // Closing the loop's write side lets recv see the end of the stream after the last record.
        // MSG_WAITALL makes each call return a full 16 bytes, and any shorter return ends the
        // list.
        shutdown(client[0], SHUT_WR);
        std::vector<Rec> recs;
        uint8_t wire[16];
        while (recv(client[1], wire, sizeof wire, MSG_WAITALL) == sizeof wire)
            recs.push_back({le32(wire), static_cast<int32_t>(le32(wire + 4)),
                            static_cast<int32_t>(le32(wire + 8)),
                            static_cast<int32_t>(le32(wire + 12))});
        return recs;
    }

    // Page files count from 0, while the fileIndex in records counts pages from 1.
    std::string page(int n) const { return base + "_" + std::to_string(n) + ".tmp"; }

    UsbRig rig;
    testkit::TempDir out{"usb-scan"};
    int device = 0;
    int fd = -1;
    int client[2] = {-1, -1};
    std::string base;
};

} // namespace

TEST(UsbScanLoop, SeveralPagesLandByteExactWithTheRecordSequence)
{
    ScanRun scan;
    const Bytes p0 = pageBytes(1500, 1), p1 = pageBytes(512, 2), p2 = pageBytes(2100, 3);
    // Pages of 1500, 512 and 2100 bytes in chunks of 1024 give data records of 1024 + 476, then
    // 512, then 1024 + 1024 + 52. The loop returns 5, the same value the final record carries.
    EXPECT_EQ(scan.run(usbsim::standardScan({p0, p1, p2}, 1024)), 5);

    EXPECT_EQ(testkit::readFile(scan.page(0)), std::string(p0.begin(), p0.end()));
    EXPECT_EQ(testkit::readFile(scan.page(1)), std::string(p1.begin(), p1.end()));
    EXPECT_EQ(testkit::readFile(scan.page(2)), std::string(p2.begin(), p2.end()));
    EXPECT_FALSE(testkit::fileExists(scan.page(3)));

    const std::vector<Rec> want = {
        {8, 0, 0, 0},                                                // begin of scan
        {9, 0, 0, 0}, {0, 1, 1024, 0}, {0, 1, 476, 0}, {7, 1, 0, 0}, // page 0
        {9, 1, 0, 0}, {0, 2, 512, 0}, {7, 2, 0, 0},                  // page 1
        {9, 2, 0, 0}, {0, 3, 1024, 0}, {0, 3, 1024, 0}, {0, 3, 52, 0}, {7, 3, 0, 0},
        {1, 3, 0, 5}, // end of data
    };
    EXPECT_EQ(scan.records(), want);
}

TEST(UsbScanLoop, EmptyReadsAreSentWithoutTheLastStatus)
{
    ScanRun scan;
    const Bytes p0 = pageBytes(600, 4);
    // Each timeout yields a record with status 0 and size 0, rather than repeating the previous
    // status 9.
    EXPECT_EQ(scan.run({ScanEvent::status_(9), ScanEvent::timeout(), ScanEvent::timeout(),
                   ScanEvent::image(p0), ScanEvent::timeout(), ScanEvent::status_(7),
                   ScanEvent::status_(1)}),
              5);
    const std::vector<Rec> want = {
        {9, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 600, 0},
        {0, 1, 0, 0}, {7, 1, 0, 0}, {1, 1, 0, 5},
    };
    EXPECT_EQ(scan.records(), want);
    EXPECT_EQ(testkit::readFile(scan.page(0)), std::string(p0.begin(), p0.end()));
    EXPECT_FALSE(testkit::fileExists(scan.page(1)));
}

TEST(UsbScanLoop, FaultsEndTheStream)
{
    struct Case {
        const char* name;
        std::vector<ScanEvent> events;
        std::vector<Rec> want;
        // SIZE_MAX means no page file may exist.
        size_t page0Size;
    };
    const Bytes img = pageBytes(2000, 5);
    const std::vector<Case> cases = {
        {"record shorter than its fields",
         {ScanEvent::status_(9), ScanEvent::image(pageBytes(100, 6)), ScanEvent::rawRecord(0, 7)},
         {{9, 0, 0, 0}, {0, 1, 100, 0}, {0, 1, 0, 9}},
         100},
        {"device vanishes mid-page",
         {ScanEvent::status_(9), ScanEvent::truncatedImage(img, 1024), ScanEvent::vanish()},
         {{9, 0, 0, 0}, {0, 1, 2000, 9}},
         0},
        {"paper jam", {ScanEvent::status_(9), ScanEvent::status_(5)},
         {{9, 0, 0, 0}, {5, 1, 0, 6}},
         0},
        {"scanner aborts",
         {ScanEvent::status_(8), ScanEvent::status_(3)},
         {{8, 0, 0, 0}, {3, 0, 0, 2}},
         SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRun scan;
        // Every fault ends the loop with a nonzero result, and the last record carries it: 9 for a
        // short record or a vanished device, 6 for the jam, 2 for the abort.
        EXPECT_NE(scan.run(c.events), 0);
        EXPECT_EQ(scan.records(), c.want);
        if (c.page0Size != SIZE_MAX)
            EXPECT_EQ(testkit::readFile(scan.page(0)).size(), c.page0Size);
        else
            EXPECT_FALSE(testkit::fileExists(scan.page(0)));
    }
}

TEST(UsbScanLoop, PageFileThatCannotBeCreatedEndsTheScan)
{
    ScanRun scan;
    // The page file is placed in a folder that does not exist. The loop returns 11 and reports it
    // in one record after the begin-of-scan record.
    scan.base = scan.out.file("missing-dir/vemoscandata_42_0");
    EXPECT_EQ(scan.run(usbsim::standardScan({pageBytes(100, 7)}, 1024)), 11);
    const std::vector<Rec> want = {{8, 0, 0, 0}, {0, 0, 0, 11}};
    EXPECT_EQ(scan.records(), want);
}
