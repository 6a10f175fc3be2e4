// The flashwell program itself under a private X server, in the sandbox, with
// a printer list and the simulated USB printer in place of libusb: the USB
// printer of the list is chosen, a firmware file is named and the update
// confirmed, and the printer's sink holds the file's bytes.
#include "fakeusb/fakeusb_files.h"
#include "testkit.h"
#include "xsession.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const char* const kTitle = "岚栖喷墨打印机升级助手";

// Window-relative points inside the form's fixed-geometry widgets.
const int kFirstRowX = 100, kFirstRowY = 82;  // the printer table at (20, 40), below its header
const int kPathX = 210, kPathY = 313;         // the path field, 380 x 26 at (20, 300)
const int kUpdateX = 460, kUpdateY = 368;     // the update button, 80 x 26 at (420, 355)

class UpdaterProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testkit::inSandbox())
            GTEST_SKIP() << "needs the sandbox's private install root";
        if (!x.ok())
            GTEST_SKIP() << "needs Xvfb and xdotool";
        // A network printer first: the updater lists only the USB one.
        QFile list("/opt/vemo/vemo-printer-t580/cfg/printerlist.ini");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("[Main]\nCount=2\n"
                   "[printer_0]\nName=Hall\nModel=Vemo P410N\nConnectType=2\nPort=127.0.0.51\n"
                   "URI=socket://127.0.0.51:9100\n"
                   "[printer_1]\nName=Lab\nModel=Vemo P410N\nConnectType=1\n"
                   "Port=Vemo/P410N?serial=F1\nURI=usb://Vemo/P410N?serial=F1\n");
        list.close();
        usb.setScenario("device vid=" + QString::number(VEMO_PRINTER_USB_VID, 16).toStdString()
                        + " pid=2009 serial=F1 sink=" + sink + "\n");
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
        program->start(QString::fromLocal8Bit(qgetenv("FLASHWELL_BIN")), QStringList());
        ASSERT_TRUE(program->waitForStarted());
    }

    testkit::XSession x;
    testkit::TempDir dir{"updater-program"};
    standins::FakeUsbFiles usb{dir.path()};
    std::string sink = dir.file("sink.bin");
    std::unique_ptr<QProcess> program;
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

    start();
    const QString window = x.waitForWindow(program->processId());
    ASSERT_FALSE(window.isEmpty()) << "no window";
    EXPECT_EQ(x.windowName(window), QString::fromUtf8(kTitle));
    const QStringList geometry = x.xdotool({"getwindowgeometry", window});
    EXPECT_TRUE(geometry.join('\n').contains("520x400")) << geometry.join('\n').toStdString();

    x.click(window, kFirstRowX, kFirstRowY);
    x.click(window, kPathX, kPathY);
    x.type(window, QString::fromStdString(file));
    x.click(window, kUpdateX, kUpdateY);

    // The question's default button is Cancel: Tab moves to OK.
    const QString question = x.waitForWindow(program->processId(), {window});
    ASSERT_FALSE(question.isEmpty()) << "no confirmation box";
    EXPECT_EQ(x.windowName(question), QString::fromUtf8(kTitle));
    x.press(question, {"Tab", "space"});
    ASSERT_TRUE(x.waitUntilGone(program->processId(), question));
    const QString answer = x.waitForWindow(program->processId(), {window});
    ASSERT_FALSE(answer.isEmpty()) << "no answer box";

    EXPECT_EQ(testkit::readFile(sink), firmware);
    // One attempt, sent to the printer's bulk OUT endpoint.
    EXPECT_EQ(usb.calls("init").size(), 1u);
    for (const std::string& call : usb.calls("bulk_transfer"))
        EXPECT_NE(call.find("endpoint=0x0001"), std::string::npos) << call;

    x.press(answer, {"Return"});
    EXPECT_TRUE(x.waitUntilGone(program->processId(), answer));
    EXPECT_EQ(program->state(), QProcess::Running);
}
