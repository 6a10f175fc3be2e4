// Every text of the updater's window fits the room its widget gives it, with
// the application font that start-up sets, with printers of long names in
// the table.
#include "Widget.h"
#include "text_fit.h"
#include "tool_font_check.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(TextFit, EveryTextOfTheWindowFits)
{
    ASSERT_NO_FATAL_FAILURE(setToolFontOverTheDesktopFont());
    QFile list(Widget::ConfigDir() + "printerlist.ini");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write("[Main]\nCount=2\n"
               "[printer_0]\nName=Vemo_P210NW_Office\nModel=Vemo P410N\nConnectType=1\n"
               "Port=Vemo/P410N?serial=AB12\nURI=usb://Vemo/P410N?serial=AB12\n"
               "[printer_1]\nName=Vemo_P210NW_Reception_Desk\nModel=Vemo P410N\nConnectType=1\n"
               "Port=Vemo/P410N?serial=CD34\nURI=usb://Vemo/P410N?serial=CD34\n");
    list.close();
    Widget window;
    window.show();
    const testkit::TextFitReport report = testkit::measureShownTexts(&window);
    EXPECT_TRUE(report.misfits.empty())
        << testkit::describeMisfits("Widget.ui", report.misfits).toStdString();
    for (const char* name : {"label", "label_2", "buttonOK", "buttonBrowse", "buttonRefresh"})
        EXPECT_TRUE(report.measured.contains(name)) << name;
    // The column captions and the row numbers.
    EXPECT_EQ(report.measured.filter("tablePrinterList/QHeaderView").size(), 2)
        << report.measured.join(", ").toStdString();
}

} // namespace
