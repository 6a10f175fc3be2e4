// The tool's USB exchange against the USB stand-in: device choice by serial,
// the printer-class interface, and every result code.
#include "CommandFrames.h"
#include "UsbSendRecv.h"
#include "UtilLibusb.h"
#include "fakeusb/fakeusb_files.h"
#include "testkit.h"

#include <gtest/gtest.h>

namespace {

const char* const kPort = "Vemo/P210NW?serial=AB12";
constexpr int kVid = VEMO_PRINTER_USB_VID;
constexpr int kPid = 0x2005;

// Builds one device line of a scenario from the vendor id in lowercase hex without a prefix,
// product id 2005 unless given, the serial and flags such as fail=... or kernel=1. Several lines
// joined together make a list of devices.
std::string device(const std::string& serial, const std::string& extra = "",
                   const std::string& pid = "2005")
{
    return "device vid=" + QString::number(kVid, 16).toStdString() + " pid=" + pid
           + " serial=" + serial + " " + extra + "\n";
}

// Each test has its own folder for the simulated library's files. setScenario changes the devices
// between cases and starts a fresh call log, which the one-claim-per-case check below relies on.
class UsbExchangeTest : public ::testing::Test {
protected:
    // Sends the head-cleaning frame through the one-shot USBSendRecvData and returns its code.
    // received is set to -100 first, so a test can see whether the call wrote a count.
    int cleaning(const char* port = kPort)
    {
        unsigned char reply[1024] = {};
        received = -100;
        return USBSendRecvData(kVid, kPid, port, CommandFrame::kHeadCleaning,
                               sizeof CommandFrame::kHeadCleaning, reply, sizeof reply, &received);
    }
    // Every device opened was closed, every list freed, every context ended,
    // every claimed interface released.
    void expectAllReleased(const char* what)
    {
        // Only opens logged with rc=0 hold a handle that needs a close.
        size_t opened = 0;
        for (const std::string& call : usb.calls("open "))
            opened += call.find("rc=0") != std::string::npos;
        EXPECT_EQ(opened, usb.calls("close ").size()) << what;
        // Likewise, only a successful init needs an exit, so the "fail init" case expects none.
        EXPECT_EQ(usb.calls("init rc=0").size(), usb.calls("exit").size()) << what;
        EXPECT_EQ(usb.calls("get_device_list n=").size(), usb.calls("free_device_list").size())
            << what;
        size_t claimed = 0;
        for (const std::string& call : usb.calls("claim_interface"))
            claimed += call.find("rc=0") != std::string::npos;
        EXPECT_EQ(claimed, usb.calls("release_interface").size()) << what;
    }

    testkit::TempDir dir;
    standins::FakeUsbFiles usb{dir.path()};
    int received = 0;
};

} // namespace

TEST_F(UsbExchangeTest, ResultCodes)
{
    // Each case provokes one failure and expects its code: -1 library start, -2 no device of that
    // product and serial, -3 endpoints or configuration, -4 reopening, -5 claiming or the kernel
    // driver, -6 the transfers, -7 no answer. After each case every resource taken must be given
    // back.
    struct Case {
        const char* what;
        std::string scenario;
        int result;
    } cases[] = {
        {"answered", device("AB12"), 0},
        {"no answer", device("AB12", "fail=silent"), -7},
        {"library fails", "fail init\n" + device("AB12"), -1},
        {"device list fails", "fail list\n" + device("AB12"), -2},
        {"no device", "", -2},
        {"other serial", device("ZZ99"), -2},
        {"other product", device("AB12", "", "2006"), -2},
        {"descriptor fails", device("AB12", "fail=descriptor"), -2},
        {"serial unreadable", device("AB12", "fail=serial"), -2},
        {"bulk OUT not at 0x01", device("AB12", "outep=02"), -3},
        {"configuration unreadable", device("AB12", "fail=config"), -3},
        {"cannot open after the search", device("AB12", "fail=reopen"), -4},
        {"cannot claim", device("AB12", "fail=claim"), -5},
        {"kernel driver stays", device("AB12", "kernel=1 fail=kernel"), -5},
        {"request cut short", device("AB12", "fail=short"), -6},
        {"transfers time out", device("AB12", "fail=timeout"), -6},
    };
    for (const Case& c : cases) {
        usb.setScenario(c.scenario);
        EXPECT_EQ(cleaning(), c.result) << c.what;
        expectAllReleased(c.what);
    }
}

// A full exchange is one OUT transfer of the 10-byte frame to 0x01 and one IN transfer of up to
// 1024 bytes from 0x81, each with a 3000 timeout.
TEST_F(UsbExchangeTest, FrameGoesOutAndTheReplyComesBack)
{
    usb.setScenario(device("AB12", "kernel=1"));
    ASSERT_EQ(cleaning(), 0);
    EXPECT_EQ(received, 8);  // the stand-in's acknowledgement
    ASSERT_EQ(usb.sentFrames().size(), 1u);
    EXPECT_EQ(usb.sentFrames()[0], "a5000750e02e02010101");
    const auto transfers = usb.calls("bulk_transfer");
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_NE(transfers[0].find("endpoint=0x0001 length=10 timeout=3000 rc=0"), std::string::npos);
    EXPECT_NE(transfers[1].find("endpoint=0x0081 length=1024 timeout=3000 rc=0"), std::string::npos);
    // The kernel's printer driver was detached and stays so.
    EXPECT_EQ(usb.calls("detach_kernel_driver").size(), 1u);
    EXPECT_NE(usb.calls("claim_interface")[0].find("if=0 rc=0"), std::string::npos);
    expectAllReleased("answered");
}

TEST_F(UsbExchangeTest, DeviceChosenBySerial)
{
    // An exact serial anywhere in the list beats an earlier prefix match. A prefix match, compared
    // without case ("ab12xyz" for AB12), is taken when none is exact. A port without a serial
    // takes the first device of the product id, skipping the 2006 one. A device whose serial
    // cannot be read is passed over.
    struct Case {
        const char* what;
        std::string scenario;
        const char* port;
        const char* chosen;
    } cases[] = {
        {"second printer of the model", device("ZZ99") + device("AB12"), kPort, "AB12"},
        {"exact serial beats an earlier prefix", device("AB12XYZ") + device("AB12"), kPort, "AB12"},
        {"prefix when no exact one", device("ZZ") + device("ab12xyz"), kPort, "ab12xyz"},
        {"no serial: first of the model", device("Q1", "", "2006") + device("P1") + device("P2"),
         "Vemo/P210NW", "P1"},
        {"unreadable serial is skipped", device("AB12", "fail=serial") + device("AB12"), kPort,
         "AB12"},
    };
    for (const Case& c : cases) {
        usb.setScenario(c.scenario);
        ASSERT_EQ(cleaning(c.port), 0) << c.what;
        const auto claims = usb.calls("claim_interface");
        ASSERT_EQ(claims.size(), 1u) << c.what;
        // In the log the serial is followed by a space, so "AB12 " does not also match the line of
        // AB12XYZ.
        EXPECT_NE(claims[0].find(std::string("serial=") + c.chosen + " "), std::string::npos)
            << c.what << ": " << claims[0];
    }
}

// With two prefix matches and no exact one, FirstPrefix takes one and returns 0, while
// RefuseAmbiguous returns -2 and sets bAmbiguous.
TEST_F(UsbExchangeTest, AmbiguousPrefixIsRefusedWhenAsked)
{
    usb.setScenario(device("AB12X") + device("AB12Y"));
    for (SerialChoice choice : {SerialChoice::FirstPrefix, SerialChoice::RefuseAmbiguous}) {
        UsbExchange exchange(kVid, kPid);
        ASSERT_EQ(exchange.Init(), 0);
        UsbSearchDetail detail;
        const int rc = exchange.FindDevice(kPort, choice, &detail);
        if (choice == SerialChoice::FirstPrefix) {
            EXPECT_EQ(rc, 0);
        } else {
            EXPECT_EQ(rc, -2);
            EXPECT_TRUE(detail.bAmbiguous);
        }
    }
    // One exact match is never ambiguous.
    usb.setScenario(device("AB12X") + device("AB12") + device("AB12Y"));
    UsbExchange exchange(kVid, kPid);
    ASSERT_EQ(OpenPrinterInterface(exchange, kPort, SerialChoice::RefuseAmbiguous), 0);
}

// match_with_endpoint takes endpoints of the type in dev.transferType, which is 2, bulk in USB's
// bmAttributes. It sorts them by the direction bit 0x80: IN addresses go into bulkInEndpoint, a
// later one replacing an earlier one, and OUT addresses go into bulkOutEndpoint.
TEST_F(UsbExchangeTest, EndpointSearch)
{
    userDevice dev;
    dev.transferType = 2;
    libusb_endpoint_descriptor eps[4] = {};
    eps[0].bEndpointAddress = 0x81;
    eps[0].bmAttributes = 0x02;
    eps[1].bEndpointAddress = 0x03;
    eps[1].bmAttributes = 0x03;  // interrupt: not taken
    eps[2].bEndpointAddress = 0x01;
    eps[2].bmAttributes = 0x02;
    eps[3].bEndpointAddress = 0x82;
    eps[3].bmAttributes = 0x02;  // a later IN replaces the earlier one
    libusb_interface_descriptor alt = {};
    alt.endpoint = eps;
    alt.bNumEndpoints = 4;
    EXPECT_TRUE(match_with_endpoint(&alt, &dev));
    EXPECT_EQ(dev.bulkInEndpoint, 0x82);
    EXPECT_EQ(dev.bulkOutEndpoint, 0x01);

    // Only the 0x81 IN endpoint is left and there is no bulk OUT, so there is no match.
    alt.bNumEndpoints = 1;
    userDevice only;
    only.transferType = 2;
    EXPECT_FALSE(match_with_endpoint(&alt, &only));
    EXPECT_EQ(only.bulkInEndpoint, 0x81);  // kept although the match failed
    alt.bNumEndpoints = 0;
    EXPECT_FALSE(match_with_endpoint(&alt, &only));
}
