// The daemon's USB commands and USB scans end to end: the real binary in the
// sandbox, a client on port 7003, the simulated scanner behind the node.
#include "relayrig.h"

#include <regex>
#include <tuple>

using namespace usbrelaytest;
using usbsim::ScanEvent;

namespace {

constexpr int32_t USB_FIND_DEV = 0, USB_OPEN_DEV = 1, USB_CLOSE_DEV = 2, USB_CLEAR_DEV = 3,
                  USB_RESET_DEVEP = 4, USB_SCAN_START = 5, USB_SCAN_ABORT = 6, USB_SCAN_LOCK = 7,
                  USB_SCAN_UNLOCK = 8, USB_SCAN_ADFSTATUS = 9, USB_SCAN_POWERON = 10,
                  USB_SCAN_GETSIZES = 11, USB_SCAN_DEVPROPERTIES = 12, USB_REOPEN_DEV = 18;
// After the count word the reply holds the handle, vendor and product words, then three 1024-byte
// strings at 12, 1036 and 2060: 12 + 3 × 1024 = 3084.
constexpr size_t kFindDevRes = 3084;
const char* const kScanDir = "/opt/vemo/vemo-printer-t580/scan";

// One 16-byte stream record as four little-endian words; recordsUntilEnd stops at the first
// non-zero result, and fileIndex counts pages from 1 while page files count from 0.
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

// Deterministic bytes per seed; 512 × 13 is a multiple of 256, so the i >> 9 term is what makes
// each 512-byte block differ from the one before, e.g. seed 1 gives 1 at i = 0 and 2 at i = 512.
Bytes pageBytes(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
    return b;
}

Bytes devfdReq(int32_t devfd, const std::vector<uint32_t>& more = {})
{
    Bytes b;
    put32(b, static_cast<uint32_t>(devfd));
    for (uint32_t v : more)
        put32(b, v);
    return b;
}

// The flag byte is padded to a full word; with false, a different pid still matches.
Bytes findReq(uint32_t vid, uint32_t pid, bool comparePid)
{
    Bytes b;
    put32(b, vid);
    put32(b, pid);
    b.insert(b.end(), {static_cast<uint8_t>(comparePid), 0, 0, 0});
    return b;
}

// A colour flatbed scan at 300 dpi.
Bytes lockReq(int32_t devfd)
{
    // Each 0x2C, 0x01 pair is 300 in little-endian order, one per axis.
    Bytes b;
    put32(b, static_cast<uint32_t>(devfd));
    b.insert(b.end(), {24, 0, 0, 0});
    for (uint32_t v : {0u, 2480u, 3508u, 0u, 0u})
        put32(b, v);
    b.insert(b.end(), {0x2C, 0x01, 0x2C, 0x01, 0, 0, 0, 50, 50, 0, 0, 0});
    return b;
}

// The name is zero-padded to 256 bytes after the handle; a longer name is cut to 256 bytes with no
// terminator.
Bytes nameReq(int32_t devfd, const std::string& name)
{
    Bytes b;
    put32(b, static_cast<uint32_t>(devfd));
    b.insert(b.end(), name.begin(), name.end());
    b.resize(4 + 256, 0);
    return b;
}

// Members are built in order, so the tmpfs is mounted before the daemon starts, and torn down in
// reverse: client closed, daemon killed, bus unmounted. The node itself is written in SetUp, after
// the daemon is running.
class UsbRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testkit::inSandbox());
        ASSERT_TRUE(bus.ready());
        device = bus.plug(scannerInfo(), "002");
        ASSERT_TRUE(daemon.started());
        client = std::make_unique<Client>();
        ASSERT_TRUE(client->connected());
    }

    static usbsim::DeviceInfo scannerInfo()
    {
        usbsim::DeviceInfo info;
        info.vid = 0xF3A1;
        info.pid = 0x0580;
        info.manufacturer = u"Vemo";
        info.product = u"T580";
        info.serial = u"SN0001";
        return info;
    }

    // Finds the scanner and returns its handle.
    int32_t openScanner()
    {
        // These checks are non-fatal, so a test goes on with whatever handle the first word of the
        // reply holds.
        client->send(USB_FIND_DEV, findReq(0xF3A1, 0x0580, true));
        EXPECT_EQ(client->receiveInt(), 1);
        const Bytes res = client->receive(kFindDevRes);
        const int32_t fd = static_cast<int32_t>(get32(res, 0));
        client->send(USB_OPEN_DEV, devfdReq(fd));
        EXPECT_EQ(client->receiveInt(), 0);
        return fd;
    }

    // Starts a scan; returns its base name.
    std::string startScan(int32_t devfd, int32_t expectResult = 0)
    {
        // The 260-byte reply is a result word followed by the 256-byte NUL-padded base name of the
        // page files.
        client->send(USB_SCAN_START, devfdReq(devfd));
        const Bytes res = client->receive(260);
        EXPECT_EQ(static_cast<int32_t>(get32(res, 0)), expectResult);
        return text(res, 4, 256);
    }

    std::vector<Rec> recordsUntilEnd()
    {
        std::vector<Rec> recs;
        // Capped at 1000 records, so a stream that never brings a non-zero result cannot keep the
        // test looping.
        for (int i = 0; i < 1000; ++i) {
            const Bytes r = client->receive(16);
            recs.push_back({get32(r, 0), static_cast<int32_t>(get32(r, 4)),
                            static_cast<int32_t>(get32(r, 8)), static_cast<int32_t>(get32(r, 12))});
            if (recs.back().result != 0)
                break;
        }
        return recs;
    }

    static std::string page(const std::string& base, int n)
    {
        return base + "_" + std::to_string(n) + ".tmp";
    }

    UsbBus bus;
    Daemon daemon;
    std::unique_ptr<Client> client;
    int device = 0;
};

} // namespace

TEST_F(UsbRelay, DeviceCommandsReachTheScanner)
{
    // A vendor mismatch gives count 0 and no device block, so the next read is the next command's
    // count.
    client->send(USB_FIND_DEV, findReq(0x1234, 0x0580, true));
    EXPECT_EQ(client->receiveInt(), 0);
    client->send(USB_FIND_DEV, findReq(0xF3A1, 0x9999, false));
    ASSERT_EQ(client->receiveInt(), 1);
    const Bytes found = client->receive(kFindDevRes);
    const int32_t fd = static_cast<int32_t>(get32(found, 0));
    EXPECT_GT(fd, 2);
    EXPECT_EQ(get32(found, 4), 0xF3A1u);
    EXPECT_EQ(get32(found, 8), 0x0580u);
    EXPECT_EQ(text(found, 12, 1024), "Vemo");
    EXPECT_EQ(text(found, 1036, 1024), "T580");
    EXPECT_EQ(text(found, 2060, 1024), "SN0001");

    client->send(USB_OPEN_DEV, devfdReq(fd));
    EXPECT_EQ(client->receiveInt(), 0);
    client->send(USB_SCAN_LOCK, lockReq(fd));
    EXPECT_EQ(client->receiveInt(), 0);
    // The lock request is the first command the simulator logged; of its 55 bytes the first 12 are
    // checked here.
    const Bytes lock = bus.sim().commands(device).at(0);
    ASSERT_EQ(lock.size(), 55u);
    EXPECT_EQ(Bytes(lock.begin(), lock.begin() + 12),
              (Bytes{0x1B, 0x53, 0x05, 0, 0x2F, 0, 0x80, 0, 3, 0, 0, 3}));
    EXPECT_EQ(lock[32], 1); // flatbed

    bus.sim().setAdfStatus(device, 1);
    client->send(USB_SCAN_ADFSTATUS, devfdReq(fd));
    // The feeder reply is two words: the status set on the simulator, then a result, 0 here; the
    // reopen checks below see 9 in that word.
    EXPECT_EQ(client->receive(8), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));

    // The 15 bytes set here come back unchanged after an 8-byte header, and the reply is
    // zero-padded to 28 bytes (8 + 15 + 5).
    bus.sim().setProperties(device, {2, 7, 0, 1, 3, 4, 0, 0, 0x21, 0, 0, 0, 0x0F, 0, 0x05});
    client->send(USB_SCAN_DEVPROPERTIES, devfdReq(fd));
    EXPECT_EQ(client->receive(28),
              (Bytes{0x1B, 0x53, 0x03, 0, 16, 0, 0x80, 0, 2, 7, 0, 1, 3, 4, 0, 0, 0x21, 0, 0, 0,
                     0x0F, 0, 0x05, 0, 0, 0, 0, 0}));

    for (int32_t command : {USB_SCAN_POWERON, USB_SCAN_GETSIZES, USB_SCAN_UNLOCK}) {
        client->send(command, devfdReq(fd));
        EXPECT_EQ(client->receiveInt(), 0) << command;
    }
    // The extra word is the endpoint; the simulator counts one clear-halt and one endpoint reset.
    client->send(USB_CLEAR_DEV, devfdReq(fd, {0x82}));
    EXPECT_EQ(client->receiveInt(), 0);
    client->send(USB_RESET_DEVEP, devfdReq(fd, {0x02}));
    EXPECT_EQ(client->receiveInt(), 0);
    EXPECT_EQ(bus.sim().clearHalts(device), 1);
    EXPECT_EQ(bus.sim().resetEps(device), 1);

    // 0x05 is the code the lock request carries in byte 2; flag 0x88 on a lock maps to 3, as in
    // the flag table of the command tests.
    bus.sim().setFlag(device, 0x05, 0x88);
    client->send(USB_SCAN_LOCK, lockReq(fd));
    EXPECT_EQ(client->receiveInt(), 3);

    // Reopen by serial number: a new handle, the old one is closed. An unknown
    // serial number finds nothing and leaves the old handle alone.
    auto reopenReq = [&](const std::string& serial) {
        // Handle, vid and pid, then the serial padded so that 12 + 1024 = 1036 bytes.
        Bytes reopen = devfdReq(fd, {0xF3A1, 0x0580});
        reopen.insert(reopen.end(), serial.begin(), serial.end());
        reopen.resize(1036, 0);
        return reopen;
    };
    client->send(USB_REOPEN_DEV, reopenReq("SN0002"));
    // An unknown serial answers 9 with no handle, and the old handle still gives result 0 below.
    EXPECT_EQ(client->receive(8), (Bytes{9, 0, 0, 0, 0, 0, 0, 0}));
    client->send(USB_SCAN_ADFSTATUS, devfdReq(fd));
    EXPECT_EQ(get32(client->receive(8), 4), 0u);

    client->send(USB_REOPEN_DEV, reopenReq("SN0001"));
    const Bytes reopened = client->receive(8);
    EXPECT_EQ(get32(reopened, 0), 0u);
    // A match answers 0 and a new handle; from then on the old handle gets 9.
    const int32_t fd2 = static_cast<int32_t>(get32(reopened, 4));
    EXPECT_GT(fd2, 2);
    client->send(USB_SCAN_ADFSTATUS, devfdReq(fd));
    EXPECT_EQ(client->receive(8), (Bytes{0, 0, 0, 0, 9, 0, 0, 0}));

    client->send(USB_CLOSE_DEV, devfdReq(fd2));
    EXPECT_EQ(client->receiveInt(), 0);
    // A closed handle reaches nothing.
    client->send(USB_SCAN_ADFSTATUS, devfdReq(fd2));
    EXPECT_EQ(client->receive(8), (Bytes{0, 0, 0, 0, 9, 0, 0, 0}));
}

TEST_F(UsbRelay, ScanOfSeveralPagesLandsByteExact)
{
    const Bytes p0 = pageBytes(1500, 1), p1 = pageBytes(700, 2), p2 = pageBytes(2048, 3);
    std::vector<ScanEvent> events = usbsim::standardScan({p0, p1, p2}, 1024);
    // A read that times out right after the first page began.
    events.insert(events.begin() + 2, ScanEvent::timeout());
    bus.sim().setScan(device, events);

    const int32_t fd = openScanner();
    client->send(USB_SCAN_LOCK, lockReq(fd));
    ASSERT_EQ(client->receiveInt(), 0);
    const std::string base = startScan(fd);
    // The first scan of this daemon run ends in _0; later scans count up, as the fault test
    // checks.
    EXPECT_TRUE(std::regex_match(base, std::regex(std::string(kScanDir) +
                                                  "/vemoscandata_[0-9]+_0")))
        << base;

    // Page 0's 1500 bytes arrive as 1024 + 476, page 1's 700 whole and page 2's 2048 as two
    // records of 1024; each page's records carry fileIndex one above its file number, and {1, 3,
    // 0, 5} ends the stream with result 5.
    const std::vector<Rec> want = {
        {8, 0, 0, 0},
        {9, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 1024, 0}, {0, 1, 476, 0}, {7, 1, 0, 0},
        {9, 1, 0, 0}, {0, 2, 700, 0}, {7, 2, 0, 0},
        {9, 2, 0, 0}, {0, 3, 1024, 0}, {0, 3, 1024, 0}, {7, 3, 0, 0},
        {1, 3, 0, 5},
    };
    EXPECT_EQ(recordsUntilEnd(), want);
    EXPECT_EQ(testkit::readFile(page(base, 0)), std::string(p0.begin(), p0.end()));
    EXPECT_EQ(testkit::readFile(page(base, 1)), std::string(p1.begin(), p1.end()));
    EXPECT_EQ(testkit::readFile(page(base, 2)), std::string(p2.begin(), p2.end()));
    EXPECT_FALSE(testkit::fileExists(page(base, 3)));

    client->send(USB_SCAN_UNLOCK, devfdReq(fd));
    EXPECT_EQ(client->receiveInt(), 0);
}

TEST_F(UsbRelay, AbortDuringAScanEndsItAndRemovesItsPages)
{
    // With aborts ignored the simulator stays on hold after the first page; waitForHold below
    // makes sure the daemon got that far before the page file is checked.
    bus.sim().ignoreAborts(device);
    bus.sim().setScan(device, {ScanEvent::status_(8), ScanEvent::status_(9),
                               ScanEvent::image(pageBytes(800, 4)), ScanEvent::hold()});
    const int32_t fd = openScanner();
    const std::string base = startScan(fd);
    const std::vector<Rec> sofar = {{8, 0, 0, 0}, {9, 0, 0, 0}, {0, 1, 800, 0}};
    for (const Rec& want : sofar) {
        const Bytes r = client->receive(16);
        EXPECT_EQ((Rec{get32(r, 0), static_cast<int32_t>(get32(r, 4)),
                       static_cast<int32_t>(get32(r, 8)), static_cast<int32_t>(get32(r, 12))}),
                  want);
    }
    ASSERT_TRUE(bus.sim().waitForHold(device, testkit::scaledMs(20000)));
    ASSERT_TRUE(testkit::fileExists(page(base, 0)));
    const std::string other = std::string(kScanDir) + "/keep.tmp";
    // A foreign file in the scan directory shows that the abort removes only this scan's pages.
    testkit::writeFile(other, "x");

    client->send(USB_SCAN_ABORT, nameReq(fd, base));
    EXPECT_EQ(client->receiveInt(), 0);
    EXPECT_FALSE(testkit::fileExists(page(base, 0)));
    EXPECT_TRUE(testkit::fileExists(other));
    const std::vector<Bytes> commands = bus.sim().commands(device);
    // The abort is the last command sent, and the device was reset once.
    EXPECT_EQ(commands.back(), (Bytes{0x1B, 0x53, 0x0F, 0, 0, 0, 0x80, 0}));
    EXPECT_EQ(bus.sim().resets(device), 1);

    // The next reply on the connection is the next command's, nothing else.
    bus.sim().setAdfStatus(device, 2);
    client->send(USB_SCAN_ADFSTATUS, devfdReq(fd));
    EXPECT_EQ(client->receive(8), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(UsbRelay, ScanFaultsEndTheRecordStream)
{
    struct Case {
        const char* name;
        std::vector<ScanEvent> events;
        std::vector<Rec> want;
        int pageSize; // bytes in page 0, -1 when there is no page file
    };
    const std::vector<Case> cases = {
        {"job ends at once", {ScanEvent::status_(1)}, {{1, 0, 0, 5}}, -1},
        {"record shorter than its fields",
         {ScanEvent::status_(9), ScanEvent::image(pageBytes(100, 5)), ScanEvent::rawRecord(0, 7)},
         {{9, 0, 0, 0}, {0, 1, 100, 0}, {0, 1, 0, 9}},
         100},
        {"paper jam", {ScanEvent::status_(9), ScanEvent::status_(5)}, {{9, 0, 0, 0}, {5, 1, 0, 6}}, 0},
        {"device vanishes mid-page",
         {ScanEvent::status_(9), ScanEvent::truncatedImage(pageBytes(2000, 6), 1024),
          ScanEvent::vanish()},
         {{9, 0, 0, 0}, {0, 1, 2000, 9}},
         0},
    };
    const int32_t fd = openScanner();
    int scanNo = 0;
    // All cases share one handle and one daemon, so the base name suffix counts the scans, and the
    // case where the device vanishes has to stay last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.sim().setScan(device, c.events);
        const std::string base = startScan(fd);
        EXPECT_EQ(base.substr(base.rfind('_')), "_" + std::to_string(scanNo++));
        EXPECT_EQ(recordsUntilEnd(), c.want);
        // Size 0 means the file exists but is empty, as after the jam and even after the vanished
        // device whose record reported 2000 bytes; -1 means no file at all.
        if (c.pageSize < 0)
            EXPECT_FALSE(testkit::fileExists(page(base, 0)));
        else
            EXPECT_EQ(testkit::readFile(page(base, 0)).size(), static_cast<size_t>(c.pageSize));
    }
    // The scanner is gone: commands fail, a new scan does not start.
    client->send(USB_SCAN_ADFSTATUS, devfdReq(fd));
    // Once the device is gone the feeder reply's result word is 9, and so is the start result.
    EXPECT_EQ(get32(client->receive(8), 4), 9u);
    startScan(fd, 9);
}
