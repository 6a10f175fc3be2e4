// The printkeeper program itself under a private X server, in the sandbox,
// with a printer list and the simulated USB printer in place of libusb:
// the start page opens the cleaning page, a confirmed cleaning reaches the
// printer as the cleaning frame, and the next one as the re-cleaning frame.
#include "window_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kCleaning = "a5000750e02e02010101";
const std::string kReCleaning = "a5000850e02e0201011202";

// Window-relative centres of the fixed-geometry widgets the test presses.
const int kCleanPageButtonX = 200, kCleanPageButtonY = 210;  // start page, 200 wide at y 200
const int kCleanButtonX = 200, kCleanButtonY = 338;          // cleaning page, 80 x 26 at y 325

class KeeperProgram : public testkit::WindowProgramTest {
protected:
    KeeperProgram() : WindowProgramTest("keeper-program", "PRINTKEEPER_BIN", "岚栖喷墨打印工具") {}

    void preparePrinters() override
    {
        ASSERT_NO_FATAL_FAILURE(writePrinterList(
            "[Main]\nCount=1\n[printer_0]\nName=Office\nModel=Vemo P210NW\nConnectType=1\n"
            "Port=Vemo/P210NW?serial=K1\nURI=usb://Vemo/P210NW?serial=K1\n"));
        usb.setScenario("device vid=" + QString::number(VEMO_PRINTER_USB_VID, 16).toStdString()
                        + " pid=2005 serial=K1 kernel=1\n");
    }

    // Presses the cleaning button, confirms the question and closes the answer.
    void cleanAndConfirm(const QString& window)
    {
        x.click(window, kCleanButtonX, kCleanButtonY);
        QString answer;
        ASSERT_NO_FATAL_FAILURE(confirmQuestion(window, answer));
        x.press(answer, {"Return"});
        ASSERT_TRUE(x.waitUntilGone(program->processId(), answer));
    }
};

} // namespace

TEST_F(KeeperProgram, CleaningPageSendsTheCleaningFrames)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QString window = waitForMainWindow("400x455");
    ASSERT_FALSE(window.isEmpty()) << "no window";

    x.click(window, kCleanPageButtonX, kCleanPageButtonY);
    ASSERT_NO_FATAL_FAILURE(cleanAndConfirm(window));
    ASSERT_EQ(usb.sentFrames(), std::vector<std::string>({kCleaning}));
    // The interface held by the kernel's printer driver was taken over.
    EXPECT_EQ(usb.calls("detach_kernel_driver").size(), 1u);

    // After a cleaning the button sends the re-cleaning command.
    ASSERT_NO_FATAL_FAILURE(cleanAndConfirm(window));
    EXPECT_EQ(usb.sentFrames(), std::vector<std::string>({kCleaning, kReCleaning}));
    EXPECT_EQ(program->state(), QProcess::Running);
}
