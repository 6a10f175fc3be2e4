// The maintenance tool's window and pages, offscreen, against the USB
// stand-in and the simulated network printer: page switching, the printer
// chooser, network settings read and written back, cleaning, alignment and
// every message.
#include "AlignmentForm.h"
#include "CleanForm.h"
#include "HomeForm.h"
#include "NetForm.h"
#include "NetPrinter.h"
#include "UtilUdpExchange.h"
#include "Widget.h"
#include "fakeusb/fakeusb_files.h"
#include "message_boxes.h"
#include "testkit.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

// The tool reads its printer list from this fixed path, so each test rewrites or removes the file
// and the fixture refuses to run outside the sandbox.
const QString kList = "/opt/vemo/vemo-printer-t580/cfg/printerlist.ini";
const char* const kNoPrinter = "请选择一个打印机进行操作！";
const char* const kConnectFailed = "连接打印机失败，请检查连接状态！";
const char* const kCommFailed = "与打印机通信失败，请检查打印机状态并重新尝试！";
const char* const kCleanAsk =
    "清洁前请确认打印机电源已打开并与计算机已连接，在纸盒放入A4或Letter尺寸的普通纸";
const char* const kCleanSent = "清洁任务已发送，请查看打印机，在清洁完成前，请勿执行其他动作。";
const char* const kAlignAsk =
    "校准前请确认打印机电源已打开并与计算机已连接，在纸盒放入A4或Letter尺寸的普通纸";
const char* const kAlignSent = "校准任务已发送，请查看打印机，在校准完成前，请勿执行其他动作。";
const char* const kPrinterAddress = "127.0.0.41";

// One [printer_N] section of the list. In these tests, connectType 1 queues are reached over USB
// and 2 over UDP.
struct Queue {
    const char* name;
    int connectType;
    const char* port;
};

void writePrinterList(const std::vector<Queue>& queues)
{
    // Count comes first, then one section per queue numbered from 0; the same port fills both Port
    // and a usb URI.
    QString text = QString("[Main]\nCount=%1\n").arg(queues.size());
    for (size_t i = 0; i < queues.size(); ++i) {
        text += QString("[printer_%1]\nName=%2\nModel=Vemo P210NW\nConnectType=%3\nPort=%4\n"
                        "URI=usb://%4\n")
                    .arg(i)
                    .arg(queues[i].name)
                    .arg(queues[i].connectType)
                    .arg(queues[i].port);
    }
    QFile file(kList);
    // ASSERT in a void helper only returns from the helper, so a failed open lets the calling test
    // carry on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

std::string device(const std::string& serial, const std::string& extra = "")
{
    // One scenario line for usb: the vendor id in hex, a fixed pid, the serial a queue's port must
    // match, and extra options such as fail=claim or net=.
    return "device vid=" + QString::number(VEMO_PRINTER_USB_VID, 16).toStdString()
           + " pid=2005 serial=" + serial + " " + extra + "\n";
}

// Matches the button's exact text and returns null when no button matches.
QPushButton* button(QWidget* page, const QString& text)
{
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QComboBox* chooser(QWidget* page)
{
    // The first combo box on each tool page is the printer chooser; value(0) gives null on a page
    // without one.
    return page->findChildren<QComboBox*>().value(0);
}

QStringList chooserEntries(QWidget* page)
{
    QStringList out;
    for (int i = 0; i < chooser(page)->count(); ++i)
        out << chooser(page)->itemText(i);
    return out;
}

std::string hexOf(const Bytes& data)
{
    return ToHex(data);
}

class Pages : public ::testing::Test {
protected:
    // Each test starts from a fresh list of four queues. One is a USB queue whose serial AB12
    // matches device("AB12"), one sits at the printer object's address, one has an unsupported
    // model and one is given by host name.
    void SetUp() override
    {
        ASSERT_TRUE(testkit::inSandbox());
        QFile::remove(kList);
        writePrinterList({{"Office", 1, "Vemo/P210NW?serial=AB12"},
                          {"Lobby", 2, kPrinterAddress},
                          {"Unknown", 1, "Vemo/X9?serial=AB12"},
                          {"Named", 2, "printer.local"}});
        ASSERT_TRUE(printer.start());
    }
    template <class Page> Page* show(int index)
    {
        // Goes through SlotChangeForm so tool pages run InitForm, then casts the current page,
        // giving null when the type differs.
        window.SlotChangeForm(index);
        return qobject_cast<Page*>(window.Pages()->currentWidget());
    }
    // Clicks `b` answering the boxes with `answers`; returns their texts.
    QStringList click(QPushButton* b, std::initializer_list<QMessageBox::StandardButton> answers = {})
    {
        // Clearing first means the returned texts belong to this click only. A box with no queued
        // answer lets the action go ahead, as the cleaning tests show.
        boxes.clear();
        boxes.answer(answers);
        b->click();
        return boxes.texts();
    }
    std::vector<std::string> datagrams()
    {
        std::vector<std::string> out;
        // Each UDP request the printer object received, in order, as lower-case hex comparable
        // with the expected frames.
        for (const NetPrinter::Request& r : printer.requests())
            out.push_back(hexOf(r.data));
        return out;
    }

    // Members are built in declaration order, so dir exists before usb takes its path, and window
    // is built last.
    testkit::TempDir dir;
    standins::FakeUsbFiles usb{dir.path()};
    testkit::MessageBoxAnswerer boxes;
    NetPrinter printer{kPrinterAddress};
    Widget window;
};

} // namespace

TEST_F(Pages, WindowAndPageSwitching)
{
    EXPECT_EQ(window.objectName(), "Widget");
    EXPECT_EQ(window.windowTitle(), "岚栖喷墨打印工具");
    EXPECT_EQ(window.size(), QSize(400, 455));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // The fixed size makes minimum and maximum equal, and the maximize button is removed from the
    // flags.
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.windowIcon().isNull());
    ASSERT_EQ(window.Pages()->count(), 4);
    EXPECT_EQ(window.Pages()->currentIndex(), 0);

    // The start page's buttons show their pictures and open pages 3, 2, 1.
    auto* home = qobject_cast<HomeForm*>(window.Pages()->widget(0));
    ASSERT_TRUE(home);
    const QList<QPushButton*> buttons = home->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    for (QPushButton* b : buttons) {
        EXPECT_EQ(b->size(), QSize(200, 30));
        EXPECT_TRUE(b->text().isEmpty());
    }
    // In findChildren order, the three home buttons open the network, cleaning and alignment
    // pages.
    const int pages[3] = {3, 2, 1};
    for (int i = 0; i < 3; ++i) {
        // Returning home first means each button is clicked from the start page.
        window.SlotChangeForm(0);
        buttons[i]->click();
        EXPECT_EQ(window.Pages()->currentIndex(), pages[i]);
        // Every tool page's back button leads home.
        button(window.Pages()->currentWidget(), "返回")->click();
        EXPECT_EQ(window.Pages()->currentIndex(), 0);
    }
    // -1 and 4 lie outside the four pages and must leave the start page showing.
    for (int bad : {-1, 4}) {
        window.SlotChangeForm(bad);
        EXPECT_EQ(window.Pages()->currentIndex(), 0);
    }
    const QList<QLabel*> labels = home->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->geometry(), QRect(20, 20, 60, 30));
    EXPECT_EQ(labels[1]->text(), "喷墨打印工具");
}

TEST_F(Pages, ChooserListsEveryPrinterAndReloadsOnShow)
{
    // Each tool page reads the same list when shown and selects the first entry.
    for (int index : {1, 2, 3}) {
        QWidget* page = show<BaseForm>(index);
        ASSERT_TRUE(page) << index;
        EXPECT_EQ(chooserEntries(page), QStringList({"Office", "Lobby", "Unknown", "Named"}));
        EXPECT_EQ(chooser(page)->currentIndex(), 0);
    }
    // Showing the visible page again reads the list again.
    writePrinterList({{"Only", 2, kPrinterAddress}});
    // Page 2 is already current after the loop; showing it again still rereads the list.
    QWidget* page = show<CleanForm>(2);
    EXPECT_EQ(chooserEntries(page), QStringList({"Only"}));
}

TEST_F(Pages, WithoutAPrinterListEveryActionAsksForAPrinter)
{
    // With no list file the choosers are empty, and every action stops at the same message without
    // starting the USB library.
    QFile::remove(kList);
    auto* net = show<NetForm>(3);
    EXPECT_EQ(chooser(net)->count(), 0);
    EXPECT_EQ(click(button(net, "读取")), QStringList({kNoPrinter}));
    EXPECT_EQ(click(button(net, "设置")), QStringList({kNoPrinter}));
    auto* clean = show<CleanForm>(2);
    EXPECT_EQ(click(button(clean, "清洗")), QStringList({kNoPrinter}));
    auto* align = show<AlignmentForm>(1);
    EXPECT_EQ(click(button(align, "打印校准页")), QStringList({kNoPrinter}));
    // The boxes carry the window's title and a single confirm button, as checked on the first one.
    EXPECT_EQ(boxes.boxes()[0].title, "岚栖喷墨打印工具");
    EXPECT_EQ(boxes.boxes()[0].buttons, QStringList({"确  定"}));
    EXPECT_TRUE(usb.calls("init").empty());
}

TEST_F(Pages, NetworkSettingsReadAndWrittenBack)
{
    // The scenario's net option gives the mode, then the seven addresses in the form's order.
    usb.setScenario(device(
        "AB12", "net=Static,192.168.1.20,255.255.255.0,192.168.1.1,8.8.8.8,8.8.4.4,10.0.0.1,0.0.0.0"));
    auto* net = show<NetForm>(3);
    const QList<QLineEdit*> edits = net->findChildren<QLineEdit*>();
    // Seven addresses of four octets each give 28 edits, all 0 and disabled before any read.
    ASSERT_EQ(edits.size(), 28);
    for (QLineEdit* e : edits) {
        EXPECT_EQ(e->text(), "0");
        EXPECT_FALSE(e->isEnabled());
    }

    EXPECT_TRUE(click(button(net, "读取")).isEmpty());
    ASSERT_EQ(usb.sentFrames().size(), 1u);
    // The sent frame is the fixed read request checked byte for byte in the frame tests.
    EXPECT_EQ(usb.sentFrames()[0],
              "a5001950e0b20200000100084010401140124013401440154016" "4017");
    QStringList octets;
    for (QLineEdit* e : edits) {
        octets << e->text();
        EXPECT_TRUE(e->isEnabled());
    }
    EXPECT_EQ(octets.join(' '), "192 168 1 20 255 255 255 0 192 168 1 1 8 8 8 8 8 8 4 4 10 0 0 1 "
                                "0 0 0 0");
    // The second combo box is the mode selector; a static reply selects static and enables every
    // field.
    QComboBox* mode = net->findChildren<QComboBox*>().value(1);
    EXPECT_EQ(mode->currentText(), "静态");

    // Written back unchanged but for the IP, typed with a leading zero.
    edits[3]->setText("030");
    // Clearing the calls leaves the write as the only frame counted.
    usb.clearCalls();
    EXPECT_EQ(click(button(net, "设置")), QStringList({"设置成功，请等待打印机完成重连！"}));
    ASSERT_EQ(usb.sentFrames().size(), 1u);
    // Only the fourth IP octet changes: "030" is read as decimal 30, 0x1E, in place of 0x14.
    EXPECT_EQ(usb.sentFrames()[0],
              "a5004850e0b2030009"
              "4010000101"
              "40110004c0a8011e"
              "40120004ffffff00"
              "40130004c0a80101"
              "4014000408080808"
              "4015000408080404"
              "401600040a000001"
              "4017000400000000"
              "401f000100");

    // A read in DHCP mode disables the fields again.
    usb.setScenario(device("AB12", "net=DHCP,0.0.0.0,0.0.0.0,0.0.0.0,0.0.0.0,0.0.0.0,0.0.0.0,0.0.0.0"));
    // A DHCP reply sets mode index 0, zeroes the fields and disables them again.
    EXPECT_TRUE(click(button(net, "读取")).isEmpty());
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_FALSE(edits[0]->isEnabled());
    EXPECT_EQ(edits[0]->text(), "0");

    // Another printer resets the form.
    mode->setCurrentIndex(1);
    edits[0]->setText("7");
    // Choosing another printer puts the edits back to 0 and the mode to DHCP, discarding unsaved
    // typing.
    chooser(net)->setCurrentIndex(1);
    EXPECT_EQ(edits[0]->text(), "0");
    EXPECT_EQ(mode->currentIndex(), 0);
}

TEST_F(Pages, NetworkSettingsMessages)
{
    auto* net = show<NetForm>(3);
    struct Case {
        const char* what;
        int printer;
        std::string scenario;
        const char* read;
        const char* write;
    } cases[] = {
        {"network printer", 1, device("AB12"), "请选择通过USB连接的打印机进行操作！",
         "请选择通过USB连接的打印机进行操作！"},
        {"unknown model", 2, device("AB12"), "不支持该打印机型号！", "不支持该打印机型号！"},
        {"library fails", 0, "fail init\n", "设备接口初始化失败！", "设备接口初始化失败！"},
        {"no printer", 0, "", kConnectFailed, kConnectFailed},
        {"cannot open", 0, device("AB12", "fail=reopen"), kConnectFailed, kConnectFailed},
        {"cannot claim", 0, device("AB12", "fail=claim"), kConnectFailed, kConnectFailed},
        {"request cut short", 0, device("AB12", "fail=short"), kCommFailed, kCommFailed},
        {"no reply", 0, device("AB12", "fail=silent"), kCommFailed, kCommFailed},
        {"reply not understood", 0, device("AB12", "net=dhcp"), "获取数据失败，请稍后重试！",
         "设置成功，请等待打印机完成重连！"},
    };
    // Each case sets the scenario and the printer, then expects one message for Read and one for
    // Set. The USB messages follow ForUsbResult: library -1, no device -2, open -4, claim -5,
    // short request -6, no reply -7. The lower-case net reply fails Read, yet Set still reports
    // success.
    for (const Case& c : cases) {
        usb.setScenario(c.scenario);
        chooser(net)->setCurrentIndex(c.printer);
        EXPECT_EQ(click(button(net, "读取")), QStringList({c.read})) << c.what;
        EXPECT_EQ(click(button(net, "设置")), QStringList({c.write})) << c.what;
        // The two non-zero printer cases come first, so their empty init record shows the
        // connection type and the model are refused before the USB library starts.
        if (c.printer != 0)
            EXPECT_TRUE(usb.calls("init").empty()) << c.what;
    }

    // An empty octet fails the write even in DHCP mode, before any exchange.
    usb.setScenario(device("AB12"));
    chooser(net)->setCurrentIndex(0);
    // Edit 27 is the last octet of the last address. It is checked before any exchange, so init is
    // never called.
    net->findChildren<QLineEdit*>()[27]->setText("");
    EXPECT_EQ(click(button(net, "设置")), QStringList({"不正确的地址格式！"}));
    EXPECT_TRUE(usb.calls("init").empty());
}

TEST_F(Pages, CleaningThenReCleaning)
{
    // A missing reply is not a cleaning failure: the task is still reported as sent, unlike the
    // cases in CleaningFailures.
    usb.setScenario(device("AB12", "fail=silent"));  // the printer never answers
    auto* clean = show<CleanForm>(2);
    QPushButton* b = button(clean, "清洗");
    ASSERT_TRUE(b);

    // Cancelled: nothing is sent.
    EXPECT_EQ(click(b, {QMessageBox::Cancel}), QStringList({kCleanAsk}));
    EXPECT_EQ(boxes.boxes()[0].buttons, QStringList({"确  定", "取  消"}));
    EXPECT_EQ(boxes.boxes()[0].defaultButton, "取  消");
    EXPECT_TRUE(usb.calls("init").empty());

    // The first confirmed click sends the cleaning frame and relabels the button. The next click
    // sends the re-cleaning frame, one byte longer, with 12 02 in place of the final 01.
    EXPECT_EQ(click(b), QStringList({kCleanAsk, kCleanSent}));
    EXPECT_EQ(b->text(), "重新清洗");
    EXPECT_EQ(click(b), QStringList({kCleanAsk, kCleanSent}));
    const auto frames = usb.sentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], "a5000750e02e02010101");
    EXPECT_EQ(frames[1], "a5000850e02e0201011202");

    // Another printer: the next click cleans again, here over UDP.
    chooser(clean)->setCurrentIndex(1);
    // Changing printer restores the first label, so the next click sends the plain cleaning frame
    // again.
    EXPECT_EQ(b->text(), "清洗");
    EXPECT_EQ(click(b), QStringList({kCleanAsk, kCleanSent}));
    // Lobby is a network queue, so the same two frames arrive as datagrams.
    ASSERT_EQ(datagrams().size(), 1u);
    EXPECT_EQ(datagrams()[0], "a5000750e02e02010101");
    EXPECT_EQ(click(b), QStringList({kCleanAsk, kCleanSent}));
    EXPECT_EQ(datagrams().back(), "a5000850e02e0201011202");

    // Showing the page again starts over.
    show<CleanForm>(2);
    // InitForm, run through show, restores the label even though the page was already current.
    EXPECT_EQ(b->text(), "清洗");
}

TEST_F(Pages, CleaningFailures)
{
    auto* clean = show<CleanForm>(2);
    QPushButton* b = button(clean, "清洗");
    struct Case {
        const char* what;
        int printer;
        std::string scenario;
        const char* message;
    } cases[] = {
        {"request cut short", 0, device("AB12", "fail=short"), kCommFailed},
        {"no printer", 0, "", kConnectFailed},
        {"library fails", 0, "fail init\n", "设备接口初始化失败！"},
        {"unknown model", 2, device("AB12"), "不支持该打印机型号！"},
        {"host name", 3, "", kConnectFailed},
    };
    // Each failure shows the question, then its message, and keeps the first label.
    for (const Case& c : cases) {
        usb.setScenario(c.scenario);
        chooser(clean)->setCurrentIndex(c.printer);
        EXPECT_EQ(click(b), QStringList({kCleanAsk, c.message})) << c.what;
        EXPECT_EQ(b->text(), "清洗") << c.what;
    }
    // The host-name queue is refused before anything is sent, so the printer object receives
    // nothing.
    EXPECT_TRUE(datagrams().empty());
}

TEST_F(Pages, AlignmentPrintAndResults)
{
    auto* align = show<AlignmentForm>(1);
    QPushButton* print = button(align, "打印校准页");
    QPushButton* finish = button(align, "完成校准");
    // Nine spin boxes: the first ranges from -12 to 12 and the rest from -6 to 6. They stay hidden
    // until a pattern has been printed.
    const QList<QSpinBox*> spins = align->findChildren<QSpinBox*>();
    ASSERT_EQ(spins.size(), 9);
    EXPECT_EQ(spins[0]->minimum(), -12);
    EXPECT_EQ(spins[0]->maximum(), 12);
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(spins[i]->minimum(), -6);
        EXPECT_EQ(spins[i]->maximum(), 6);
    }
    EXPECT_TRUE(print->isVisibleTo(align));
    EXPECT_FALSE(finish->isVisibleTo(align));
    EXPECT_FALSE(spins[0]->isVisibleTo(align));

    // Over UDP to the network printer.
    chooser(align)->setCurrentIndex(1);
    EXPECT_EQ(click(print, {QMessageBox::Cancel}), QStringList({kAlignAsk}));
    EXPECT_TRUE(datagrams().empty());
    EXPECT_EQ(click(print), QStringList({kAlignAsk, kAlignSent}));
    ASSERT_EQ(datagrams().size(), 1u);
    EXPECT_EQ(datagrams()[0], "a5000750e02e02010152");
    // Once the pattern is sent, the page switches to its results state: Print hides, Finish and
    // the spin boxes show, and the chooser is locked to this printer.
    EXPECT_FALSE(print->isVisibleTo(align));
    EXPECT_TRUE(finish->isVisibleTo(align));
    EXPECT_TRUE(spins[8]->isVisibleTo(align));
    EXPECT_FALSE(chooser(align)->isEnabled());

    const int values[9] = {1, -1, 0, 0, 0, 0, 0, 0, 2};
    for (int i = 0; i < 9; ++i)
        spins[i]->setValue(values[i]);
    // Finish sends the results frame built from the spin values, the same bytes as the first
    // frame-test results, and returns to the print state.
    EXPECT_EQ(click(finish), QStringList({"已完成校准。"}));
    ASSERT_EQ(datagrams().size(), 2u);
    EXPECT_EQ(datagrams()[1], "a5002c50e02e110000000d"
                              "00000008fffffff8000000000000000000000000"
                              "00000000000004000000000000000000");
    EXPECT_TRUE(print->isVisibleTo(align));
    EXPECT_TRUE(chooser(align)->isEnabled());

    // Entering the results state resets the spin boxes; leaving the page
    // returns to the print state.
    spins[3]->setValue(5);
    // SetAlignmentEnable(true) enters the results state and puts the spin boxes back to 0, as
    // spins[3] shows.
    align->SetAlignmentEnable(true);
    EXPECT_EQ(spins[3]->value(), 0);
    // Visiting home and coming back runs InitForm, which restores the print state.
    show<AlignmentForm>(0);
    show<AlignmentForm>(1);
    EXPECT_TRUE(print->isVisibleTo(align));
}

TEST_F(Pages, AlignmentOverUsbAndAFailedSendKeepsTheState)
{
    auto* align = show<AlignmentForm>(1);
    QPushButton* print = button(align, "打印校准页");
    QPushButton* finish = button(align, "完成校准");
    usb.setScenario(device("AB12"));
    EXPECT_EQ(click(print), QStringList({kAlignAsk, kAlignSent}));
    EXPECT_EQ(usb.sentFrames().back(), "a5000750e02e02010152");

    // A short request fails the results send, and the page stays in its results state so the
    // values can be sent again.
    usb.setScenario(device("AB12", "fail=short"));
    align->findChildren<QSpinBox*>()[8]->setValue(-1);
    EXPECT_EQ(click(finish), QStringList({kCommFailed}));
    EXPECT_TRUE(finish->isVisibleTo(align));
    // Hex characters 70 to 77 are bytes 35 to 38, the ninth result's slot: -1 times 512.
    EXPECT_EQ(usb.sentFrames().back().substr(70, 8), "fffffe00");

    // A missing reply still counts as done and returns the page to the print state.
    usb.setScenario(device("AB12", "fail=silent"));
    EXPECT_EQ(click(finish), QStringList({"已完成校准。"}));
    EXPECT_TRUE(print->isVisibleTo(align));
}

TEST(UdpExchange, RepliesAndSilence)
{
    NetPrinter silent("127.0.0.42");
    ASSERT_TRUE(silent.start());
    silent.setMode(NetPrinter::Mode::Silent);
    const unsigned char frame[3] = {1, 2, 3};
    unsigned char reply[64];
    int n = 0;
    // Silence is not an error: the call returns 0 and sets the length to -1. Refused addresses
    // return -1 instead: a host name, a trailing blank, three or five parts, an octet above 255, a
    // non-ASCII character, an empty string, a sign, or four digits.
    EXPECT_EQ(UdpSendRecvData("127.0.0.42", 9300, frame, 3, reply, sizeof reply, &n, 100), 0);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(silent.requestCount(), 1u);
    for (const char* bad : {"printer.local", "127.0.0.1 ", "127.0.0", "1.2.3.4.5", "256.1.1.1",
                            "127.0.0.\xd9\xa1", "", "+1.2.3.4", "1.2.3.0004"})
        EXPECT_EQ(UdpSendRecvData(QString::fromUtf8(bad), 9300, frame, 3, reply, sizeof reply, &n,
                                  100),
                  -1)
            << bad;
    // Up to three decimal digits per octet are read, leading zeros included, so 010 gives 10 and
    // 08 gives 8.
    unsigned char octets[4];
    ASSERT_TRUE(ParseDottedIPv4("010.0.08.255", octets));
    EXPECT_EQ(octets[0], 10);
    EXPECT_EQ(octets[2], 8);
    EXPECT_EQ(octets[3], 255);
}
