// The printkeeper program itself under a private X server, in the sandbox,
// with a printer list and the simulated USB printer in place of libusb:
// the start page opens the cleaning page, a confirmed cleaning reaches the
// printer as the cleaning frame, and the next one as the re-cleaning frame.
#include "fakeusb/fakeusb_files.h"
#include "testkit.h"
#include "xsession.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

const char* const kTitle = "岚栖喷墨打印工具";
const std::string kCleaning = "a5000750e02e02010101";
const std::string kReCleaning = "a5000850e02e0201011202";

// Window-relative centres of the fixed-geometry widgets the test presses.
const int kCleanPageButtonX = 200, kCleanPageButtonY = 210;  // start page, 200 wide at y 200
const int kCleanButtonX = 200, kCleanButtonY = 338;          // cleaning page, 80 x 26 at y 325

class KeeperProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testkit::inSandbox())
            GTEST_SKIP() << "needs the sandbox's private install root";
        if (!x.ok())
            GTEST_SKIP() << "needs Xvfb and xdotool";
        QFile list("/opt/vemo/vemo-printer-t580/cfg/printerlist.ini");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("[Main]\nCount=1\n[printer_0]\nName=Office\nModel=Vemo P210NW\nConnectType=1\n"
                   "Port=Vemo/P210NW?serial=K1\nURI=usb://Vemo/P210NW?serial=K1\n");
        list.close();
        usb.setScenario("device vid=" + QString::number(VEMO_PRINTER_USB_VID, 16).toStdString()
                        + " pid=2005 serial=K1 kernel=1\n");
    }

    void TearDown() override
    {
        if (program) {
            program->kill();
            program->waitForFinished(10000);
        }
    }

    // The program as users start it: no options; the dynamic linker finds
    // the USB stand-in before the real libusb.
    void start()
    {
        QProcessEnvironment env = x.environment();
        env.insert("LD_LIBRARY_PATH", QString::fromStdString(testkit::buildDir() + "/platform-standins/fakeusb"));
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(QString::fromLocal8Bit(qgetenv("PRINTKEEPER_BIN")), QStringList());
        ASSERT_TRUE(program->waitForStarted());
    }

    // Presses the cleaning button, confirms the question (its default
    // button is Cancel: Tab moves to OK) and closes the answer.
    void cleanAndConfirm(const QString& window)
    {
        x.click(window, kCleanButtonX, kCleanButtonY);
        const QString question = x.waitForWindow(program->processId(), {window});
        ASSERT_FALSE(question.isEmpty()) << "no confirmation box";
        EXPECT_EQ(x.windowName(question), QString::fromUtf8(kTitle));
        x.press(question, {"Tab", "space"});
        ASSERT_TRUE(x.waitUntilGone(program->processId(), question));
        const QString answer = x.waitForWindow(program->processId(), {window});
        ASSERT_FALSE(answer.isEmpty()) << "no answer box";
        x.press(answer, {"Return"});
        ASSERT_TRUE(x.waitUntilGone(program->processId(), answer));
    }

    testkit::XSession x;
    testkit::TempDir dir{"keeper-program"};
    standins::FakeUsbFiles usb{dir.path()};
    std::unique_ptr<QProcess> program;
};

} // namespace

TEST_F(KeeperProgram, CleaningPageSendsTheCleaningFrames)
{
    start();
    const QString window = x.waitForWindow(program->processId());
    ASSERT_FALSE(window.isEmpty()) << "no window";
    EXPECT_EQ(x.windowName(window), QString::fromUtf8(kTitle));
    const QStringList geometry = x.xdotool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.join('\n').contains("400x455")) << geometry.join('\n').toStdString();

    x.click(window, kCleanPageButtonX, kCleanPageButtonY);
    cleanAndConfirm(window);
    ASSERT_EQ(usb.sentFrames(), std::vector<std::string>({kCleaning}));
    // The interface held by the kernel's printer driver was taken over.
    EXPECT_EQ(usb.calls("detach_kernel_driver").size(), 1u);

    // After a cleaning the button sends the re-cleaning command.
    cleanAndConfirm(window);
    EXPECT_EQ(usb.sentFrames(), std::vector<std::string>({kCleaning, kReCleaning}));
    EXPECT_EQ(program->state(), QProcess::Running);
}
