// Every text of the tray assistant's windows fits the room its widget gives
// it, with the application font that start-up sets: the settings window's
// check box and buttons (the main window holds only the printer table).
#include "AppSetting.h"
#include "beacon_fixture.h"
#include "text_fit.h"
#include "tool_font_check.h"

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

} // namespace
