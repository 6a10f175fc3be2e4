// The daemon's record encoding against the protocol client's own byte
// layout, and the pure parsers and name checks.
#include "commDef.h"
#include "pageFiles.h"
#include "relay_client.h"
#include "tcpcommanddef.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace relaytest;

namespace {

// Turns a record's toWire output into Bytes, so it can be compared with expectations built from
// int32Bytes and textField.
template <class Rec> Bytes wire(const Rec& rec)
{
    const auto bytes = toWire(rec);
    return Bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

template <class Rec> Rec parse(const Bytes& b)
{
    // The input must be exactly the record's wire size. A buffer that is too short or too long
    // fails here before decoding.
    EXPECT_EQ(b.size(), WireSize<Rec>::value);
    return fromWire<Rec>(reinterpret_cast<const uint8_t*>(b.data()));
}

} // namespace

TEST(RelayRecords, RepliesHaveTheProtocolLayout)
{
    TCPRecordRes tcp;
    tcp.result = 5;
    tcp.bufferLen = 70000;
    tcp.fileIndex = 3;
    tcp.st = SCAN_STATUS_END_OF_DATA;
    // The fields go out in declaration order as 32-bit integers. The status END_OF_DATA appears as
    // 1.
    EXPECT_EQ(wire(tcp), int32Bytes(5) + int32Bytes(70000) + int32Bytes(3) + int32Bytes(1));

    USBScanRecordRes usb; // status first, result last
    usb.st = SCAN_STATUS_BEGIN_OF_PAGE;
    usb.fileIndex = 2;
    usb.dataSize = 512;
    usb.result = 9;
    EXPECT_EQ(wire(usb), int32Bytes(9) + int32Bytes(2) + int32Bytes(512) + int32Bytes(9));

    TCPScanStartRes start;
    start.result = 0;
    start.socketDataFd = 7;
    std::strcpy(start.fileName, "/opt/vemo/vemo-printer-t580/scan/vemoscandata_12_0");
    // fileName fills a fixed 256-byte field after the two integers and is zero-padded past the
    // path.
    EXPECT_EQ(wire(start), int32Bytes(0) + int32Bytes(7) + textField(start.fileName, 256));

    // Strings sit at their offsets, zero-padded; a full field keeps a terminator.
    USBFindDevRes dev;
    dev.fd = 5;
    dev.vid = 0x8765;
    dev.pid = 0x4321;
    std::strcpy(dev.Manufacturer, "Vemo");
    // Product is filled to its very end with no terminator. The encoding keeps 1023 'P' bytes and
    // puts a zero in the 1024th.
    std::memset(dev.Product, 'P', sizeof dev.Product);
    std::strcpy(dev.SerialNumber, "SN-1");
    EXPECT_EQ(wire(dev), int32Bytes(5) + int32Bytes(0x8765) + int32Bytes(0x4321) +
                             textField("Vemo", 1024) + textField(std::string(1023, 'P'), 1024) +
                             textField("SN-1", 1024));

    USBScanDevicePropertiesRes props;
    props.st.common = {0x1B, 0x53, 0x03, 0x00, 16, 0x80, 0x00};
    props.st.majorVersion = 1;
    props.st.minorVersion = 2;
    props.st.customStr = true;
    props.st.compression = 3;
    props.st.boundery24 = 4;
    props.st.boundery8 = 5;
    props.st.supportProcessing = 0x01020304;
    props.st.deviceCaps = 0x0506;
    props.st.sources = 7;
    props.result = 0;
    // The expected bytes fix every field's width and offset. Multi-byte values appear least
    // significant byte first, as 0x0506 becomes the bytes 06 05.
    Bytes expected = Bytes("\x1B\x53\x03\x00\x10\x00\x80\x00", 8) + Bytes("\x01\x02\x01\x03\x04\x05\0\0", 8) +
                     int32Bytes(0x01020304) + Bytes("\x06\x05\x07\0", 4) + int32Bytes(0);
    EXPECT_EQ(wire(props), expected);

    TCPDevPropertiesRes caps;
    caps.devPro.duplex = true;
    caps.devPro.profile = true;
    caps.devPro.minres = 75;
    caps.devPro.basicres = 300;
    // After the result integer comes a 36-byte block. duplex sits at offset 0, minres at offset 4,
    // profile at offset 21 and basicres at offset 32, and every other byte is zero.
    Bytes capsBytes(36, '\0');
    capsBytes[0] = 1;
    capsBytes[21] = 1;
    put32(capsBytes, 4, 75);
    put32(capsBytes, 32, 300);
    EXPECT_EQ(wire(caps), int32Bytes(0) + capsBytes);
}

TEST(RelayRecords, RequestsDecodeFieldByField)
{
    Settings s;
    s.bitDepth = 8;
    s.compType = 2;
    s.width = 0x01020304;
    s.height = 5000;
    s.xStart = 12;
    s.yStart = 34;
    s.xResolution = 1200;
    s.yResolution = 600;
    s.feederEnabled = 1;
    s.backgroundRemoval = 1;
    s.backgroundRemovalParam = 3;
    s.brightness = 77;
    s.contrast = 88;
    s.isClient = 1;
    Bytes settings = settingBytes(s);
    settings[1] = settings[2] = settings[3] = settings[34] = settings[35] = '\xEE'; // padding ignored
    // A scan start request is the socket record (data fd 9 and the address text) followed directly
    // by the settings block.
    const TCPScanStartReq req = parse<TCPScanStartReq>(vemoSocketBytes(9, "10.0.0.7") + settings);
    EXPECT_EQ(req.socket.tcpFromScanner, 9);
    EXPECT_STREQ(req.socket.szScannerIP, "10.0.0.7");
    const SettingInfo& i = req.info;
    EXPECT_EQ(i.bitDepth, 8);
    EXPECT_EQ(i.compType, 2u);
    EXPECT_EQ(i.width, 0x01020304u);
    EXPECT_EQ(i.height, 5000u);
    EXPECT_EQ(i.xStart, 12u);
    EXPECT_EQ(i.yStart, 34u);
    EXPECT_EQ(i.xResolution, 1200);
    EXPECT_EQ(i.yResolution, 600);
    EXPECT_TRUE(i.feederEnabled);
    EXPECT_EQ(i.backgroundRemoval, 1);
    EXPECT_EQ(i.backgroundRemovalParam, 3);
    EXPECT_EQ(i.BrightnessParam, 77);
    EXPECT_EQ(i.ContrastParam, 88);
    EXPECT_EQ(i.isClient, 1);

    const USBReopenDevReq reopen =
        parse<USBReopenDevReq>(int32Bytes(4) + int32Bytes(0x1A86) + int32Bytes(-1) + textField("ABC", 1024));
    EXPECT_EQ(reopen.devfd, 4);
    EXPECT_EQ(reopen.vid, 0x1A86);
    // A negative pid survives decoding, so the field is read as signed.
    EXPECT_EQ(reopen.pid, -1);
    EXPECT_STREQ(reopen.SerialNumber, "ABC");

    // 0x18765 does not fit in 16 bits, and it is kept whole. compareWithPID is read from the
    // single byte 0x01; the three 0xEE bytes after it are not read into it.
    const USBFindDevReq find = parse<USBFindDevReq>(int32Bytes(0x18765) + int32Bytes(2) + Bytes("\x01\xEE\xEE\xEE", 4));
    EXPECT_EQ(find.vid, 0x18765);
    EXPECT_TRUE(find.compareWithPID);

    // A text field without a terminator is kept as raw bytes and flagged.
    const CmdDeleteFileReq del = parse<CmdDeleteFileReq>(Bytes(256, 'a'));
    EXPECT_FALSE(isTerminated(del.fileName));
    EXPECT_TRUE(isTerminated(parse<CmdDeleteFileReq>(textField("x", 256)).fileName));
}

TEST(RelayNames, PageFilesMatchTheWholePattern)
{
    const char* dir = "/opt/vemo/vemo-printer-t580/scan";
    const std::string base = std::string(dir) + "/vemoscandata_123_1";
    // The base name is the directory plus "/vemoscandata_<n>_<m>", here 123 and 1. Page n appends
    // "_n.tmp", so page 0 ends in "_1_0.tmp".
    EXPECT_EQ(scanBaseName(dir, 123, 1), base);
    EXPECT_EQ(pageFileName(base, 0), base + "_0.tmp");

    struct Case {
        std::string path;
        bool ofScan1;  // a page file of scan 1 of process 123
        bool anyPage;  // any page file of the daemon
    } cases[] = {
        {base + "_0.tmp", true, true},
        {base + "_17.tmp", true, true},
        {std::string(dir) + "/vemoscandata_123_10_0.tmp", false, true},
        {base + "_.tmp", false, false},
        {base + "_0.tmpx", false, false},
        {base + "_0.tmp/", false, false},
        {base + "_-1.tmp", false, false},
        {base + "_0", false, false},
        {base + "_0.rgb", false, false},
        {std::string(dir) + "/../scan/vemoscandata_123_1_0.tmp", false, false},
        {"/tmp/vemoscandata_123_1_0.tmp", false, false},
        {std::string(dir) + "/scanwright.conf", false, false},
        {std::string(dir) + "/vemoscandata_x_1_0.tmp", false, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(isPageFileOf(base, k.path), k.ofScan1) << k.path;
        EXPECT_EQ(isDaemonPageFile(dir, k.path), k.anyPage) << k.path;
    }
    // A base name needs both numeric parts after the prefix. A page suffix, a missing or empty
    // number, another directory and ".." are all rejected.
    for (const std::string& name : {base, std::string(dir) + "/vemoscandata_1_0"})
        EXPECT_TRUE(isScanBaseName(dir, name)) << name;
    for (const std::string& name : {std::string(), base + "_0", std::string(dir) + "/vemoscandata_1",
                                    std::string(dir) + "/vemoscandata__1", std::string("/etc/passwd"),
                                    std::string(dir) + "/../vemoscandata_1_1"})
        EXPECT_FALSE(isScanBaseName(dir, name)) << name;
}

// Several blocks go to a page file with one write; the count of blocks
// written whole decides which records may announce their bytes.
TEST(RelayPageFiles, BlocksAreWrittenTogetherAndCountedWhole)
{
    std::vector<std::string> data = {"abc", "", std::string(70000, 'x'), "z"};
    std::vector<iovec> blocks;
    for (std::string& d : data)
        blocks.push_back({&d[0], d.size()});
    const int file = memfd_create("page", MFD_CLOEXEC);
    ASSERT_GE(file, 0);
    // The count is 4 because the empty block is counted as written whole; the bytes total 3 + 0 +
    // 70000 + 1 = 70004.
    EXPECT_EQ(writeBlocks(file, blocks.data(), blocks.size()), 4u);
    std::string written(70005, '\0');
    // Asking for one byte more than was written shows that nothing past the 70004 bytes reached
    // the file.
    EXPECT_EQ(pread(file, &written[0], written.size(), 0), 70004);
    written.resize(70004);
    EXPECT_EQ(written, "abc" + std::string(70000, 'x') + "z");
    close(file);

    // A pipe that takes 65536 bytes: six blocks of 10000 go whole, the
    // seventh only in part.
    int pipeFds[2];
    // The write end is non-blocking, so a write that does not fit returns a partial count instead
    // of waiting for a reader.
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(pipeFds[1], F_SETPIPE_SZ, 65536), 65536);
    std::vector<std::string> ten;
    for (char c = 'a'; c < 'k'; ++c)
        ten.push_back(std::string(10000, c));
    blocks.clear();
    for (std::string& d : ten)
        blocks.push_back({&d[0], d.size()});
    // 65536 = 6 × 10000 + 5536. The first six blocks go whole, and the 5536 bytes of the seventh
    // enter the pipe but are not counted.
    EXPECT_EQ(writeBlocks(pipeFds[1], blocks.data(), blocks.size()), 6u);
    std::string piped(70000, '\0');
    EXPECT_EQ(read(pipeFds[0], &piped[0], piped.size()), 65536);
    piped.resize(65536);
    std::string expected;
    for (const std::string& d : ten)
        expected += d;
    // The pipe holds exactly the first 65536 bytes of the blocks in order, including the partial
    // seventh.
    EXPECT_EQ(piped, expected.substr(0, 65536));
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(RelayNetwork, ScannerAddressesAreStrictDottedIPv4)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"127.0.0.2", true}, {"192.168.100.100", true}, {"0.0.0.0", true}, {"255.255.255.255", true},
        {"256.0.0.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"01.2.3.4", false},
        {"1.2.3.4 ", false}, {" 1.2.3.4", false}, {"1..3.4", false}, {"0x7f.0.0.1", false},
        {"localhost", false}, {"", false}, {"1.2.3.1000", false}, {"-1.2.3.4", false},
    };
    for (const Case& k : cases) {
        uint32_t address = 0;
        EXPECT_EQ(parseDottedIPv4(k.text, &address), k.ok) << k.text;
    }
    uint32_t address = 0;
    ASSERT_TRUE(parseDottedIPv4("127.0.0.2", &address));
    // The address is stored in network byte order: its first byte in memory is 127 and its last is
    // 2.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    EXPECT_EQ(b[0], 127);
    EXPECT_EQ(b[3], 2);
}

TEST(RelayNetwork, ScanStartResultReadsTheFirstResultLineOfTheBody)
{
    struct Case {
        const char* reply;
        int expected;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\nRESULT=0\r\n", 0},
        {"HTTP/1.1 200 OK\r\n\r\nRESULT=91\r\n", 3},
        {"HTTP/1.1 200 OK\r\n\r\nRESULT=1\r\n", 4},
        {"HTTP/1.1 200 OK\r\n\r\nRESULT=abc\r\n", 4},
        {"HTTP/1.1 200 OK\r\n\r\nSTATUS=ok\nRESULT=91\nRESULT=0\n", 3},
        {"HTTP/1.1 200 OK\r\nRESULT=91\r\n\r\nOTHER=1\r\n", 0}, // only the body counts
        {"RESULT=91", 0},                                      // no body at all
        {"HTTP/1.1 200 OK\r\n\r\nXRESULT=91\r\nRESULT=\r\n", 4},
    };
    for (const Case& k : cases)
        EXPECT_EQ(vemo_http_ScanStartResult(k.reply), k.expected) << k.reply;
}

TEST(RelayNetwork, CapabilitiesSetOnlyTheKeysFound)
{
    ScannerCapabilities c;
    c.maxres = 42;
    vemo_ParseScanCapabilities(&c, "HTTP/1.1 200 OK\r\n\r\nCOLOR=GRAY\r\nPROFILE=ENABLED\nDUPLEX=TRUE\r\n"
                                   "MINRES=150\r\nMAX_WIDTH=2550\r\nUNKNOWN=7\r\nFAMILY=x\r\n"
                                   "BASIC_RESOLUTION=99999999999\r\nPERMPROFILES=true");
    // COLOR=GRAY reads as false and COLOR=COLOR as true. PROFILE is true for ENABLED and false for
    // DISABLED.
    EXPECT_FALSE(c.color);
    EXPECT_TRUE(c.profile);
    EXPECT_FALSE(c.duplex); // only "true" counts
    EXPECT_TRUE(c.permprofiles);
    EXPECT_EQ(c.minres, 150u);
    EXPECT_EQ(c.maxWidth, 2550u);
    EXPECT_EQ(c.maxres, 42u); // not in the reply
    // A non-numeric FAMILY sets 0 instead of leaving the field alone.
    EXPECT_EQ(c.family, 0u);
    // A number too large for 32 bits is clamped to UINT32_MAX.
    EXPECT_EQ(c.basicres, UINT32_MAX);
    // A second parse overwrites only the keys in its reply, so fields from the first parse that it
    // does not name stay as they were.
    vemo_ParseScanCapabilities(&c, "HTTP/1.1 200 OK\r\n\r\nPROFILE=DISABLED\r\nCOLOR=COLOR\r\n");
    EXPECT_FALSE(c.profile);
    EXPECT_TRUE(c.color);
}

TEST(RelayNetwork, ScanFormFollowsTheSettings)
{
    auto body = [](const SettingInfo& info) {
        LSP_POST_CMD form[eNumPostCmd];
        vemo_fill_scan_form(info, form);
        std::string text;
        for (const LSP_POST_CMD& row : form) {
            if (std::strcmp(row.key, "NAME") != 0) // the login name differs by machine
                text += std::string(row.key) + "=" + row.value + "&";
        }
        return text;
    };
    SettingInfo feeder;
    feeder.feederEnabled = true;
    feeder.isClient = 0;
    feeder.bitDepth = 8;
    feeder.compType = COMPRESSION_JPEG;
    feeder.xResolution = 600;
    feeder.backgroundRemoval = 1;
    feeder.backgroundRemovalParam = 4;
    feeder.width = 2480;
    feeder.height = 3508;
    feeder.xStart = 10;
    feeder.yStart = 20;
    feeder.ContrastParam = 5;
    feeder.BrightnessParam = 6;
    // With the feeder on, SCANSOURCE is 0, and JPEGQUALITY=70 comes with compType JPEG. The
    // background removal parameter, contrast and brightness go out as BACKGROUNDREMOVAL,
    // ADVCONTRAST and DARKNESS. IPADDRESS and TCPPORT are the same in every form.
    EXPECT_EQ(body(feeder),
              "SCANTYPE=2&ADVCONTRAST=5&BACKGROUNDREMOVAL=4&COMPRESSION=JPEG&CONTRAST=MIXED&"
              "DARKNESS=6&DEPTH=8&DOCSOURCE=0&EDGETOEDGE=0&IPADDRESS=192.168.100.100&"
              "JPEGQUALITY=70&KEEPALIVE=0&ORIENTATION=PORTRAIT&RESOLUTION=600&SCANSOURCE=0&"
              "SHARPNESS=0&START_NOW=1&TCPPORT=2080&TYPE=JPEG&SINGLEPAGE=TRUE&CUSTOM_WIDTH=2480&"
              "CUSTOM_HEIGHT=3508&OFFSETX=10&OFFSETY=20&");
    SettingInfo flatbed;
    flatbed.bitDepth = 1;
    flatbed.compType = COMPRESSION_WICKED;
    // For the flatbed: bitDepth 1 gives DEPTH=other, WICKED compression gives TYPE=RAW with an
    // empty JPEGQUALITY, and SCANSOURCE becomes 7.
    EXPECT_EQ(body(flatbed),
              "SCANTYPE=2&ADVCONTRAST=0&BACKGROUNDREMOVAL=&COMPRESSION=JPEG&CONTRAST=MIXED&"
              "DARKNESS=0&DEPTH=other&DOCSOURCE=0&EDGETOEDGE=0&IPADDRESS=192.168.100.100&"
              "JPEGQUALITY=&KEEPALIVE=0&ORIENTATION=PORTRAIT&RESOLUTION=0&SCANSOURCE=7&"
              "SHARPNESS=0&START_NOW=1&TCPPORT=2080&TYPE=RAW&SINGLEPAGE=&CUSTOM_WIDTH=0&"
              "CUSTOM_HEIGHT=0&OFFSETX=0&OFFSETY=0&");
    SettingInfo multiPage = feeder;
    multiPage.isClient = 1;
    multiPage.bitDepth = 24;
    // isClient 1 empties SINGLEPAGE, which the feeder form with isClient 0 sets to TRUE. bitDepth
    // 24 is written out as a number.
    EXPECT_NE(body(multiPage).find("DEPTH=24&"), std::string::npos);
    EXPECT_NE(body(multiPage).find("SINGLEPAGE=&"), std::string::npos);
}
