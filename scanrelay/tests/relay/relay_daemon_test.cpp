// The real daemon binary in a sandbox with its own network, driven by a
// protocol client and talking to the simulated network scanner at 127.0.0.2.
#include "daemon_harness.h"
#include "netscanner.h"
#include "relay_client.h"
#include "testkit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace relaytest {

bool operator==(const TcpRecord& a, const TcpRecord& b)
{
    return a.result == b.result && a.bufferLen == b.bufferLen && a.fileIndex == b.fileIndex &&
           a.st == b.st;
}

std::ostream& operator<<(std::ostream& o, const TcpRecord& r)
{
    return o << "{result " << r.result << ", len " << r.bufferLen << ", index " << r.fileIndex
             << ", st " << r.st << "}";
}

} // namespace relaytest

using namespace relaytest;
using netscanner::Page;
using netscanner::Script;
using netscanner::SimScanner;
using netscanner::StreamFault;

namespace {

constexpr const char* kScannerIp = "127.0.0.2";
const std::string kInfoLog = std::string(kScanDir) + "/vemo_scan_info.log";
const std::string kErrLog = std::string(kScanDir) + "/vemo_scan_err.log";
// The daemon's fixed bounds: connection processes alive at once and the size
// of each log (as the README gives them), and how long it waits for the
// scanner's answer to an abort.
constexpr size_t kMaxConnections = 128;
constexpr size_t kLogCap = 32u << 20;
constexpr std::chrono::milliseconds kDaemonAbortWait(5000);

enum Command : int32_t {
    FIND_DEV = 0, OPEN_DEV, CLOSE_DEV, CLEAR_DEV, RESET_DEVEP, USB_START, USB_ABORT, LOCK,
    UNLOCK, ADF, POWERON, GETSIZES, DEVPROPS, SEND_OSL, TCP_START, TCP_ABORT, TCP_ADF,
    TCP_DEVPROPS, REOPEN, DELETE_FILE
};

struct Suite {
    DaemonHarness daemon;
    SimScanner scanner{kScannerIp};
};
Suite* suite = nullptr;

class RelayEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(testkit::inSandbox()) << "run through the sandbox";
        suite = new Suite;
        std::string error;
        ASSERT_TRUE(suite->daemon.start(SCANRELAY_BINARY, &error)) << error;
        ASSERT_TRUE(suite->scanner.start(&error)) << error;
    }

    void TearDown() override
    {
        // Every client is gone: no connection or data process is left, and
        // the listener holds no more descriptors than at the start.
        const pid_t daemon = suite->daemon.pid();
        EXPECT_TRUE(testkit::waitFor([&] { return childrenOf(daemon).empty(); },
                                     std::chrono::seconds(30)));
        EXPECT_EQ(descriptorTargets(daemon),
                  (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null", kErrLog, kInfoLog,
                                            "socket"}));

        const int status = suite->daemon.quit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        const std::string info = readText(kInfoLog);
        EXPECT_NE(info.find("[VemoScanSDK] I got a signal 3\nI'm quitting.\n[VemoScanSDK] parent pro exit\n"),
                  std::string::npos);
        const std::string err = readText(kErrLog);
        const std::string interrupted = "[VemoScanSDK] accept err\n";
        EXPECT_TRUE(err.size() >= interrupted.size() &&
                    err.compare(err.size() - interrupted.size(), interrupted.size(), interrupted) == 0)
            << "the quit ends the listener's wait like a failed accept";
        EXPECT_TRUE(testkit::waitFor([] {
            reapChildren();
            return childrenOf(getpid()).empty();
        }));
        EXPECT_TRUE(listDir(suite->daemon.reportDir()).empty()) << "sanitizer reports";
        std::vector<std::string> left = listDir(kScanDir);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"tmp", "vemo_scan_err.log", "vemo_scan_info.log"}));
        suite->scanner.stop();
        delete suite;
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new RelayEnvironment);

std::string field(const Bytes& b, size_t offset)
{
    return std::string(b.c_str() + offset);
}

struct StartReply {
    int32_t result = -1;
    int32_t dataSocket = 0;
    std::string baseName;
};

StartReply startNetworkScan(RelayClient& c, const Settings& s = Settings(), int32_t dataSocket = 0,
                            const std::string& address = kScannerIp)
{
    EXPECT_TRUE(c.send(TCP_START, vemoSocketBytes(dataSocket, address) + settingBytes(s)));
    Bytes reply = c.receive(264);
    if (reply.size() != 264) {
        ADD_FAILURE() << "short start reply";
        return {};
    }
    return {geti32(reply, 0), geti32(reply, 4), field(reply, 8)};
}

std::vector<TcpRecord> readRecords(RelayClient& c)
{
    std::vector<TcpRecord> records;
    while (true) {
        Bytes b = c.receive(16);
        if (b.size() != 16) {
            ADD_FAILURE() << "record stream cut after " << records.size() << " records";
            break;
        }
        records.push_back(tcpRecord(b));
        if (records.back().result != 0)
            break;
    }
    return records;
}

// The records a complete job of `pages` gives: a page's begin carries its own
// index, its data the next one; the job's end carries result 5, status 1.
std::vector<TcpRecord> expectedRecords(const std::vector<Page>& pages)
{
    std::vector<TcpRecord> out;
    int32_t index = 0;
    for (const Page& p : pages) {
        out.push_back({0, 0, index, 9});
        ++index;
        for (const std::string& b : p.blocks)
            out.push_back({0, static_cast<int32_t>(b.size()), index, 0});
    }
    out.push_back({5, 0, index, 1});
    return out;
}

std::string pageFile(const std::string& base, int page)
{
    return base + "_" + std::to_string(page) + ".tmp";
}

pid_t connectionPid(const std::string& baseName)
{
    std::smatch m;
    std::regex form(std::string(kScanDir) + "/vemoscandata_([0-9]+)_([0-9]+)");
    return std::regex_match(baseName, m, form) ? std::stoi(m[1]) : -1;
}

void deletePage(RelayClient& c, const std::string& path)
{
    EXPECT_TRUE(c.send(DELETE_FILE, textField(path, 256)));
}

// A reply that proves every earlier command has been handled: the daemon
// serves one connection's commands in order.
void expectInSync(RelayClient& c)
{
    ASSERT_TRUE(c.send(OPEN_DEV, int32Bytes(0)));
    EXPECT_EQ(c.receive(4), int32Bytes(0));
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The connection process that a client just connected got.
pid_t newConnectionProcess(const std::vector<pid_t>& before)
{
    for (pid_t p : childrenOf(suite->daemon.pid())) {
        if (std::find(before.begin(), before.end(), p) == before.end())
            return p;
    }
    return -1;
}

std::string pattern(char seed, size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
}

Script pagesScript(std::vector<Page> pages)
{
    Script s;
    s.pages = std::move(pages);
    return s;
}

} // namespace

TEST(RelayDaemon, UsbCommandsAnswerAsForAnUnreachableDevice)
{
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    const Bytes handle = int32Bytes(77); // never handed out on this connection
    Bytes findReq(12, '\0');
    put32(findReq, 0, 0xFFFF);
    put32(findReq, 4, 0x0001);
    findReq[8] = 1;
    ASSERT_TRUE(c.send(FIND_DEV, findReq));
    const int32_t count = geti32(c.receive(4), 0);
    EXPECT_TRUE(count == 0 || count == -1) << count; // none found, or no device root

    Bytes reopen = handle + int32Bytes(0xFFFF) + int32Bytes(1) + textField("SN1", 1024);
    struct Case {
        Command command;
        Bytes request;
        Bytes reply;
    } cases[] = {
        {OPEN_DEV, handle, int32Bytes(0)},
        {CLOSE_DEV, handle, int32Bytes(0)},
        {CLEAR_DEV, handle + int32Bytes(0x82), int32Bytes(9)},
        {RESET_DEVEP, handle + int32Bytes(0x02), int32Bytes(9)},
        {USB_ABORT, handle + textField("", 256), int32Bytes(9)},
        {LOCK, handle + settingBytes(Settings()), int32Bytes(9)},
        {UNLOCK, handle, int32Bytes(9)},
        {ADF, handle, int32Bytes(0) + int32Bytes(9)},
        {POWERON, handle, int32Bytes(9)},
        {GETSIZES, handle, int32Bytes(9)},
        {DEVPROPS, handle, Bytes(24, '\0') + int32Bytes(9)},
        {REOPEN, reopen, int32Bytes(9) + int32Bytes(0)},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(c.send(k.command, k.request));
        EXPECT_EQ(c.receive(k.reply.size()), k.reply) << "command " << k.command;
    }

    // A failed start answers with its result and the base name, and no
    // record follows; the next start counts on.
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_TRUE(c.send(USB_START, handle));
        Bytes reply = c.receive(260);
        ASSERT_EQ(reply.size(), 260u);
        EXPECT_EQ(geti32(reply, 0), 9);
        const std::string base = field(reply, 4);
        EXPECT_GT(connectionPid(base), 0) << base;
        EXPECT_EQ(base.substr(base.size() - 2), "_" + std::to_string(scan));
    }
    expectInSync(c);
}

TEST(RelayDaemon, NetworkQueriesReachTheScannerAndAnswer)
{
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    suite->scanner.setScript(Script());
    const size_t oslBefore = suite->scanner.received(5000).size();

    ASSERT_TRUE(c.send(SEND_OSL, vemoSocketBytes(0, kScannerIp) + int32Bytes(1)));
    Bytes head = c.receive(8);
    const std::string reply = Script().oslReply;
    EXPECT_EQ(head, int32Bytes(0) + int32Bytes(static_cast<int32_t>(reply.size())));
    EXPECT_EQ(c.receive(reply.size()), reply);
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<method name=\"getAttribute\" "
        "requestID=\"10002\">\r\n  <arg name=\"objName\">mfp.profileFactory</arg>\r\n  "
        "<arg name=\"attribName\">getList</arg>\r\n</method>\r\n";
    std::string length(4, '\0');
    length[3] = static_cast<char>(xml.size());
    length[2] = static_cast<char>(xml.size() >> 8);
    const auto osl = suite->scanner.received(5000);
    ASSERT_EQ(osl.size(), oslBefore + 1);
    EXPECT_EQ(osl.back(), length + xml);

    ASSERT_TRUE(c.send(TCP_ADF, vemoSocketBytes(0, kScannerIp)));
    EXPECT_EQ(c.receive(8), int32Bytes(0) + int32Bytes(2));

    ASSERT_TRUE(c.send(TCP_DEVPROPS, vemoSocketBytes(0, kScannerIp)));
    Bytes caps(36, '\0');
    caps[0] = 1;  // DUPLEX=true
    caps[1] = 1;  // COLOR=COLOR
    put32(caps, 4, 75);
    put32(caps, 8, 1200);
    put32(caps, 12, 1);
    put32(caps, 16, 3);
    caps[21] = 1; // PROFILE=ENABLED
    put32(caps, 24, 2550);
    put32(caps, 28, 4200);
    put32(caps, 32, 300);
    EXPECT_EQ(c.receive(40), int32Bytes(0) + caps);

    // Addresses that are not a reachable dotted IPv4 scanner fail with 9.
    for (const std::string& bad : {std::string("127.0.0.3"), std::string("localhost"),
                                   std::string("127.0.0.02"), std::string(16, '1')}) {
        Bytes socket = int32Bytes(0) + bad.substr(0, 16);
        socket.resize(20, '\0');
        ASSERT_TRUE(c.send(SEND_OSL, socket + int32Bytes(0)));
        EXPECT_EQ(c.receive(8), int32Bytes(9) + int32Bytes(0)) << bad;
    }
}

TEST(RelayDaemon, NetworkScanOfSeveralPagesArrivesByteExact)
{
    const std::vector<Page> pages = {
        {{pattern('a', 1000), pattern('b', 70000)}},
        {{pattern('c', 3000)}},
        {{pattern('d', 10), pattern('e', 1)}},
    };
    suite->scanner.setScript(pagesScript(pages));
    const size_t httpBefore = suite->scanner.received(80).size();
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    Settings s;
    s.contrast = 41;
    s.brightness = 12;
    std::vector<std::string> files;
    for (int scan = 0; scan < 2; ++scan) {
        StartReply start = startNetworkScan(c, s);
        ASSERT_EQ(start.result, 0);
        EXPECT_GT(start.dataSocket, 2);
        EXPECT_EQ(start.baseName.substr(start.baseName.size() - 2), "_" + std::to_string(scan));
        EXPECT_GT(connectionPid(start.baseName), 0) << start.baseName;

        EXPECT_EQ(readRecords(c), expectedRecords(pages));
        for (size_t p = 0; p < pages.size(); ++p) {
            std::string expected;
            for (const std::string& b : pages[p].blocks)
                expected += b;
            const std::string path = pageFile(start.baseName, static_cast<int>(p));
            EXPECT_EQ(testkit::readFile(path), expected) << path;
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0666u); // the client reads and removes them
            files.push_back(path);
            deletePage(c, path);
        }
        EXPECT_FALSE(testkit::fileExists(pageFile(start.baseName, 3)));
    }
    expectInSync(c);
    for (const std::string& f : files)
        EXPECT_FALSE(testkit::fileExists(f)) << f;

    // The scan form went to port 80 byte for byte.
    const auto http = suite->scanner.received(80);
    ASSERT_EQ(http.size(), httpBefore + 2);
    const std::string& request = http[httpBefore];
    std::smatch name;
    ASSERT_TRUE(std::regex_search(request, name, std::regex("&NAME=([^&]*)&")));
    const std::string body =
        "SCANTYPE=2&ADVCONTRAST=41&BACKGROUNDREMOVAL=&COMPRESSION=JPEG&CONTRAST=MIXED&DARKNESS=12&"
        "DEPTH=24&DOCSOURCE=0&EDGETOEDGE=0&IPADDRESS=192.168.100.100&JPEGQUALITY=&KEEPALIVE=0&"
        "NAME=" + name[1].str() + "&ORIENTATION=PORTRAIT&RESOLUTION=300&SCANSOURCE=7&SHARPNESS=0&"
        "START_NOW=1&TCPPORT=2080&TYPE=RAW&SINGLEPAGE=&CUSTOM_WIDTH=2480&CUSTOM_HEIGHT=3508&"
        "OFFSETX=0&OFFSETY=0&";
    EXPECT_EQ(request,
              "POST /netscan/post HTTP/1.1\r\nConnection: Keep-Alive\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Accept: text/html, image/gif, image/jpeg, *;q=.2, */*; q=.2\r\n"
              "User-Agent: HttpScanConnection\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nHost: 192.168.100.100\r\n\r\n" + body);

    // A new connection counts its scans from 0 again, under its own pid.
    RelayClient other;
    ASSERT_TRUE(other.connectTo());
    StartReply start = startNetworkScan(other);
    ASSERT_EQ(start.result, 0);
    EXPECT_EQ(start.baseName.substr(start.baseName.size() - 2), "_0");
    EXPECT_NE(connectionPid(start.baseName), connectionPid(files.front().substr(0, files.front().rfind('_'))));
    readRecords(other);
    for (int p = 0; p < 3; ++p)
        deletePage(other, pageFile(start.baseName, p));
    expectInSync(other);
}

// Blocks that arrive together are relayed together; each record still
// comes only once its bytes are in the page file, and none is held back
// while the scanner pauses.
TEST(RelayDaemon, RecordsFollowTheirBytesIntoThePageFile)
{
    std::vector<Page> pages(2);
    for (size_t b = 0; b < 400; ++b)
        pages[b % 2].blocks.push_back(pattern(static_cast<char>('A' + b % 50), 1 + (b * 977) % 6000));
    pages[0].blocks.insert(pages[0].blocks.begin() + 100, pattern('x', 999999)); // the largest block
    pages[1].blocks.insert(pages[1].blocks.begin() + 7, pattern('y', 300000));
    pages[1].blocks.push_back(std::string()); // an empty block
    Script script = pagesScript(pages);
    const size_t pauseAt = 150;
    script.fault = {StreamFault::Pause, 1, pauseAt};
    suite->scanner.setScript(script);
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    StartReply start = startNetworkScan(c);
    ASSERT_EQ(start.result, 0);

    const std::vector<TcpRecord> expected = expectedRecords(pages);
    // The records before the pause: page 0 whole, then page 1's begin and
    // its blocks up to the pause.
    const size_t beforePause = 1 + pages[0].blocks.size() + 1 + pauseAt;
    std::vector<TcpRecord> records;
    std::vector<size_t> announced(pages.size(), 0);
    while (records.size() < expected.size()) {
        if (records.size() == beforePause) {
            ASSERT_TRUE(suite->scanner.streamPaused());
            suite->scanner.release();
        }
        const Bytes b = c.receive(16);
        ASSERT_EQ(b.size(), 16u) << "after " << records.size() << " records";
        const TcpRecord r = tcpRecord(b);
        records.push_back(r);
        if (r.result != 0 || r.st != 0)
            continue;
        const size_t page = static_cast<size_t>(r.fileIndex - 1);
        ASSERT_LT(page, pages.size());
        announced[page] += static_cast<size_t>(r.bufferLen);
        struct stat st {};
        ASSERT_EQ(stat(pageFile(start.baseName, static_cast<int>(page)).c_str(), &st), 0);
        ASSERT_GE(static_cast<size_t>(st.st_size), announced[page]) << "record " << records.size();
    }
    EXPECT_EQ(records, expected);
    for (size_t p = 0; p < pages.size(); ++p) {
        std::string bytes;
        for (const std::string& b : pages[p].blocks)
            bytes += b;
        EXPECT_EQ(testkit::readFile(pageFile(start.baseName, static_cast<int>(p))), bytes);
        deletePage(c, pageFile(start.baseName, static_cast<int>(p)));
    }
    expectInSync(c);
}

TEST(RelayDaemon, RefusedScanStartsSendNoRecords)
{
    struct Case {
        const char* name;
        std::string result;
        bool closeData;
        int32_t expected;
    } cases[] = {
        {"device busy", "91", false, 3},
        {"bad field", "1", false, 4},
        {"no RESULT line", "", false, 3},
        {"data port closes at once", "0", true, 9},
    };
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    for (const Case& k : cases) {
        Script script = pagesScript({{{"x"}}});
        script.result = k.result;
        script.closeDataAtOnce = k.closeData;
        suite->scanner.setScript(script);
        StartReply start = startNetworkScan(c, Settings(), 12345);
        EXPECT_EQ(start.result, k.expected) << k.name;
        // The handle it carried, or -1 once the data port was tried.
        EXPECT_EQ(start.dataSocket, k.closeData ? -1 : 12345) << k.name;
        expectInSync(c); // no record came before this reply
        EXPECT_FALSE(testkit::fileExists(pageFile(start.baseName, 0))) << k.name;
    }
}

TEST(RelayDaemon, PageFileThatCannotBeCreatedEndsTheScan)
{
    // The scan folder is writable by every user: whatever is in the way of
    // page 0 (a folder, or a link, FIFO or another user's file planted
    // there) ends the scan with result 11 and is neither followed nor
    // written; the connection serves on.
    const std::vector<Page> pages = {{{pattern('n', 100)}}};
    suite->scanner.setScript(pagesScript(pages));
    const std::string victim = std::string(kScanDir) + "/../cfg/victim";
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    auto nextBase = [&] {
        // A failed USB start tells this connection's next base name.
        EXPECT_TRUE(c.send(USB_START, int32Bytes(77)));
        const std::string failed = field(c.receive(260), 4);
        const size_t cut = failed.rfind('_') + 1;
        return failed.substr(0, cut) + std::to_string(std::stoi(failed.substr(cut)) + 1);
    };
    const std::vector<TcpRecord> refused = {{11, 0, 0, 0}};
    {
        const std::string base = nextBase();
        ASSERT_EQ(mkdir(pageFile(base, 0).c_str(), 0777), 0);
        StartReply start = startNetworkScan(c);
        ASSERT_EQ(start.result, 0);
        EXPECT_EQ(start.baseName, base);
        EXPECT_EQ(readRecords(c), refused);
        expectInSync(c);
        rmdir(pageFile(base, 0).c_str());
    }
    for (testkit::Planted kind : testkit::allPlanted()) {
        SCOPED_TRACE(testkit::plantedName(kind));
        const std::string base = nextBase();
        testkit::PlantedFile plant(pageFile(base, 0), kind, victim);
        ASSERT_TRUE(plant.planted());
        StartReply start = startNetworkScan(c);
        ASSERT_EQ(start.result, 0);
        EXPECT_EQ(start.baseName, base);
        EXPECT_EQ(readRecords(c), refused);
        expectInSync(c);
        EXPECT_EQ(plant.touched(), "");
    }
    // The next scan writes its page as usual.
    StartReply start = startNetworkScan(c);
    ASSERT_EQ(start.result, 0);
    EXPECT_EQ(readRecords(c), expectedRecords(pages));
    EXPECT_EQ(testkit::readFile(pageFile(start.baseName, 0)), pages[0].blocks[0]);
    deletePage(c, pageFile(start.baseName, 0));
    expectInSync(c);
}

TEST(RelayDaemon, LogsPlantedInTheScanFolderAreNeitherFollowedNorWritten)
{
    const std::string victim = std::string(kScanDir) + "/../cfg/victim";
    // Lines that each log gets from a connection.
    auto serveOneClient = [] {
        RelayClient c;
        ASSERT_TRUE(c.connectTo());
        ASSERT_TRUE(c.send(20, "")); // "undefined scanCommandType" to the error log
        expectInSync(c);             // "recv scanCommandType" to the info log
    };
    auto connectionsGone = [] {
        return testkit::waitFor([] { return childrenOf(suite->daemon.pid()).empty(); });
    };

    // Planted while the daemon runs: each connection process opens both
    // logs again for appending.
    for (const std::string& log : {kInfoLog, kErrLog}) {
        for (testkit::Planted kind : testkit::allPlanted()) {
            SCOPED_TRACE(log + " / " + testkit::plantedName(kind));
            ASSERT_EQ(rename(log.c_str(), (log + ".keep").c_str()), 0);
            {
                testkit::PlantedFile plant(log, kind, victim);
                ASSERT_TRUE(plant.planted());
                serveOneClient();
                ASSERT_TRUE(connectionsGone());
                EXPECT_EQ(plant.touched(), "");
            }
            ASSERT_EQ(rename((log + ".keep").c_str(), log.c_str()), 0);
        }
    }
    serveOneClient();
    EXPECT_NE(readText(kErrLog).find("undefined scanCommandType 20"), std::string::npos);

    // Planted before the daemon starts: the listener opens them truncated.
    ASSERT_TRUE(connectionsGone());
    const int status = suite->daemon.quit();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (testkit::Planted kind : testkit::allPlanted()) {
        SCOPED_TRACE(std::string("at start / ") + testkit::plantedName(kind));
        testkit::PlantedFile info(kInfoLog, kind, victim);
        testkit::PlantedFile err(kErrLog, kind, victim + "2");
        ASSERT_TRUE(info.planted() && err.planted());
        std::string error;
        ASSERT_TRUE(suite->daemon.start(SCANRELAY_BINARY, &error)) << error;
        serveOneClient();
        ASSERT_TRUE(connectionsGone());
        EXPECT_EQ(info.touched(), "");
        EXPECT_EQ(err.touched(), "");
        const int quitStatus = suite->daemon.quit();
        EXPECT_TRUE(WIFEXITED(quitStatus) && WEXITSTATUS(quitStatus) == 0) << quitStatus;
    }
    std::string error;
    ASSERT_TRUE(suite->daemon.start(SCANRELAY_BINARY, &error)) << error;
}

TEST(RelayDaemon, AbortEndsTheScanAndRemovesOnlyItsOwnFiles)
{
    Script script = pagesScript({{{pattern('p', 500)}}, {{pattern('q', 500)}}});
    script.fault = {StreamFault::Pause, 1, 0};
    suite->scanner.setScript(script);
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    expectInSync(c);
    const int abortsBefore = suite->scanner.aborts();

    StartReply start = startNetworkScan(c);
    ASSERT_EQ(start.result, 0);
    const pid_t connection = connectionPid(start.baseName);
    // Page 0 with its data, then the begin of page 1; the stream pauses.
    for (const TcpRecord& expected : {TcpRecord{0, 0, 0, 9}, TcpRecord{0, 500, 1, 0},
                                      TcpRecord{0, 0, 1, 9}}) {
        EXPECT_EQ(tcpRecord(c.receive(16)), expected);
    }
    ASSERT_TRUE(testkit::waitFor([] { return suite->scanner.streamPaused(); }));
    ASSERT_EQ(childrenOf(connection).size(), 1u) << "the data process runs";

    // Files the abort must leave: another scan's (10 is not 1), names that
    // only look alike, a link and a folder of the page-file form, others.
    const std::string base = start.baseName;
    const std::string other = std::string(kScanDir) + "/vemoscandata_" +
                              std::to_string(connection) + "_10";
    testkit::TempDir outside;
    const std::string target = outside.file("target");
    ASSERT_TRUE(testkit::writeFile(target, "keep"));
    std::vector<std::string> kept = {pageFile(other, 0), base + "_0.tmpx", base + "_x.tmp",
                                     base + "0_0.tmp", base + ".tmp",
                                     std::string(kScanDir) + "/scanwright.conf"};
    for (const std::string& f : kept)
        ASSERT_TRUE(testkit::writeFile(f, "x")) << f;
    ASSERT_EQ(symlink(target.c_str(), (base + "_7.tmp").c_str()), 0);
    ASSERT_EQ(mkdir((base + "_8.tmp").c_str(), 0777), 0);
    const int fdsBefore = descriptorCount(connection);
    // A scan-data socket is no USB device: closing it as one closes nothing.
    ASSERT_TRUE(c.send(CLOSE_DEV, int32Bytes(start.dataSocket)));
    EXPECT_EQ(c.receive(4), int32Bytes(0));
    EXPECT_EQ(descriptorCount(connection), fdsBefore);

    ASSERT_TRUE(c.send(TCP_ABORT, vemoSocketBytes(start.dataSocket, kScannerIp) + textField(base, 256)));
    EXPECT_EQ(c.receive(4), int32Bytes(0));
    EXPECT_EQ(suite->scanner.aborts(), abortsBefore + 1);
    EXPECT_TRUE(childrenOf(connection).empty()) << "the data process has ended before the reply";
    EXPECT_FALSE(testkit::fileExists(pageFile(base, 0)));
    EXPECT_FALSE(testkit::fileExists(pageFile(base, 1)));
    for (int p = 0; p < 2; ++p)
        EXPECT_NE(readText(kInfoLog).find("[VemoScanSDK] delete file:" + pageFile(base, p) + "\n"),
                  std::string::npos);
    for (const std::string& f : kept)
        EXPECT_TRUE(testkit::fileExists(f)) << f;
    EXPECT_TRUE(testkit::fileExists(base + "_7.tmp"));
    EXPECT_EQ(testkit::readFile(target), "keep");
    EXPECT_TRUE(testkit::fileExists(base + "_8.tmp"));
    // The data socket and the handle on the data process are closed.
    EXPECT_EQ(descriptorCount(connection), fdsBefore - 2);

    // The aborted handle is no longer this connection's: a second abort
    // closes nothing and still answers; an empty name removes nothing.
    ASSERT_TRUE(c.send(TCP_ABORT, vemoSocketBytes(start.dataSocket, kScannerIp) + textField("", 256)));
    EXPECT_EQ(c.receive(4), int32Bytes(0));
    EXPECT_EQ(descriptorCount(connection), fdsBefore - 2);
    EXPECT_NE(readText(kInfoLog).find("subStr isEmpty"), std::string::npos);

    for (const std::string& f : kept)
        unlink(f.c_str());
    unlink((base + "_7.tmp").c_str());
    rmdir((base + "_8.tmp").c_str());
}

TEST(RelayDaemon, AbortIsAnsweredBeforeAnyRecordOfTheStreamItEnds)
{
    // The scanner ends the data stream as soon as it is asked to abort, and
    // answers the abort later. The data process sees the stream end while
    // the abort is under way: no record of it may come before the reply.
    Script script = pagesScript({{{pattern('r', 300), pattern('s', 300)}}});
    script.fault = {StreamFault::Pause, 0, 1};
    script.holdAbortReply = true;
    suite->scanner.setScript(script);
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    StartReply start = startNetworkScan(c);
    ASSERT_EQ(start.result, 0);
    const pid_t connection = connectionPid(start.baseName);
    for (const TcpRecord& expected : {TcpRecord{0, 0, 0, 9}, TcpRecord{0, 300, 1, 0}})
        EXPECT_EQ(tcpRecord(c.receive(16)), expected);
    ASSERT_TRUE(testkit::waitFor([] { return suite->scanner.streamPaused(); }));

    const size_t errBefore = readText(kErrLog).size();
    const int abortsBefore = suite->scanner.aborts();
    ASSERT_TRUE(c.send(TCP_ABORT, vemoSocketBytes(start.dataSocket, kScannerIp) +
                                      textField(start.baseName, 256)));
    ASSERT_TRUE(testkit::waitFor([&] { return suite->scanner.aborts() == abortsBefore + 1; }));
    // The data process logs the end of the stream (the abort itself logs no
    // error); the reply is held until then, so that the order is put to the
    // test. The daemon waits 5 s for the reply: it is held for at most half
    // of that, whatever the time scale, so it goes out well before that.
    const auto holdEnd = std::chrono::steady_clock::now() + kDaemonAbortWait / 2;
    bool streamEndSeen = false;
    while (!(streamEndSeen = readText(kErrLog).size() > errBefore) &&
           std::chrono::steady_clock::now() < holdEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    suite->scanner.releaseAbortReply();
    EXPECT_TRUE(streamEndSeen) << "the data process had not seen the stream end";
    EXPECT_EQ(c.receive(4), int32Bytes(0));
    expectInSync(c);
    EXPECT_TRUE(childrenOf(connection).empty());
    EXPECT_FALSE(testkit::fileExists(pageFile(start.baseName, 0)));
}

TEST(RelayDaemon, DeleteRemovesNothingButPageFiles)
{
    const std::string scan = kScanDir;
    testkit::TempDir outside;
    ASSERT_TRUE(testkit::writeFile(outside.file("t"), "keep"));
    ASSERT_EQ(mkdir((scan + "/vemoscandata_1_2_4.tmp").c_str(), 0777), 0);
    ASSERT_EQ(symlink(outside.file("t").c_str(), (scan + "/vemoscandata_1_2_5.tmp").c_str()), 0);
    const std::vector<std::string> refused = {
        scan + "/scanwright.conf",
        scan + "/vemoscandata_1_2.tmp",
        scan + "/vemoscandata_1_2_3.tmpx",
        scan + "/vemoscandata_1_2_3.tmp.tmp",
        scan + "/vemoscandata_a_2_3.tmp",
        scan + "/../scan/vemoscandata_1_2_3.tmp",
        scan + "/tmp/vemoscandata_1_2_3.tmp",
        scan + "/xvemoscandata_1_2_3.tmp",
        outside.file("vemoscandata_1_2_3.tmp"),
    };
    for (const std::string& f : refused) {
        if (f.find("/../") == std::string::npos)
            ASSERT_TRUE(testkit::writeFile(f, "x")) << f;
    }
    ASSERT_TRUE(testkit::writeFile(scan + "/vemoscandata_1_2_3.tmp", "x"));

    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    for (const std::string& f : refused)
        deletePage(c, f);
    deletePage(c, scan + "/vemoscandata_1_2_4.tmp");
    deletePage(c, scan + "/vemoscandata_1_2_5.tmp");
    // A name that fills its field without a terminator is refused too.
    const std::string page = scan + "/vemoscandata_1_2_3.tmp";
    ASSERT_TRUE(c.send(DELETE_FILE, page + std::string(256 - page.size(), '/')));
    expectInSync(c); // no reply came for any delete
    for (const std::string& f : refused) {
        if (f.find("/../") == std::string::npos)
            EXPECT_TRUE(testkit::fileExists(f)) << f;
    }
    EXPECT_TRUE(testkit::fileExists(scan + "/vemoscandata_1_2_4.tmp"));
    EXPECT_TRUE(testkit::fileExists(scan + "/vemoscandata_1_2_5.tmp"));
    EXPECT_TRUE(testkit::fileExists(page));

    deletePage(c, page);
    expectInSync(c);
    EXPECT_FALSE(testkit::fileExists(page));
    // Only an abort's removals are logged.
    EXPECT_EQ(readText(kInfoLog).find("delete file:" + page), std::string::npos);

    for (const std::string& f : refused)
        unlink(f.c_str());
    rmdir((scan + "/vemoscandata_1_2_4.tmp").c_str());
    unlink((scan + "/vemoscandata_1_2_5.tmp").c_str());
}

TEST(RelayDaemon, UnknownWordsAndShortRequestsKeepTheConnectionUsable)
{
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    for (int32_t word : {20, -1, 1000000}) {
        ASSERT_TRUE(c.send(word, ""));
        expectInSync(c);
        EXPECT_NE(readText(kErrLog).find("undefined scanCommandType " + std::to_string(word)),
                  std::string::npos);
    }

    // A short request gets no reply; the daemon reads on with the next word.
    struct Case {
        Command command;
        size_t size;
        const char* message;
    } cases[] = {
        {LOCK, 10, "recv ScanLockReq err"},
        {TCP_START, 30, "recv ScanStartReq err len:30"},
        {DELETE_FILE, 100, "recv CmdDeleteFileReq err"},
        {FIND_DEV, 3, "recv FindDevReq err"},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(c.send(k.command, Bytes(k.size, '\0')));
        ASSERT_TRUE(testkit::waitFor([&] {
            return readText(kErrLog).find(k.message) != std::string::npos;
        })) << k.message;
        expectInSync(c);
    }
    // A short reopen still answers 9.
    ASSERT_TRUE(c.send(REOPEN, Bytes(8, '\0')));
    EXPECT_EQ(c.receive(8), int32Bytes(9) + int32Bytes(0));
    expectInSync(c);
}

TEST(RelayDaemon, ConnectionProcessesStopAtTheCap)
{
    const pid_t daemon = suite->daemon.pid();
    ASSERT_TRUE(testkit::waitFor([&] { return childrenOf(daemon).empty(); }));
    const std::string refusal = "[VemoScanSDK] too many connections, closed\n";
    const std::string acceptFailed = "[VemoScanSDK] accept err\n";
    const size_t refusedBefore = occurrences(readText(kErrLog), refusal);
    const size_t acceptFailedBefore = occurrences(readText(kErrLog), acceptFailed);

    // Idle clients up to the cap each get their connection process.
    std::vector<std::unique_ptr<RelayClient>> idle;
    for (size_t i = 0; i < kMaxConnections; ++i) {
        idle.push_back(std::make_unique<RelayClient>());
        ASSERT_TRUE(idle.back()->connectTo());
        expectInSync(*idle.back());
    }
    // Beyond it, each new client is closed at once, unanswered, with one
    // error line, and the listener goes on.
    const size_t extra = 50;
    for (size_t i = 0; i < extra; ++i) {
        idle.push_back(std::make_unique<RelayClient>());
        ASSERT_TRUE(idle.back()->connectTo());
        idle.back()->send(OPEN_DEV, int32Bytes(0)); // may find it closed already
        ASSERT_EQ(idle.back()->receive(4), "") << "client " << idle.size();
    }
    EXPECT_EQ(childrenOf(daemon).size(), kMaxConnections);
    EXPECT_EQ(occurrences(readText(kErrLog), refusal) - refusedBefore, extra);

    // A client that goes away frees its slot for the next one.
    idle.front()->closeNow();
    RelayClient next;
    EXPECT_TRUE(testkit::waitFor([&] {
        return next.connectTo() && next.send(OPEN_DEV, int32Bytes(0)) &&
               next.receive(4) == int32Bytes(0);
    }));
    EXPECT_EQ(childrenOf(daemon).size(), kMaxConnections);

    // Once all are gone, the listener is alone and has reaped every one.
    idle.clear();
    next.closeNow();
    EXPECT_TRUE(testkit::waitFor(
        [&] { return childrenOf(daemon).empty() && zombiesOf(daemon).empty(); },
        std::chrono::seconds(30)));
    // An ended connection process wakes the listener without a failed accept.
    EXPECT_EQ(occurrences(readText(kErrLog), acceptFailed), acceptFailedBefore);
}

TEST(RelayDaemon, LogsStopGrowingAtTheirCap)
{
    // The tests that follow look for their lines in logs with room again.
    struct EmptyLogsAtEnd {
        ~EmptyLogsAtEnd()
        {
            EXPECT_EQ(truncate(kInfoLog.c_str(), 0), 0);
            EXPECT_EQ(truncate(kErrLog.c_str(), 0), 0);
        }
    } emptyLogsAtEnd;
    const std::vector<pid_t> before = childrenOf(suite->daemon.pid());
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    expectInSync(c);
    const pid_t connection = newConnectionProcess(before);
    ASSERT_GT(connection, 0);

    // Each undefined word logs a line of some 45 bytes to each log: these
    // would write some 45 MB to each.
    ASSERT_TRUE(c.sendRaw(Bytes(4u << 20, '\xff')));
    expectInSync(c);
    for (const std::string& log : {kInfoLog, kErrLog}) {
        const std::string text = readText(log);
        EXPECT_LE(text.size(), kLogCap) << log;
        EXPECT_GT(text.size(), kLogCap - 64) << log << " is full up to its last line";
        EXPECT_EQ(text.back(), '\n') << log << " holds whole lines";
    }
    const std::string last = "\n[VemoScanSDK] undefined scanCommandType -1\n";
    const std::string err = readText(kErrLog);
    EXPECT_EQ(err.compare(err.size() - last.size(), last.size(), last), 0);

    // The quit handler writes straight to the log, under the cap too.
    ASSERT_EQ(truncate(kInfoLog.c_str(), kLogCap - 10), 0);
    ASSERT_EQ(kill(connection, SIGQUIT), 0);
    EXPECT_EQ(c.receive(1), "");
    EXPECT_TRUE(testkit::waitFor([&] { return processEnded(connection); }));
    EXPECT_EQ(readText(kInfoLog).size(), kLogCap - 10);
}

TEST(RelayDaemon, QuitSignalEndsAConnectionProcess)
{
    const std::vector<pid_t> before = childrenOf(suite->daemon.pid());
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    expectInSync(c);
    const pid_t connection = newConnectionProcess(before);
    ASSERT_GT(connection, 0);
    ASSERT_EQ(kill(connection, SIGQUIT), 0);
    EXPECT_EQ(c.receive(1), ""); // the connection is closed
    EXPECT_TRUE(testkit::waitFor([&] { return processEnded(connection); }));
    RelayClient next; // the listener serves on
    ASSERT_TRUE(next.connectTo());
    expectInSync(next);
}

TEST(RelayDaemon, ClientKilledMidScanLeavesTheDaemonServing)
{
    Script script = pagesScript({{{pattern('k', 4000)}}, {{pattern('l', 4000), pattern('m', 9)}}});
    script.fault = {StreamFault::Pause, 1, 0};
    suite->scanner.setScript(script);
    // The killed client is a process of its own; it only makes system calls
    // after the fork (the test process has threads).
    const Bytes request = int32Bytes(TCP_START) + vemoSocketBytes(0, kScannerIp) + settingBytes(Settings());
    RelayClient connection;
    ASSERT_TRUE(connection.connectTo());
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t client = fork();
    if (client == 0) {
        char reply[264];
        if (send(connection.fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(request.size()) ||
            recv(connection.fd(), reply, sizeof reply, MSG_WAITALL) != static_cast<ssize_t>(sizeof reply))
            _exit(1);
        ssize_t n = write(pipeFds[1], reply, sizeof reply);
        (void)n;
        pause();
        _exit(0);
    }
    connection.closeNow(); // only the client process holds it now
    close(pipeFds[1]);
    Bytes reply(264, '\0');
    ASSERT_EQ(read(pipeFds[0], &reply[0], reply.size()), 264);
    close(pipeFds[0]);
    const std::string base = field(reply, 8);
    const pid_t server = connectionPid(base);
    ASSERT_TRUE(testkit::waitFor([] { return suite->scanner.streamPaused(); }));
    const std::vector<pid_t> data = childrenOf(server);
    ASSERT_EQ(data.size(), 1u);

    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    ASSERT_TRUE(testkit::waitFor([&] {
        return readText(kInfoLog).find("pid:" + std::to_string(server) + " DISCONNECT FROM SERVER") !=
               std::string::npos;
    }));
    // The data process reads the job to its end although nobody listens.
    suite->scanner.release();
    ASSERT_TRUE(testkit::waitFor([&] { return processEnded(data[0]); }));
    EXPECT_EQ(testkit::readFile(pageFile(base, 1)), pattern('l', 4000) + pattern('m', 9));

    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    expectInSync(c);
    deletePage(c, pageFile(base, 0));
    deletePage(c, pageFile(base, 1));
    expectInSync(c);
    EXPECT_FALSE(testkit::fileExists(pageFile(base, 1)));
}

TEST(RelayDaemon, BrokenStreamEndsTheScanWithAnIoError)
{
    struct Case {
        const char* name;
        StreamFault::Kind fault;
        std::string pageBytes; // what reached page 0 before the fault
    } cases[] = {
        {"closed mid-block", StreamFault::CloseMidBlock, pattern('g', 300)},
        {"bad size field", StreamFault::BadSize, pattern('g', 300)},
    };
    for (const Case& k : cases) {
        Script script = pagesScript({{{pattern('g', 300), pattern('h', 2000)}}});
        script.fault = {k.fault, 0, 1};
        suite->scanner.setScript(script);
        RelayClient c;
        ASSERT_TRUE(c.connectTo());
        StartReply start = startNetworkScan(c);
        ASSERT_EQ(start.result, 0) << k.name;
        const std::vector<TcpRecord> expected = {{0, 0, 0, 9}, {0, 300, 1, 0}, {9, 0, 1, 0}};
        EXPECT_EQ(readRecords(c), expected) << k.name;
        EXPECT_EQ(testkit::readFile(pageFile(start.baseName, 0)), k.pageBytes) << k.name;
        deletePage(c, pageFile(start.baseName, 0));
        expectInSync(c);
    }
}

TEST(RelayDaemon, SilentScannerEndsTheScanAfterItsTimeOuts)
{
    Script script = pagesScript({{{pattern('s', 100), pattern('t', 100)}}});
    script.fault = {StreamFault::Pause, 0, 1}; // never released
    suite->scanner.setScript(script);
    RelayClient c;
    ASSERT_TRUE(c.connectTo());
    StartReply start = startNetworkScan(c);
    ASSERT_EQ(start.result, 0);
    const std::vector<TcpRecord> expected = {{0, 0, 0, 9}, {0, 100, 1, 0}, {9, 0, 1, 0}};
    EXPECT_EQ(readRecords(c), expected);
    EXPECT_NE(readText(kErrLog).find("vemo_tcp_recv_with_retry blockdata err"), std::string::npos);
    deletePage(c, pageFile(start.baseName, 0));
    expectInSync(c);
}

TEST(RelayDaemon, HundredConcurrentClientsWithMixedCommands)
{
    const std::vector<Page> pages = {{{pattern('z', 2000)}}};
    suite->scanner.setScript(pagesScript(pages));
    const std::string osl = Script().oslReply;
    // The listener's backlog is 20, so clients connect one after the other,
    // each answered once; then all 100 connections work at the same time.
    std::vector<std::unique_ptr<RelayClient>> connections;
    for (int i = 0; i < 100; ++i) {
        connections.push_back(std::make_unique<RelayClient>());
        ASSERT_TRUE(connections.back()->connectTo());
        expectInSync(*connections.back());
    }
    std::vector<std::thread> clients;
    for (int i = 0; i < 100; ++i) {
        clients.emplace_back([i, &pages, &osl, &c = *connections[i]] {
            ASSERT_TRUE(c.send(20 + i, ""));
            ASSERT_TRUE(c.send(LOCK, int32Bytes(i) + settingBytes(Settings())));
            EXPECT_EQ(c.receive(4), int32Bytes(9));
            ASSERT_TRUE(c.send(TCP_ADF, vemoSocketBytes(0, kScannerIp)));
            EXPECT_EQ(c.receive(8), int32Bytes(0) + int32Bytes(2));
            ASSERT_TRUE(c.send(SEND_OSL, vemoSocketBytes(0, kScannerIp) + int32Bytes(i % 3)));
            EXPECT_EQ(c.receive(8 + osl.size()),
                      int32Bytes(0) + int32Bytes(static_cast<int32_t>(osl.size())) + osl);
            if (i % 10 == 0) {
                StartReply start = startNetworkScan(c);
                EXPECT_EQ(start.result, 0);
                EXPECT_EQ(readRecords(c), expectedRecords(pages));
                EXPECT_EQ(testkit::readFile(pageFile(start.baseName, 0)), pages[0].blocks[0]);
                deletePage(c, pageFile(start.baseName, 0));
            }
            ASSERT_TRUE(c.send(DELETE_FILE, textField(std::string(kScanDir) + "/scanwright.conf", 256)));
            expectInSync(c);
        });
    }
    for (std::thread& t : clients)
        t.join();
    connections.clear();
    EXPECT_TRUE(testkit::waitFor([] { return childrenOf(suite->daemon.pid()).empty(); },
                                 std::chrono::seconds(30)));
}
