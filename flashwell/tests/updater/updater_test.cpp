// The firmware updater's window against the USB stand-in: the printer table
// and its long names, the file checks, streaming in 1 MiB chunks with
// retries, and every message.
#include "FWUpdateTask.h"
#include "UtilAppFont.h"
#include "Widget.h"
#include "fakeusb/fakeusb_files.h"
#include "message_boxes.h"
#include "testkit.h"
#include "ui_Widget.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The list written here must be the one the window reads through Widget::ConfigDir(); SetUp
// asserts the sandbox before anything is written.
const QString kCfg = "/opt/vemo/vemo-printer-t580/cfg/";
// Exact texts the message boxes must show, so any change to the window's wording fails the tests.
const char* const kSuccess = "操作成功，请等待打印机更新完成，更新过程中请勿断开电源。";
const char* const kConnectFailed = "连接打印机失败，请检查连接状态！";

// One entry of the printer list; connectType 1 is listed by the window and 2 is not.
struct Queue {
    const char* name;
    const char* model;
    int connectType;
    const char* port;
};

void writePrinterList(const std::vector<Queue>& queues)
{
    QString text = QString("[Main]\nCount=%1\n").arg(queues.size());
    for (size_t i = 0; i < queues.size(); ++i) {
        text += QString("[printer_%1]\nName=%2\nModel=%3\nConnectType=%4\nPort=%5\nURI=%6\n")
                    .arg(i)
                    .arg(queues[i].name, queues[i].model)
                    .arg(queues[i].connectType)
                    .arg(queues[i].port, QString("usb://") + queues[i].port);
    }
    // The ASSERT returns only from this helper, so callers continue after a failed write.
    QFile file(kCfg + "printerlist.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// One simulated printer for the fake USB scenario. The vid is written in hex and pid 2009 is hex,
// matching the model table's 0x2009. `extra` adds options such as a sink path or a failure.
std::string device(const std::string& serial, const std::string& extra = "")
{
    return "device vid=" + QString::number(VEMO_PRINTER_USB_VID, 16).toStdString()
           + " pid=2009 serial=" + serial + " " + extra + "\n";
}

// Byte i is (7i + i/4096) mod 256, so every 4 KiB block is shifted by one. For example, byte 4096
// is 1 where 7i alone would give 0, so a lost, repeated or misplaced block changes the content.
QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    return data;
}

class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testkit::inSandbox());
        QFile::remove(kCfg + "printerlist.ini");
        // Three entries: the network one must be left out of the table, the lower-case model tests
        // case-blind lookup, and P210NW is the model the updater refuses.
        writePrinterList({{"Net", "Vemo P410N", 2, "192.168.1.9"},
                          {"Office", "vemo p410n", 1, "Vemo/P410N?serial=AB12"},
                          {"Other", "Vemo P210NW", 1, "Vemo/P210NW?serial=Q1"}});
        // Built after the list is written, because the constructor reads it.
        window = std::make_unique<Widget>();
    }
    Ui::Widget* ui() { return window->Form(); }
    void select(int row) { ui()->tablePrinterList->selectRow(row); }
    // Writes `content` into the test's temporary folder and returns the full path.
    QString file(const std::string& name, const QByteArray& content)
    {
        const QString path = QString::fromStdString(dir.file(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(content);
        return path;
    }
    // Presses "一键升级" and answers the confirmation with `confirm`.
    QStringList update(QMessageBox::StandardButton confirm = QMessageBox::Ok)
    {
        // Records from earlier presses are cleared, so the returned texts belong to this press
        // only.
        boxes.clear();
        boxes.answer({confirm});
        ui()->buttonOK->click();
        return boxes.texts();
    }
    QString cell(int row, int column)
    {
        QTableWidgetItem* item = ui()->tablePrinterList->item(row, column);
        // An empty cell yields an empty string rather than a null dereference.
        return item ? item->text() : QString();
    }

    testkit::TempDir dir;
    // Declared after `dir` because it is built from dir.path(); members initialise in declaration
    // order.
    standins::FakeUsbFiles usb{dir.path()};
    testkit::MessageBoxAnswerer boxes;
    // Declared last, so the window is destroyed before the message box answerer and the fake USB
    // files.
    std::unique_ptr<Widget> window;
};

} // namespace

TEST_F(Updater, WindowAndTable)
{
    EXPECT_EQ(window->windowTitle(), "岚栖喷墨打印机升级助手");
    EXPECT_EQ(window->size(), QSize(520, 400));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(ui()->buttonOK->text(), "一键升级");
    EXPECT_EQ(ui()->buttonBrowse->text(), "浏览");
    EXPECT_EQ(ui()->buttonRefresh->text(), "刷新列表");
    EXPECT_TRUE(ui()->buttonRefresh->isDefault());
    EXPECT_EQ(ui()->label->text(), "选择您要升级的打印机：");
    EXPECT_EQ(ui()->label_2->text(), "选择您要升级的固件：");

    // Network printers are never listed; the status file decides the state.
    QTableWidget* table = ui()->tablePrinterList;
    // The network entry "Net" is dropped, leaving Office and Other.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "连接状态");
    EXPECT_EQ(cell(0, 0), "Office");
    // The model appears exactly as the list wrote it, lower case included.
    EXPECT_EQ(cell(0, 1), "vemo p410n");
    EXPECT_EQ(cell(0, 2), "USB");
    EXPECT_EQ(cell(0, 3), "未连接");
    file("unused", "");
    // An empty status file next to the list is enough to mark Office as connected after a refresh.
    QFile status(kCfg + "Office.dat");
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.close();
    ui()->buttonRefresh->click();
    EXPECT_EQ(cell(0, 3), "已连接");
    EXPECT_EQ(cell(1, 3), "未连接");
    // Removed so later tests start with Office not connected.
    QFile::remove(kCfg + "Office.dat");
}

// Names that share their first 12 characters ("Vemo_P210NW_") read in full,
// in the cell and in its tool tip, and the table keeps its place, its columns
// and a last column that reaches the table's right edge.
TEST_F(Updater, LongNamesReadInFull)
{
    const QStringList names = {"Vemo_P210NW_Office", "Vemo_P210NW_Reception_Desk"};
    // Rewritten before a second window is built; the one from SetUp still shows the old list.
    writePrinterList({{"Vemo_P210NW_Office", "Vemo P410N", 1, "Vemo/P410N?serial=AB12"},
                      {"Vemo_P210NW_Reception_Desk", "Vemo P410N", 1, "Vemo/P410N?serial=CD34"}});
    // The same application font that start-up sets, since the widths depend on it.
    SetToolAppFont();
    window = std::make_unique<Widget>();
    window->show();
    // Lets the shown window lay out its header before widths are measured.
    QApplication::processEvents();

    QTableWidget* table = ui()->tablePrinterList;
    EXPECT_EQ(table->geometry(), QRect(20, 40, 480, 200));
    ASSERT_EQ(table->columnCount(), 4);
    const QStringList captions = {"打印机名称", "打印机型号", "连接方式", "连接状态"};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), captions[column]);

    // The item view draws a cell's text this far in from each side, and
    // elides what does not fit between.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const QFontMetrics metrics(table->font());
    // margin is the pixel metric plus one; room is the cell width minus that margin on both sides.
    ASSERT_EQ(table->rowCount(), names.size());
    for (int row = 0; row < names.size(); ++row) {
        const std::string name = names[row].toStdString();
        EXPECT_EQ(cell(row, 0).toStdString(), name);
        EXPECT_EQ(table->item(row, 0)->toolTip().toStdString(), name);
        const int room = table->visualItemRect(table->item(row, 0)).width() - 2 * margin;
        // Eliding to `room` leaves the name whole only if it fits.
        EXPECT_EQ(metrics.elidedText(names[row], Qt::ElideRight, room).toStdString(), name)
            << room << " px for " << metrics.horizontalAdvance(names[row]) << " px";
    }

    QHeaderView* header = table->horizontalHeader();
    EXPECT_TRUE(header->stretchLastSection());
    // The stretched last section ends exactly at the viewport's right edge.
    EXPECT_EQ(header->sectionViewportPosition(3) + header->sectionSize(3), table->viewport()->width());
}

TEST_F(Updater, StreamsInOneMebibyteChunks)
{
    // 2.5 MiB is 2621440 bytes, which should go out as two full chunks and one of 524288.
    const QByteArray firmware = pattern(2 * c_iFirmwareChunk + c_iFirmwareChunk / 2);
    const std::string sink = dir.file("sink");
    usb.setScenario(device("AB12", "sink=" + sink));
    ui()->lineFilePath->setText("file://" + file("fw.fls", firmware));
    select(0);

    const QStringList texts = update();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "是否升级打印机 Office ？");
    EXPECT_EQ(boxes.boxes()[0].buttons, QStringList({"确  定", "取  消"}));
    // The default button of the confirmation is Cancel, so pressing Return by accident does not
    // start an update.
    EXPECT_EQ(boxes.boxes()[0].defaultButton, "取  消");
    EXPECT_EQ(boxes.boxes()[0].title, "岚栖喷墨打印机升级助手");
    EXPECT_EQ(texts[1], kSuccess);
    EXPECT_EQ(boxes.boxes()[1].buttons, QStringList({"确  定"}));
    EXPECT_EQ(ui()->lineFilePath->text(), QString::fromStdString(dir.file("fw.fls")));

    std::vector<std::string> lengths;
    for (const std::string& call : usb.calls("bulk_transfer"))
        lengths.push_back(call.substr(call.find("length=")));
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_EQ(lengths[0].rfind("length=1048576 timeout=0 rc=0", 0), 0u) << lengths[0];
    EXPECT_EQ(lengths[1].rfind("length=1048576 timeout=0 rc=0", 0), 0u) << lengths[1];
    EXPECT_EQ(lengths[2].rfind("length=524288 timeout=0 rc=0", 0), 0u) << lengths[2];
    EXPECT_EQ(QByteArray::fromStdString(testkit::readFile(sink)), firmware);
    // One release and one exit show that a single attempt was enough.
    EXPECT_EQ(usb.calls("release_interface").size(), 1u);
    EXPECT_EQ(usb.calls("exit").size(), 1u);
}

TEST_F(Updater, PrinterVanishingMidStream)
{
    const QByteArray firmware = pattern(2 * c_iFirmwareChunk + 10);
    // 1500000 lies between 1048576 and 2097152, inside the second chunk.
    usb.setScenario(device("AB12", "vanish=1500000"));
    ui()->lineFilePath->setText(file("fw.fls", firmware));
    select(0);

    const QStringList texts = update();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], kConnectFailed);
    // The first attempt fails in its second chunk (-7), the two others find
    // no printer (-2).
    EXPECT_EQ(usb.calls("init rc=0").size(), 3u);
    // Both transfers belong to the first attempt; the later ones stop before claiming.
    EXPECT_EQ(usb.calls("bulk_transfer").size(), 2u);
    EXPECT_EQ(usb.calls("claim_interface").size(), 1u);
    EXPECT_EQ(usb.calls("get_device_list n=0").size(), 2u);
}

// Each case starts from a fresh scenario and selection, and checks both the texts shown and how
// many library starts succeeded.
TEST_F(Updater, Messages)
{
    const QString firmware = file("fw.fls", pattern(1000));
    struct Case {
        const char* what;
        std::string scenario;
        int row;
        QString path;
        QMessageBox::StandardButton confirm;
        QStringList texts;
        // Counts only "init rc=0" calls. Cases stopped before FWUpdateTask count 0, and so does
        // "fail init", whose starts all fail. Failures after a successful start count one per
        // attempt, 3 in all.
        size_t attempts;  // library starts
    } cases[] = {
        {"no row selected", device("AB12"), -1, firmware, QMessageBox::Ok,
         {"请选择一个打印机进行操作！"}, 0},
        {"missing file", device("AB12"), 0, firmware + ".gone", QMessageBox::Ok,
         {"请检查文件路径！"}, 0},
        {"model not updated", device("AB12"), 1, firmware, QMessageBox::Ok,
         {"不支持该打印机型号！"}, 0},
        {"cancelled", device("AB12"), 0, firmware, QMessageBox::Cancel,
         {"是否升级打印机 Office ？"}, 0},
        {"library fails", "fail init\n", 0, firmware, QMessageBox::Ok,
         {"是否升级打印机 Office ？", "设备接口初始化失败！"}, 0},
        {"printer absent", "", 0, firmware, QMessageBox::Ok,
         {"是否升级打印机 Office ？", kConnectFailed}, 3},
        {"serial fits two printers by prefix", device("AB12X") + device("AB12Y"), 0, firmware,
         QMessageBox::Ok, {"是否升级打印机 Office ？", kConnectFailed}, 3},
        {"cannot claim", device("AB12", "fail=claim"), 0, firmware, QMessageBox::Ok,
         {"是否升级打印机 Office ？", kConnectFailed}, 3},
        {"transfer fails", device("AB12", "fail=timeout"), 0, firmware, QMessageBox::Ok,
         {"是否升级打印机 Office ？", "与打印机通信失败，请检查打印机状态并重新尝试更新！"}, 3},
        {"chunk goes out short", device("AB12", "fail=short"), 0, file("one.fls", "x"),
         QMessageBox::Ok, {"是否升级打印机 Office ？", "与打印机通信失败，请检查打印机状态并重新尝试更新！"}, 3},
        {"empty file", device("AB12"), 0, file("empty.fls", ""), QMessageBox::Ok,
         {"是否升级打印机 Office ？", "读取升级文件失败，请检查文件状态！"}, 0},
    };
    for (const Case& c : cases) {
        usb.setScenario(c.scenario);
        // Cleared so that the row -1 case really has no selection left over from the previous
        // case.
        ui()->tablePrinterList->clearSelection();
        if (c.row >= 0)
            select(c.row);
        ui()->lineFilePath->setText(c.path);
        EXPECT_EQ(update(c.confirm), c.texts) << c.what;
        EXPECT_EQ(usb.calls("init rc=0").size(), c.attempts) << c.what;
    }
    // An empty file is not sent.
    EXPECT_TRUE(usb.calls("bulk_transfer").empty());
}

TEST_F(Updater, FirmwareFileChecks)
{
    std::unique_ptr<char[]> data;
    int size = -1;
    const QByteArray content = pattern(70000);
    // 70000 bytes span 17 of pattern's 4 KiB blocks, so a misplaced read of the loop shows in the
    // comparison.
    ASSERT_TRUE(Widget::CheckFWFile(file("fw.fls", content), data, size));
    ASSERT_EQ(size, content.size());
    EXPECT_EQ(QByteArray(data.get(), size), content);

    // A sparse file larger than an int can count is refused before any
    // memory is taken; so are an empty file, a folder, a FIFO (without
    // blocking) and a missing file.
    const std::string huge = dir.file("huge.fls");
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 3 GiB is 3221225472 bytes, above INT_MAX of 2147483647, yet a sparse file takes no disk
    // space.
    ASSERT_EQ(::ftruncate(fd, 3LL * 1024 * 1024 * 1024), 0);
    ::close(fd);
    const std::string fifo = dir.file("fifo.fls");
    // A FIFO with no writer would block a plain open; the test only finishes if CheckFWFile
    // refuses it without waiting.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string empty = file("empty.fls", "").toStdString();
    for (const std::string& path : {huge, empty, fifo, dir.path(), dir.file("missing.fls")}) {
        // A non-null buffer before each call shows that a refusal resets it.
        data.reset(new char[1]);
        size = -1;
        EXPECT_FALSE(Widget::CheckFWFile(QString::fromStdString(path), data, size)) << path;
        EXPECT_EQ(data, nullptr) << path;
    }

    // Through the window: the huge file and the FIFO give the read message.
    usb.setScenario(device("AB12"));
    select(0);
    // Through the window, the confirmation comes first and the read failure follows, because the
    // file is read only after Ok.
    for (const std::string& path : {huge, fifo}) {
        ui()->lineFilePath->setText(QString::fromStdString(path));
        EXPECT_EQ(update(), QStringList({"是否升级打印机 Office ？",
                                         "读取升级文件失败，请检查文件状态！"}))
            << path;
    }
    // No library start shows the refused files never reached FWUpdateTask.
    EXPECT_TRUE(usb.calls("init").empty());
}

TEST_F(Updater, ModelLookupIgnoresCase)
{
    int vid = 0;
    int pid = 0;
    // Upper case still finds "Vemo P410N"; the vid comes from the same macro the scenarios use.
    EXPECT_TRUE(Widget::GetPrinterVidPid("VEMO P410N", vid, pid));
    EXPECT_EQ(vid, VEMO_PRINTER_USB_VID);
    EXPECT_EQ(pid, 0x2009);
    // A W suffix, another model, a trailing space and an empty name all fail, so the match is
    // case-blind but otherwise exact.
    for (const char* model : {"Vemo P410NW", "Vemo P210N", "Vemo P410N ", ""})
        EXPECT_FALSE(Widget::GetPrinterVidPid(model, vid, pid)) << model;
}
