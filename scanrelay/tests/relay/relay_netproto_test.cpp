// The network scanner exchanges against the simulated scanner, byte for
// byte, in a private network.
#include "netscanner.h"
#include "tcpcommanddef.h"
#include "testkit.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using netscanner::Page;
using netscanner::Script;
using netscanner::SimScanner;

namespace {

// The simulator listens on this loopback address. SetUp copies it into the fixture's socket
// record, so every exchange in these tests goes to the simulator.
constexpr const char* kScannerIp = "127.0.0.2";

class NetProto : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT failure inside SetUp stops the test before its body runs, so no exchange
        // reaches a real network outside the sandbox.
        ASSERT_TRUE(testkit::inSandbox()) << "run through the sandbox";
        std::string error;
        ASSERT_TRUE(scanner.start(&error)) << error;
        std::strcpy(socket.szScannerIP, kScannerIp);
        // -1 means no data connection is open. The streaming test checks that the field is back to
        // -1 once a job has ended.
        socket.tcpFromScanner = -1;
    }

    SimScanner scanner{kScannerIp};
    VemoSocket socket;
};

// Builds the exact request the client is expected to send to port 80. Content-Length is the body's
// byte count, so the body "SCANTYPE=4" gives 10.
std::string formPost(const std::string& path, const std::string& host, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nConnection: Keep-Alive\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Accept: text/html, image/gif, image/jpeg, *;q=.2, */*; q=.2\r\n"
           "User-Agent: HttpScanConnection\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nHost: " + host + "\r\n\r\n" + body;
}

// Records one vemo_tcp_ScanRecord call as the streaming loop saw it, so the test can check the
// whole sequence after the loop ends.
struct Unit {
    int result;
    ScanStatus status;
    int length;
};

} // namespace

TEST_F(NetProto, StreamUnitsBecomeRecordsUntilTheJobEnds)
{
    // Read unit by unit, and through a buffer that takes what has arrived.
    for (int run = 0; run < 4; ++run) {
        // Four runs cover every combination. Odd runs end the job with a cancel, and runs 2 and 3
        // also pass a StreamBuffer.
        const bool cancel = run % 2;
        StreamBuffer streamBuffer;
        StreamBuffer* ahead = run >= 2 ? &streamBuffer : nullptr;
        Script script;
        script.pages = {Page{{"abc", std::string(5000, 'z')}}};
        script.endWithCancel = cancel;
        scanner.setScript(script);
        SettingInfo info;
        ASSERT_EQ(vemo_http_ScanStart(&socket, &info), 0);
        ASSERT_GE(socket.tcpFromScanner, 0);

        // vemo_tcp_ScanRecord grows this buffer, and the caller owns it, hence the free after the
        // loop. capacity reports the size it has reached.
        char* buffer = nullptr;
        int capacity = 0;
        std::vector<Unit> units;
        std::string data;
        int result = 0;
        // The loop stops at the first nonzero result. The cap of 10 keeps a client that never ends
        // the job from looping forever; such a run then fails the size check.
        while (result == 0 && units.size() < 10) {
            ScanStatus status = SCAN_STATUS_END_OF_PAGE;
            int length = -7; // left alone by units without data
            result = vemo_tcp_ScanRecord(&socket, &status, &buffer, &capacity, &length, ahead);
            units.push_back({result, status, length});
            if (result == 0 && status == SCAN_STATUS_OPERATION_CONTINUOUS)
                data.append(buffer, static_cast<size_t>(length));
        }
        std::free(buffer);
        // The expected sequence is four units: a begin-of-page unit without data, data units of 3
        // and 5000 bytes, then an end unit. The end unit carries result 2 with device abort when
        // cancelled, and result 5 with end of data otherwise.
        ASSERT_EQ(units.size(), 4u);
        EXPECT_EQ(units[0].result, 0);
        EXPECT_EQ(units[0].status, SCAN_STATUS_BEGIN_OF_PAGE);
        EXPECT_EQ(units[0].length, -7);
        EXPECT_EQ(units[1].length, 3);
        EXPECT_EQ(units[2].length, 5000);
        // The capacity ends equal to the largest unit, 5000, so the buffer is grown to fit the
        // data and is not left smaller.
        EXPECT_EQ(capacity, 5000);
        EXPECT_EQ(data, "abc" + std::string(5000, 'z'));
        EXPECT_EQ(units[3].result, cancel ? 2 : 5);
        EXPECT_EQ(units[3].status, cancel ? SCAN_STATUS_ABORTED_BY_DEVICE : SCAN_STATUS_END_OF_DATA);
        EXPECT_EQ(socket.tcpFromScanner, -1) << "the data socket is closed at the job's end";
    }
}

TEST_F(NetProto, RequestsOnPort80AreByteExact)
{
    // Only loopback is up here, so the Host line of these requests is empty.
    ASSERT_EQ(vemo_http_ScanAbort(&socket), 0);
    ADFStatus adf = ADF_STATUS_EMPTY;
    ASSERT_EQ(vemo_http_adfstatus(&socket, &adf), 0);
    ScannerCapabilities caps;
    ASSERT_EQ(vemo_http_DeviceProperties(&socket, &caps), 0);
    EXPECT_EQ(caps.maxres, 1200u);
    // received(port) returns the requests the simulator got on that port, in arrival order. The
    // three calls above give three entries.
    const auto http = scanner.received(80);
    ASSERT_EQ(http.size(), 3u);
    EXPECT_EQ(http[0], formPost("/netscan/post", "", "SCANTYPE=4"));
    EXPECT_EQ(http[1], formPost("/cgi-bin/dynamic/printer/netscan/adfStatus.html", "", "GETADFSTATUS"));
    // The capabilities request is a GET, and it is compared byte for byte exactly as sent, in this
    // header order.
    EXPECT_EQ(http[2],
              "GET /netscan/capabilites HTTP/1.1\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
              "User-Agent: Jav/1.6.0_18\r\nHost: \r\n\r\nConnection: Keep-Alive\r\n"
              "Accept: text/html, image/gif, image/jpeg, *;q=.2, */*; q=.2\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n\n");
    // The abort POST must reach the simulator as exactly one abort.
    EXPECT_EQ(scanner.aborts(), 1);
}

TEST_F(NetProto, FeederStatusIsTheReplysLastByte)
{
    // A body that is valid in full sets the status. With a trailing newline or an empty body the
    // status stays as it was, yet the call still returns 0.
    struct Case {
        const char* body;
        ADFStatus expected;
    } cases[] = {
        {"ADFSTATUS=1", ADF_STATUS_EMPTY},
        {"ADFSTATUS=2", ADF_STATUS_LOADED},
        {"ADFSTATUS=3", ADF_STATUS_PAPER_JAM},
        {"ADFSTATUS=2\n", static_cast<ADFStatus>(77)}, // invalid: left unchanged
        {"", static_cast<ADFStatus>(77)},
    };
    for (const Case& k : cases) {
        Script script;
        script.adfStatusBody = k.body;
        scanner.setScript(script);
        // The status starts as 77, a value outside the cases, so a call that leaves it untouched
        // can be told apart from one that writes it.
        ADFStatus status = static_cast<ADFStatus>(77);
        EXPECT_EQ(vemo_http_adfstatus(&socket, &status), 0) << k.body;
        EXPECT_EQ(status, k.expected) << k.body;
    }
}

TEST_F(NetProto, XmlRequestsAndTheirReplyLimit)
{
    struct Case {
        uint32_t type;
        const char* id;
        const char* obj;
        const char* attrib;
        // replySize is the length of the simulator's reply. A reply of 8192 bytes is accepted and
        // one of 8193 is refused with result 9, so 8192 is the largest that fits.
        size_t replySize;
        int expected;
    } cases[] = {
        {OSL_CMD_FAMILYTYPE, "10001", "system", "familyType", 8192, 0},
        {OSL_CMD_SUMMARY, "10003", "mfp.scanner", "summary", 0, 0},
        {9, "0", "", "", 8193, 9}, // any other type; a reply past the buffer is refused
    };
    for (const Case& k : cases) {
        Script script;
        script.oslReply = std::string(k.replySize, 'r');
        scanner.setScript(script);
        char* out = nullptr;
        int length = -1;
        EXPECT_EQ(vemo_send_osl(&socket, &out, static_cast<OSL_CMD_TYPE>(k.type), &length), k.expected);
        if (k.expected == 0) {
            EXPECT_EQ(length, static_cast<int>(k.replySize));
            EXPECT_EQ(std::string(out, static_cast<size_t>(length)), script.oslReply);
        } else {
            // A refused reply leaves out as nullptr; nothing is handed back to free.
            EXPECT_EQ(out, nullptr);
        }
        std::free(out);
        const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                            "<method name=\"getAttribute\" requestID=\"") + k.id +
                                "\">\r\n  <arg name=\"objName\">" + k.obj +
                                "</arg>\r\n  <arg name=\"attribName\">" + k.attrib + "</arg>\r\n</method>\r\n";
        // Each request on port 5000 is framed as two zero bytes, a 16-bit big-endian length, then
        // the XML. For example, a 300-byte document is preceded by the bytes 0x01 and 0x2C.
        std::string sent = scanner.received(5000).back();
        ASSERT_GE(sent.size(), 4u);
        EXPECT_EQ(sent.substr(0, 2), std::string(2, '\0'));
        EXPECT_EQ(static_cast<size_t>(static_cast<uint8_t>(sent[2]) * 256 + static_cast<uint8_t>(sent[3])),
                  xml.size());
        EXPECT_EQ(sent.substr(4), xml);
    }
}

TEST_F(NetProto, UnreachableScannerFailsEveryExchange)
{
    VemoSocket nobody;
    // No simulator listens on this address, so each connection attempt fails and each call returns
    // 9.
    std::strcpy(nobody.szScannerIP, "127.0.0.9");
    nobody.tcpFromScanner = -1;
    SettingInfo info;
    ADFStatus adf = ADF_STATUS_EMPTY;
    ScannerCapabilities caps;
    char* out = nullptr;
    int length = 0;
    EXPECT_EQ(vemo_http_ScanStart(&nobody, &info), 9);
    EXPECT_EQ(vemo_http_ScanAbort(&nobody), 9);
    EXPECT_EQ(vemo_http_adfstatus(&nobody, &adf), 9);
    EXPECT_EQ(vemo_http_DeviceProperties(&nobody, &caps), 9);
    EXPECT_EQ(vemo_send_osl(&nobody, &out, OSL_CMD_GETLIST, &length), 9);
    EXPECT_EQ(out, nullptr);
    char host[16];
    // With only loopback up, no host address is found: the call returns -1 and leaves an empty
    // string. That is why the Host lines on port 80 are empty.
    EXPECT_EQ(GetHostIPAddress(host, sizeof host), -1); // loopback only
    EXPECT_STREQ(host, "");
}
