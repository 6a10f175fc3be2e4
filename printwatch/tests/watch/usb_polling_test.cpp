// Status polling of USB printers through the USB stand-in.
#include "StatusReplyBuilder.h"
#include "UtilStatusIdParser.h"
#include "watch_fixture.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The port carries model P210NW and serial AB12; devices whose serial only starts with AB12, such
// as AB12XYZ, still match it.
const char* const kPort = "Vemo/P210NW?serial=AB12";

// Status 0x10 decodes as PRINTING and black ink as 90, as the tests below check.
Bytes usbReply(unsigned char status)
{
    StatusReplyContent content;
    content.status = status;
    content.serial = "AB12XYZ";
    content.inks(90, 50, 30, 10);
    return BuildUsbStatusReply(content);
}

std::string device(const std::string& serial, const std::string& extra = "",
                   const std::string& pid = "2005")
{
    return "device vid=3544 pid=" + pid + " serial=" + serial + " reply=" + ToHex(usbReply(0x10))
           + " " + extra + "\n";
}

class UsbPolling : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.SetPaths(dirs.paths);
        table.append(MakeRow("Office", CONNECT_USB, kPort, QString("usb://") + kPort));
        worker.Init(0, &table, &mutex);
        // Direct GetPrinterStatusUSB calls update this copy, while RunCycle updates the table row.
        worker.stPrinter = table[0];
    }
    stPrinterManager row()
    {
        // RunCycle writes the table under this mutex, so the row is copied while holding it.
        QMutexLocker lock(&mutex);
        return table.at(0);
    }
    // Every device opened was closed and every context ended.
    void expectAllReleased()
    {
        size_t opened = 0;
        // Only opens that returned rc=0 need a close, so failed opens are left out of the count.
        for (const std::string& call : usb.calls("open "))
            opened += call.find("rc=0") != std::string::npos;
        EXPECT_EQ(opened, usb.calls("close ").size());
        // A failed init ("fail init") needs no exit, hence only rc=0 inits are counted.
        EXPECT_EQ(usb.calls("init rc=0").size(), usb.calls("exit").size());
        EXPECT_EQ(usb.calls("get_device_list n=").size(), usb.calls("free_device_list").size());
    }
    QString statusFile() const { return dirs.paths.statusFile("Office"); }

    WatchDirs dirs;
    UsbStandIn usb;
    QList<stPrinterManager> table;
    QMutex mutex;
    RecordingWorker worker;
};

} // namespace

TEST_F(UsbPolling, StatusRequestAndReply)
{
    usb.setScenario(device("AB12XYZ"));
    EXPECT_EQ(worker.GetPrinterStatusUSB(kPort), 0);

    const auto transfers = usb.calls("control_transfer");
    ASSERT_EQ(transfers.size(), 1u);
    // The transfer must come after the interface is claimed: 0xa1/0x33 with a 1017-byte buffer and
    // a 2000 ms time-out.
    EXPECT_NE(transfers[0].find("type=0x00a1 request=0x0033 value=0 index=0 length=1017 "
                                "timeout=2000 claimed=1"),
              std::string::npos)
        << transfers[0];
    EXPECT_EQ(usb.calls("claim_interface")[0].find("if=0 rc=0") != std::string::npos, true);

    // The status file holds seven zero bytes ahead of the reply bytes.
    QByteArray expected(7, '\0');
    expected += ToQBytes(usbReply(0x10));
    EXPECT_EQ(ReadBytes(statusFile()), expected);
    EXPECT_EQ(worker.stPrinter.stState.enCurrentStatus, PRINTER_STATUS_PRINTING);
    EXPECT_EQ(worker.stPrinter.stState.dwBlackInkRemainer, 90u);
    expectAllReleased();
}

TEST_F(UsbPolling, ResultCodes)
{
    struct Case {
        const char* what;
        std::string scenario;
        const char* port;
        int result;
    } cases[] = {
        {"no model in port", device("AB12"), "Vemo/X1?serial=AB12", -2},
        {"library fails", "fail init\n" + device("AB12"), kPort, -2},
        {"device list fails", "fail list\n" + device("AB12"), kPort, -3},
        {"descriptor fails", device("AB12", "fail=descriptor"), kPort, -4},
        {"descriptor fails behind a prefix match", device("AB12XYZ") + device("Q", "fail=descriptor"),
         kPort, 0},
        {"empty bus", "", kPort, -4},
        {"wrong product", device("AB12", "", "2006"), kPort, -5},
        {"other serial", device("ZZ99"), kPort, -5},
        {"device gone", device("AB12", "fail=gone"), kPort, -4},
        {"cannot open", device("AB12", "fail=open"), kPort, -4},
        {"cannot open, another after it", device("AB12", "fail=open") + device("QQ", "", "2006"),
         kPort, -5},
        {"cannot claim", device("AB12", "fail=claim"), kPort, -6},
        {"kernel driver detached", device("AB12", "kernel=1"), kPort, 0},
        {"kernel driver stays", device("AB12", "kernel=1 fail=kernel"), kPort, -6},
        {"transfer time-out", device("AB12", "fail=timeout"), kPort, -1},
        {"serial ignores case", device("ab12xyz"), kPort, 0},
        {"no serial in port", device("ANY"), "Vemo/P210NW?x=1", 0},
    };
    for (const Case& c : cases) {
        // Clearing the log makes expectAllReleased check this case's calls alone.
        usb.clearCalls();
        usb.setScenario(c.scenario);
        EXPECT_EQ(worker.GetPrinterStatusUSB(c.port), c.result) << c.what;
        expectAllReleased();
    }
}

TEST_F(UsbPolling, ExactSerialWinsOverAPrefix)
{
    // AB12 is chosen though AB12XYZ comes first; the trailing space in "serial=AB12 " keeps
    // AB12XYZ from satisfying the search.
    usb.setScenario(device("AB12XYZ") + device("AB12") + device("AB1"));
    ASSERT_EQ(worker.GetPrinterStatusUSB(kPort), 0);
    const auto transfers = usb.calls("control_transfer");
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_NE(transfers[0].find("serial=AB12 "), std::string::npos) << transfers[0];
    expectAllReleased();

    usb.clearCalls();
    // With no exact match, the first prefix match in list order wins; AB1 is shorter than AB12 and
    // does not match.
    usb.setScenario(device("AB1") + device("AB12XYZ") + device("AB12QQ"));
    ASSERT_EQ(worker.GetPrinterStatusUSB(kPort), 0);
    EXPECT_NE(usb.calls("control_transfer")[0].find("serial=AB12XYZ "), std::string::npos);
    expectAllReleased();
}

TEST_F(UsbPolling, GoneIsOfflineButATimeOutIsNot)
{
    usb.setScenario(device("AB12"));
    worker.RunCycle();
    // A printing USB printer makes one cycle wait 1500 ms in total.
    EXPECT_EQ(worker.slept(), 1500);
    ASSERT_TRUE(QFileInfo::exists(statusFile()));
    ASSERT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_PRINTING);

    // A time-out keeps the last status file and state.
    usb.setScenario(device("AB12", "fail=timeout"));
    worker.RunCycle();
    EXPECT_TRUE(QFileInfo::exists(statusFile()));
    EXPECT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_PRINTING);

    // With no matching device the file is removed and the row goes off-line.
    usb.setScenario(device("AB12", "", "2006"));  // only another product is plugged in
    worker.RunCycle();
    EXPECT_FALSE(QFileInfo::exists(statusFile()));
    EXPECT_EQ(row().stState.enCurrentStatus, PRINTER_STATUS_OFFLINE);
    // Two transfers come from the first two cycles; the third cycle finds no device to ask.
    EXPECT_TRUE(usb.calls("control_transfer").size() == 2);
}
