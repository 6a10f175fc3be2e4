// What a row of the printer table says: ink words, connection, status cell
// and balloon, and the start-up option and box.
#include "BeaconStartup.h"
#include "RowTexts.h"
#include "UtilLanguageCtrl.h"
#include "UtilStatusIdParser.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The levels sit on both sides of each boundary (70/69, 40/39, 16/15, 1/0) and outside 0..100, so
// a threshold moved by one, or an accepted 101 or -1, fails exactly one case.
TEST(RowTexts, InkLevelWords)
{
    const std::pair<qint64, const char*> cases[] = {
        {100, "高"}, {70, "高"}, {69, "中"}, {40, "中"}, {39, "较低"}, {16, "较低"},
        {15, "低"}, {1, "低"}, {0, "无"}, {101, "无"}, {-1, "无"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRemainInkStr(int(c.first)), QString::fromUtf8(c.second)) << c.first;
    // The level is the counter's low 32 bits read as a signed number.
    EXPECT_EQ(InkLevel(0x100000046ull), 70);
    // With all 32 low bits set, the signed reading is -1; in 0x100000046 the bit above the low 32
    // is dropped, leaving 0x46 = 70.
    EXPECT_EQ(InkLevel(0xFFFFFFFFull), -1);

    // Each field gets a different level so that a swap shows up: dwBlueInkRemainer feeds the first
    // word (青色), dwRedInkRemainer the second (红色), yellow the third and black the last.
    stPrinterState state;
    state.dwBlackInkRemainer = 100;
    state.dwBlueInkRemainer = 70;
    state.dwRedInkRemainer = 69;
    state.dwYellowInkRemainer = 16;
    EXPECT_EQ(InkText(state), QString::fromUtf8("青色：高   红色：中   黄色：较低   黑色：高"));
    // A row with no status yet reads "无" for every colour, the same word a level of 0 gives.
    EXPECT_EQ(NewRowInkText(), QString::fromUtf8("青色：无   红色：无   黄色：无   黑色：无"));
}

TEST(RowTexts, ConnectionCell)
{
    // Only CONNECT_USB gives the bare "USB"; CONNECT_NET and CONNECT_NONE both give the network
    // form with the port, so a type other than USB falls to the network text.
    EXPECT_EQ(ConnectionText(CONNECT_USB, "Vemo/P210NW?serial=A"), "USB");
    EXPECT_EQ(ConnectionText(CONNECT_NET, "192.168.1.20"), QString::fromUtf8("网络(192.168.1.20)"));
    EXPECT_EQ(ConnectionText(CONNECT_NONE, "host"), QString::fromUtf8("网络(host)"));
}

TEST(RowTexts, StatusCellAndBalloon)
{
    // The errors and warnings are raw numbers cast to enErrorStatus, so a case can use a value
    // that has no Chinese text.
    auto state = [](int status, QList<int> errors, QList<int> warnings) {
        stPrinterState s;
        s.enCurrentStatus = status;
        for (int e : errors)
            s.listError.append(enErrorStatus(e));
        for (int w : warnings)
            s.listWarning.append(enErrorStatus(w));
        return s;
    };
    // The critical flag and balloonText are checked only when a balloon is expected.
    struct Case {
        stPrinterState state;
        const char* cell;
        bool balloon;
        bool critical;
        const char* balloonText;
    };
    // A warning while printing goes in parentheses after the state, while Ready only into the
    // balloon; with errors the first one listed (13 before 11) takes both the cell and the balloon
    // and makes it critical.
    const std::vector<Case> cases = {
        {state(PRINTER_STATUS_PRINTING, {}, {25}), "正在打印(墨水量低)", true, false, "墨水量低"},
        {state(PRINTER_STATUS_READY, {}, {25}), "就绪", true, false, "墨水量低"},
        {state(PRINTER_STATUS_READY, {13, 11}, {25}), "进纸托盘处卡纸,请取出纸张", true, true,
         "进纸托盘处卡纸,请取出纸张"},
        {state(PRINTER_STATUS_READY, {}, {}), "就绪", false, false, ""},
        {state(PRINTER_STATUS_OFFLINE, {}, {}), "脱机", false, false, ""},
        {state(PRINTER_STATUS_DEBUG, {}, {}), "正在打印Debug报告", false, false, ""},
        {state(PRINTER_STATUS_READY, {0}, {}), "错误状态未知", true, true, "错误状态未知"},
        // Values without a Chinese text.
        {state(PRINTER_STATUS_READY, {28}, {}), "", true, true, ""},
        {state(PRINTER_STATUS_PRINTING, {}, {42}), "正在打印()", true, false, ""},
        {state(PRINTER_STATUS_READY, {6}, {}), "进纸托盘处卡纸，请取出纸张", true, true,
         "进纸托盘处卡纸，请取出纸张"},
    };
    for (const Case& c : cases) {
        const StatusReport report = DescribeStatus(c.state, LANGUAGE_CHINESE);
        // The cases have no names, so the expected cell text labels a failure.
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(report.cellText, QString::fromUtf8(c.cell));
        EXPECT_EQ(report.balloon, c.balloon);
        if (c.balloon) {
            EXPECT_EQ(report.critical, c.critical);
            EXPECT_EQ(report.balloonText, QString::fromUtf8(c.balloonText));
        }
    }
}

TEST(RowTexts, TextTablesFollowTheEnums)
{
    // The text tables are indexed by enum value, so these rows tie chosen values to their texts:
    // an enum member added or removed without its row shifts every later text and fails here.
    EXPECT_EQ(c_strStatusLanguageText[PRINTER_STATUS_SCANBACK][LANGUAGE_CHINESE],
              QString::fromUtf8("打印机任务中"));
    EXPECT_EQ(c_strErrorDescText[GetErrorStatusEnum(0x6151)][LANGUAGE_CHINESE],
              QString::fromUtf8("彩色墨水已用完，请在打印机上操作"));
    EXPECT_EQ(c_strErrorDescText[GetErrorStatusEnum(0x5201)][LANGUAGE_CHINESE],
              QString::fromUtf8("故障#5201，请断电重启"));
    EXPECT_EQ(c_strErrorDescText[GetErrorStatusEnum(0x6154)][LANGUAGE_ENGLISH],
              "Color Ink is Empty,please operate in printer.");
    EXPECT_EQ(c_strErrorDescText[GetErrorStatusEnum(0x6150)][LANGUAGE_CHINESE],
              QString::fromUtf8("黑色墨水已用完，请在打印机上操作"));
}

TEST(Startup, HideOption)
{
    // Only a whole "-hide" in any letter case counts, at any place after argv[0]; "-hidden" and
    // "hide" do not.
    struct Case {
        std::vector<const char*> args;
        bool hide;
    } cases[] = {
        {{"printbeacon"}, false},
        {{"printbeacon", "-hide"}, true},
        {{"printbeacon", "-HIDE"}, true},
        {{"printbeacon", "x", "-Hide", "y"}, true},
        {{"printbeacon", "-hidden"}, false},
        {{"printbeacon", "hide"}, false},
        {{"-hide"}, false},  // the program name itself does not count
    };
    for (Case& c : cases) {
        // CheckIsHide takes its arguments in main's form, so the literals are passed as char*.
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(CheckIsHide(int(argv.size()), argv.data()), c.hide) << c.args.back();
    }
}

TEST(Startup, AlreadyRunningBox)
{
    // The box is made without a parent, as checked below, so the unique_ptr is what deletes it.
    std::unique_ptr<QMessageBox> box(CreateAlreadyRunningBox());
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("岚栖喷墨打印机助手"));
    EXPECT_EQ(box->text(), QString::fromUtf8("岚栖喷墨打印机助手已经处于运行中！"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    ASSERT_EQ(box->buttons().size(), 1);
    // The single button's caption has two spaces between its characters, and it must match
    // exactly.
    EXPECT_EQ(box->buttons().first()->text(), QString::fromUtf8("确  定"));
    EXPECT_EQ(box->parent(), nullptr);
}
