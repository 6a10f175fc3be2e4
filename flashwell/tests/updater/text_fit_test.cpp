// Every text of the updater's window fits the room its widget gives it, with
// the application font that start-up sets.
#include "UtilAppFont.h"
#include "Widget.h"
#include "text_fit.h"

#include <QApplication>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

TEST(TextFit, EveryTextOfTheWindowFits)
{
    QApplication::setFont(QFont("DejaVu Sans", 14)); // the desktop's own
    SetToolAppFont();
    ASSERT_EQ(QFontInfo(QApplication::font()).family(), kToolFontFamily);
    ASSERT_EQ(QApplication::font().pixelSize(), kToolFontPixelSize);
    Widget window;
    window.show();
    const testkit::TextFitReport report = testkit::measureShownTexts(&window);
    EXPECT_TRUE(report.misfits.empty())
        << testkit::describeMisfits("Widget.ui", report.misfits).toStdString();
    for (const char* name : {"label", "label_2", "buttonOK", "buttonBrowse", "buttonRefresh"})
        EXPECT_TRUE(report.measured.contains(name)) << name;
}

} // namespace
