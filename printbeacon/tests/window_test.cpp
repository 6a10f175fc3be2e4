// The tray window with its real workers, fed by printer list and status files
// written by the test: rows, cells, balloons, worker count, the frame and the
// tray menu, and the settings window's autostart entry.
#include "AppSetting.h"
#include "PrintbeaconWidget.h"
#include "UtilStatusIdParser.h"
#include "beacon_fixture.h"
#include "testkit.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Balloon {
    QString title;
    QString message;
    QSystemTrayIcon::MessageIcon icon;
};

// Records balloons in place of showing them.
class TestWidget : public PrintbeaconWidget {
public:
    using PrintbeaconWidget::PrintbeaconWidget;
    QList<Balloon> balloons;

    int StartListeners() const { return receivers(SIGNAL(SgnStatusThreadStart())); }

protected:
    void ShowBalloon(const QString& title, const QString& message,
                     QSystemTrayIcon::MessageIcon icon) override
    {
        balloons.append({title, message, icon});
    }
};

QString Cell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString("<none>");
}

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<TestWidget>(nullptr, dirs.paths);
        table = window->findChild<QTableWidget*>("tableDeviceManage");
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override
    {
        window->SlotTrayActionExit();
        window.reset();
    }

    // Waits, running the event loop, until the table's cell says `text`.
    bool waitCell(int row, int column, const QString& text, int ms = 8000)
    {
        const bool ok = QTest::qWaitFor([&] { return Cell(table, row, column) == text; }, testkit::scaledMs(ms));
        if (!ok)
            ADD_FAILURE() << "row " << row << " column " << column << " says "
                          << Cell(table, row, column).toStdString() << ", expected "
                          << text.toStdString();
        return ok;
    }
    bool waitRows(int rows)
    {
        return QTest::qWaitFor([&] { return table->rowCount() == rows; }, testkit::scaledMs(8000));
    }

    BeaconDirs dirs;
    std::unique_ptr<TestWidget> window;
    QTableWidget* table = nullptr;
};

} // namespace

TEST_F(WindowTest, ShowsEachPrintersStateInkAndBalloon)
{
    StatusReplyContent ready = Reply(0x00, 70, 69, 16, 100);
    StatusReplyContent printing = Reply(0x10, 40, 39, 15, 1);
    printing.warnings = {0x6160};
    StatusReplyContent jammed = Reply(0x00, 0, 101, 0, 0);
    jammed.errors = {0x6110, 0x6100};
    jammed.warnings = {0x6160};
    dirs.writeStatus("usb1", ready);
    dirs.writeStatus("net1", printing);
    dirs.writeStatus("net2", jammed);
    dirs.writeList({
        {"usb1", CONNECT_USB, "Vemo/P210NW?serial=A1", "usb://Vemo/P210NW?serial=A1"},
        {"net1", CONNECT_NET, "192.168.1.20", "socket://192.168.1.20:9100"},
        {"net2", CONNECT_NONE, "192.168.1.21", "socket://192.168.1.21:9100"},
        {"gone", CONNECT_NET, "192.168.1.22", "socket://192.168.1.22:9100"},
    });

    ASSERT_TRUE(waitRows(4));
    EXPECT_EQ(Cell(table, 0, 0), "usb1");
    EXPECT_EQ(Cell(table, 0, 1), "USB");
    EXPECT_EQ(Cell(table, 1, 1), U("网络(192.168.1.20)"));
    EXPECT_EQ(Cell(table, 2, 1), U("网络(192.168.1.21)"));

    waitCell(0, 3, U("就绪"));
    waitCell(0, 2, U("青色：高   红色：中   黄色：较低   黑色：高"));
    waitCell(1, 3, U("正在打印(墨水量低)"));
    waitCell(1, 2, U("青色：中   红色：较低   黄色：低   黑色：低"));
    waitCell(2, 3, U("进纸托盘处卡纸,请取出纸张"));
    waitCell(2, 2, U("青色：无   红色：无   黄色：无   黑色：无"));
    // No status file: the new row stays Off-line.
    EXPECT_EQ(Cell(table, 3, 3), U("脱机"));
    EXPECT_EQ(Cell(table, 3, 2), U("青色：无   红色：无   黄色：无   黑色：无"));
    EXPECT_EQ(window->StatusWorkerCount(), 4);

    // One balloon per reported printer with an error or a warning: the
    // first error, else the first warning.
    ASSERT_EQ(window->balloons.size(), 2);
    for (const Balloon& b : window->balloons) {
        if (b.title == "net1") {
            EXPECT_EQ(b.message, U("墨水量低"));
            EXPECT_EQ(b.icon, QSystemTrayIcon::Warning);
        } else {
            EXPECT_EQ(b.title, "net2");
            EXPECT_EQ(b.message, U("进纸托盘处卡纸,请取出纸张"));
            EXPECT_EQ(b.icon, QSystemTrayIcon::Critical);
        }
    }

    // A change of ink level while the error stands shows the balloon again.
    window->balloons.clear();
    jammed.inks(0, 0, 101, 50);
    dirs.writeStatus("net2", jammed);
    waitCell(2, 2, U("青色：无   红色：无   黄色：中   黑色：无"));
    ASSERT_EQ(window->balloons.size(), 1);
    EXPECT_EQ(window->balloons[0].icon, QSystemTrayIcon::Critical);

    // The same warning while Ready: the plain state and the same balloon.
    window->balloons.clear();
    printing.status = 0x00;
    dirs.writeStatus("net1", printing);
    waitCell(1, 3, U("就绪"));
    ASSERT_EQ(window->balloons.size(), 1);
    EXPECT_EQ(window->balloons[0].message, U("墨水量低"));
}

TEST_F(WindowTest, RowsFollowTheListWithOneWorkerPerIndex)
{
    QList<ListedPrinter> three = {
        {"a", CONNECT_USB, "Vemo/P210NW?serial=A", "usb://Vemo/P210NW?serial=A"},
        {"b", CONNECT_USB, "Vemo/P210NW?serial=B", "usb://Vemo/P210NW?serial=B"},
        {"c", CONNECT_USB, "Vemo/P210NW?serial=C", "usb://Vemo/P210NW?serial=C"},
    };
    for (const char* q : {"a", "b", "c"})
        dirs.writeStatus(q, Reply(0x00, 80, 80, 80, 80));
    dirs.writeList(three);
    ASSERT_TRUE(waitRows(3));
    waitCell(2, 3, U("就绪"));
    // A running worker never goes back to its event loop: a start queued to
    // it later would stay there for good.
    EXPECT_EQ(window->StartListeners(), 0);

    dirs.writeList({three[1]});
    ASSERT_TRUE(waitRows(1));
    EXPECT_EQ(Cell(table, 0, 0), "b");
    waitCell(0, 3, U("就绪"));

    // A report for a row that no longer exists changes nothing.
    window->balloons.clear();
    window->SlotUpdatePrinterStatus(2);
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_TRUE(window->balloons.isEmpty());

    dirs.writeList(three);
    ASSERT_TRUE(waitRows(3));
    waitCell(0, 3, U("就绪"));
    waitCell(2, 3, U("就绪"));
    EXPECT_EQ(window->StatusWorkerCount(), 3);

    // A list longer than ever before starts one more worker, and only it.
    QList<ListedPrinter> four = three;
    four.append({"d", CONNECT_USB, "Vemo/P210NW?serial=D", "usb://Vemo/P210NW?serial=D"});
    dirs.writeStatus("d", Reply(0x00, 80, 80, 80, 80));
    dirs.writeList(four);
    ASSERT_TRUE(waitRows(4));
    waitCell(3, 3, U("就绪"));
    EXPECT_EQ(window->StatusWorkerCount(), 4);
    EXPECT_EQ(window->StartListeners(), 0);

    dirs.removeList();
    ASSERT_TRUE(waitRows(0));
    EXPECT_EQ(window->StatusWorkerCount(), 4);
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), U("状态"));
}

TEST_F(WindowTest, FrameTableAndTrayMenu)
{
    EXPECT_EQ(window->windowTitle(), U("岚栖喷墨打印机助手"));
    EXPECT_EQ(window->size(), QSize(860, 300));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(table->geometry(), QRect(20, 20, 820, 260));

    QStringList headers;
    QList<int> widths;
    for (int i = 0; i < table->columnCount(); ++i) {
        headers << table->horizontalHeaderItem(i)->text();
        widths << table->columnWidth(i);
    }
    EXPECT_EQ(headers, (QStringList{U("打印机名称"), U("连接方式"), U("剩余墨水量"), U("状态")}));
    EXPECT_EQ(widths.mid(0, 3), (QList<int>{120, 150, 345}));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(table->horizontalHeader()->sectionsClickable());
    EXPECT_EQ(table->rowCount(), 0);

    auto* tray = window->findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->toolTip(), U("岚栖喷墨打印机助手"));
    ASSERT_NE(tray->contextMenu(), nullptr);
    QStringList entries;
    for (QAction* action : tray->contextMenu()->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{U("显示主界面"), U("打印机更新助手"), U("设置"), U("退出")}));

    // Closing hides the window; the tray brings it back.
    window->show();
    window->close();
    EXPECT_FALSE(window->isVisible());
    window->SlotActivatedTrayIcon(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window->isVisible());
    window->SlotActivatedTrayIcon(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    tray->contextMenu()->actions().at(2)->trigger();
    EXPECT_TRUE(window->SettingWindow()->isVisible());
    window->SlotTrayActionExit();
    EXPECT_FALSE(window->SettingWindow()->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(tray->isVisible());
}

// The settings window under a home folder of the test's own.
TEST(AutoStart, EntryIsCopiedAndRemoved)
{
    BeaconDirs dirs;
    const std::string source = (dirs.paths.programDir + "/" + AppSetting::kEntryName).toStdString();
    ASSERT_TRUE(testkit::writeFile(source, "[Desktop Entry]\nExec=printbeacon -hide\n"));
    AppSetting setting(nullptr, dirs.paths);
    const std::string entry = setting.AutoStartEntryPath().toStdString();
    EXPECT_EQ(entry, dirs.paths.homeDir.toStdString() + "/.config/autostart/" + AppSetting::kEntryName);

    auto* box = setting.findChild<QCheckBox*>("checkBoxAutoStart");
    auto* ok = setting.findChild<QPushButton*>("pushButtonOK");
    auto* cancel = setting.findChild<QPushButton*>("pushButtonCancel");
    ASSERT_TRUE(box && ok && cancel);
    EXPECT_EQ(setting.windowTitle(), U("设置"));
    EXPECT_EQ(box->text(), U("开机启动"));
    EXPECT_EQ(ok->text(), U("确定"));
    EXPECT_EQ(cancel->text(), U("取消"));
    EXPECT_EQ(setting.size(), QSize(400, 300));
    EXPECT_FALSE(box->isChecked());

    // Checked and cancelled, or closed: nothing is created.
    setting.show();
    box->setChecked(true);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(setting.isVisible());
    EXPECT_FALSE(box->isChecked());
    setting.show();
    box->setChecked(true);
    setting.close();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(testkit::fileExists(entry));

    // Checked and confirmed: the folder is made and the entry copied.
    setting.show();
    box->setChecked(true);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(setting.isVisible());
    EXPECT_EQ(testkit::readFile(entry), testkit::readFile(source));
    EXPECT_TRUE(box->isChecked());

    // Left checked: an existing entry is not overwritten.
    ASSERT_TRUE(testkit::writeFile(entry, "edited by the user"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(testkit::readFile(entry), "edited by the user");

    // Unchecked and confirmed: removed.
    box->setChecked(false);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(testkit::fileExists(entry));
    EXPECT_FALSE(box->isChecked());

    // No source beside the program: the copy fails and the box unchecks.
    ::unlink(source.c_str());
    box->setChecked(true);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(testkit::fileExists(entry));
}
