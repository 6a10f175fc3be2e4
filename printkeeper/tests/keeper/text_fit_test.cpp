// Every text of the maintenance tool's pages fits the room its widget gives
// it, with the application font that start-up sets: the start page, the
// network settings page, the cleaning page with both captions of its button,
// and the alignment page in both of its states; the page titles in height as
// well; and the alignment rows keep clear of the buttons.
#include "AlignmentForm.h"
#include "UtilAppFont.h"
#include "Widget.h"
#include "text_fit.h"
#include "tool_font_check.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

const QString kList = "/opt/vemo/vemo-printer-t580/cfg/printerlist.ini";

// Two printers with names as long as queue names usually are.
void writePrinterList()
{
    QFile file(kList);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Main]\nCount=2\n"
               "[printer_0]\nName=Vemo_P210NW_Office\nModel=Vemo P210NW\nConnectType=1\n"
               "Port=Vemo/P210NW?serial=AB12\nURI=usb://Vemo/P210NW?serial=AB12\n"
               "[printer_1]\nName=Vemo_P410N_Lobby\nModel=Vemo P410N\nConnectType=2\n"
               "Port=192.168.1.20\nURI=socket://192.168.1.20\n");
}

TEST(TextFit, EveryTextOfEveryPageFits)
{
    // A desktop with fonts and sizes of its own, for every widget and for buttons.
    QApplication::setFont(QFont("DejaVu Serif", 16), "QPushButton");
    ASSERT_NO_FATAL_FAILURE(setToolFontOverTheDesktopFont());
    ASSERT_EQ(QApplication::font("QPushButton"), ToolAppFont());
    writePrinterList();

    Widget window;
    window.show();
    QStackedWidget* pages = window.Pages();
    int measured = 0;
    const auto measure = [&](const char* state) {
        const testkit::TextFitReport report = testkit::measureShownTexts(&window);
        EXPECT_TRUE(report.misfits.empty())
            << state << ":\n" << testkit::describeMisfits("printkeeper", report.misfits).toStdString();
        EXPECT_FALSE(report.measured.isEmpty()) << state;
        measured += report.measured.size();
    };

    measure("start page");
    window.SlotChangeForm(Widget::PageNet);
    measure("network settings page");
    window.SlotChangeForm(Widget::PageClean);
    measure("cleaning page");
    for (QPushButton* button : pages->currentWidget()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("清洗"))
            button->setText(QStringLiteral("重新清洗"));
    }
    measure("cleaning page after a cleaning");
    window.SlotChangeForm(Widget::PageAlignment);
    measure("alignment page, print state");
    qobject_cast<AlignmentForm*>(pages->currentWidget())->SetAlignmentEnable(true);
    measure("alignment page, results state");
    // Titles, captions, choosers, hints, buttons and the nine row numbers.
    EXPECT_GT(measured, 50);
}

// The page titles, larger than the other texts, keep within their labels'
// height as well.
TEST(TextFit, PageTitlesFitTheirLabelsInHeight)
{
    ASSERT_NO_FATAL_FAILURE(setToolFontOverTheDesktopFont());
    Widget window;
    window.show();
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    for (const char* title : {"喷墨打印工具", "网络配置", "清洁模式", "校准"}) {
        const auto found = std::find_if(labels.begin(), labels.end(), [&](const QLabel* label) {
            return label->text() == QString::fromUtf8(title);
        });
        ASSERT_NE(found, labels.end()) << title;
        EXPECT_LE(QFontMetrics((*found)->font()).height(), (*found)->height())
            << title << " in " << (*found)->font().toString().toStdString();
    }
}

// Each sample picture stays within its row (from 2 pixels above the row to
// the bottom of its spin box), so that the last row keeps clear of the
// buttons below it as the rows keep clear of each other.
TEST(TextFit, AlignmentRowsKeepClearOfTheButtons)
{
    SetToolAppFont();
    AlignmentForm page;
    page.SetAlignmentEnable(true);
    QList<QLabel*> pictures;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->pixmap() && !label->pixmap()->isNull())
            pictures << label;
    }
    const QList<QSpinBox*> spinBoxes = page.findChildren<QSpinBox*>();
    ASSERT_EQ(pictures.size(), 9);
    ASSERT_EQ(spinBoxes.size(), 9);
    int lowest = 0;
    for (int i = 0; i < 9; ++i) {
        EXPECT_GE(pictures[i]->geometry().top(), spinBoxes[i]->geometry().top() - 2) << i + 1;
        EXPECT_LE(pictures[i]->geometry().bottom(), spinBoxes[i]->geometry().bottom()) << i + 1;
        lowest = std::max(lowest, std::max(pictures[i]->geometry().bottom(), spinBoxes[i]->geometry().bottom()));
    }
    for (QPushButton* button : page.findChildren<QPushButton*>())
        EXPECT_GT(button->geometry().top() - lowest, 5) << button->text().toStdString();
}

} // namespace
