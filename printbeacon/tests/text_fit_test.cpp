// Every text of the tray assistant's windows fits the room its widget gives
// it, with the application font that start-up sets: the settings window's
// check box and buttons, and the captions of the printer table's header.
#include "AppSetting.h"
#include "PrintbeaconWidget.h"
#include "beacon_fixture.h"
#include "testkit.h"
#include "text_fit.h"
#include "tool_font_check.h"

#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TextFit, EveryTextOfTheSettingsWindowFits)
{
    ASSERT_NO_FATAL_FAILURE(setToolFontOverTheDesktopFont());
    BeaconDirs dirs;
    AppSetting setting(nullptr, dirs.paths);
    setting.show();
    const testkit::TextFitReport report = testkit::measureShownTexts(&setting);
    EXPECT_TRUE(report.misfits.empty())
        << testkit::describeMisfits("AppSetting.ui", report.misfits).toStdString();
    for (const char* name : {"checkBoxAutoStart", "pushButtonOK", "pushButtonCancel"})
        EXPECT_TRUE(report.measured.contains(name)) << name;
}

// With printers listed, so that the rows' numbers take their room beside
// the columns.
TEST(TextFit, EveryTextOfTheMainWindowFits)
{
    ASSERT_NO_FATAL_FAILURE(setToolFontOverTheDesktopFont());
    BeaconDirs dirs;
    dirs.writeList(
        {{"Vemo_P210NW_Office", CONNECT_USB, "Vemo/P210NW?serial=A1", "usb://Vemo/P210NW?serial=A1"},
         {"Vemo_P410N_Lobby", CONNECT_NET, "192.168.1.20", "socket://192.168.1.20:9100"}});
    PrintbeaconWidget window(nullptr, dirs.paths);
    window.show();
    auto* table = window.findChild<QTableWidget*>("tableDeviceManage");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 2; }, testkit::scaledMs(8000)));
    const testkit::TextFitReport report = testkit::measureShownTexts(&window);
    window.SlotTrayActionExit();
    EXPECT_TRUE(report.misfits.empty())
        << testkit::describeMisfits("PrintbeaconWidget", report.misfits).toStdString();
    // The column captions and the row numbers.
    EXPECT_EQ(report.measured.filter("tableDeviceManage/QHeaderView").size(), 2)
        << report.measured.join(", ").toStdString();
}

} // namespace
