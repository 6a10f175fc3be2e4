// Every text of the tray assistant's windows fits the room its widget gives
// it, with the application font that start-up sets: the settings window's
// check box and buttons (the main window holds only the printer table).
#include "AppSetting.h"
#include "UtilAppFont.h"
#include "beacon_fixture.h"
#include "text_fit.h"

#include <QApplication>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

TEST(TextFit, EveryTextOfTheSettingsWindowFits)
{
    QApplication::setFont(QFont("DejaVu Sans", 14)); // the desktop's own
    SetToolAppFont();
    ASSERT_EQ(QFontInfo(QApplication::font()).family(), kToolFontFamily);
    ASSERT_EQ(QApplication::font().pixelSize(), kToolFontPixelSize);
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
