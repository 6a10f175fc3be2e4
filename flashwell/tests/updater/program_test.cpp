// The flashwell program itself under a private X server, in the sandbox, with
// a printer list and simulated USB printers in place of libusb: the first row
// of the table is chosen, a firmware file is named and the update confirmed,
// and the sink of the list's USB printer holds the file's bytes.
#include "window_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Window-relative points inside the form's fixed-geometry widgets.
const int kFirstRowX = 100, kFirstRowY = 82;  // the printer table at (20, 40), below its header
const int kPathX = 210, kPathY = 313;         // the path field, 380 x 26 at (20, 300)
const int kUpdateX = 460, kUpdateY = 368;     // the update button, 80 x 26 at (420, 355)

class UpdaterProgram : public testkit::WindowProgramTest {
protected:
    UpdaterProgram() : WindowProgramTest("updater-program", "FLASHWELL_BIN", "岚栖喷墨打印机升级助手") {}

    void preparePrinters() override
    {
        // A network printer first: the updater lists only the USB one, so
        // the first row is Lab. Were the network printer listed there, its
        // port would carry no serial, which fits both simulated printers,
        // and neither would take the file.
        ASSERT_NO_FATAL_FAILURE(writePrinterList(
            "[Main]\nCount=2\n"
            "[printer_0]\nName=Hall\nModel=Vemo P410N\nConnectType=2\nPort=127.0.0.51\n"
            "URI=socket://127.0.0.51:9100\n"
            "[printer_1]\nName=Lab\nModel=Vemo P410N\nConnectType=1\n"
            "Port=Vemo/P410N?serial=F1\nURI=usb://Vemo/P410N?serial=F1\n"));
        const std::string ids =
            "device vid=" + QString::number(VEMO_PRINTER_USB_VID, 16).toStdString() + " pid=2009";
        usb.setScenario(ids + " serial=F1 sink=" + sink + "\n" + ids + " serial=G2 sink=" + otherSink
                        + "\n");
    }

    std::string sink = dir.file("sink.bin");
    std::string otherSink = dir.file("other-sink.bin");
};

} // namespace

TEST_F(UpdaterProgram, SendsTheFirmwareFileToTheChosenPrinter)
{
    // A small firmware file whose bytes are all different from their
    // neighbours, so that a lost or repeated piece shows.
    std::string firmware;
    for (int i = 0; i < 5000; ++i)
        firmware += char((i * 131 + i / 256) & 0xff);
    const std::string file = dir.file("t580.fls");
    ASSERT_TRUE(testkit::writeFile(file, firmware));

    ASSERT_NO_FATAL_FAILURE(start());
    const QString window = waitForMainWindow("520x400");
    ASSERT_FALSE(window.isEmpty()) << "no window";

    x.click(window, kFirstRowX, kFirstRowY);
    x.click(window, kPathX, kPathY);
    x.type(window, QString::fromStdString(file));
    x.click(window, kUpdateX, kUpdateY);

    QString answer;
    ASSERT_NO_FATAL_FAILURE(confirmQuestion(window, answer));

    EXPECT_EQ(testkit::readFile(sink), firmware);
    EXPECT_EQ(testkit::readFile(otherSink), "");
    // One attempt, sent to the printer's bulk OUT endpoint.
    EXPECT_EQ(usb.calls("init").size(), 1u);
    for (const std::string& call : usb.calls("bulk_transfer"))
        EXPECT_NE(call.find("endpoint=0x0001"), std::string::npos) << call;

    x.press(answer, {"Return"});
    EXPECT_TRUE(x.waitUntilGone(program->processId(), answer));
    EXPECT_EQ(program->state(), QProcess::Running);
}
