// Every text of the updater's window fits the room its widget gives it, with
// the application font that start-up sets.
#include "Widget.h"
#include "text_fit.h"
#include "tool_font_check.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFit, EveryTextOfTheWindowFits)
{
    ASSERT_NO_FATAL_FAILURE(setToolFontOverTheDesktopFont());
    Widget window;
    window.show();
    const testkit::TextFitReport report = testkit::measureShownTexts(&window);
    EXPECT_TRUE(report.misfits.empty())
        << testkit::describeMisfits("Widget.ui", report.misfits).toStdString();
    for (const char* name : {"label", "label_2", "buttonOK", "buttonBrowse", "buttonRefresh"})
        EXPECT_TRUE(report.measured.contains(name)) << name;
}

} // namespace
