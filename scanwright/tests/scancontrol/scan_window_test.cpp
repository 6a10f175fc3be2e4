// The main window in this process, in the sandbox, with the simulated backend
// at its fixed path: presets, the advanced page and scans from the Scan
// button to the pages, checked in the backend's call log and the saved profile.
#include "mainwindow/mainwindow.h"
#include "mainwindow/papersize.h"
#include "message_boxes.h"
#include "resources/UiResources.h"
#include "testkit.h"
#include "ui_mainwindow.h"
#include "widgets/BgWidget.h"
#include "widgets/PaintingWidget.h"
#include "widgets/PreviewWidget.h"
#include "widgets/VemoCombBoxItem.h"
#include "widgets/VemoCombobox.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QTranslator>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

namespace {

using windowtest::kRoot;
// The scanner name the simulated backend lists; openWindow checks that it is the one selected.
const char* const kScanner = "vemo-t580:usb:0001";

// "title|text" of the last box shown; empty when none was.
QString lastBox(const testkit::MessageBoxAnswerer& boxes)
{
    const QStringList shown = boxes.titledTexts();
    return shown.isEmpty() ? QString() : shown.last();
}

// Tests read the backend's call log to see the option values the window sent for each job.
class ScanWindowTest : public windowtest::WindowTest {
protected:
    // Pages come without pauses unless a test asks for them.
    ScanWindowTest() { backendDefaults = windowtest::kQuickPages; }

    void SetUp() override
    {
        // Without a saved profile the scanner counts as new, so its default presets apply.
        std::filesystem::remove(kRoot + "/scan/scanwright.conf");
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        ASSERT_TRUE(testkit::writeFile(kRoot + "/cfg/printerlist.ini", "[Main]\n"));
    }

    void TearDown() override { std::filesystem::remove(kRoot + "/cfg/printerlist.ini"); }

    // A window with its discovery thread stopped; the scanner is listed once.
    std::unique_ptr<MainWindow> openWindow(bool withScanner = true)
    {
        auto window = makeWindow();
        // Without the scanner no source has been chosen, which the zero-scale case needs.
        if (withScanner) {
            listScanner(*window);
            EXPECT_EQ(window->ui->cbx_scanners->currentText(), kScanner);
        }
        return window;
    }

    // Waits until the job started by the last click has ended and its
    // queued signals have been handled.
    bool waitForJobEnd(MainWindow& window)
    {
        // processEvents runs the queued slots of the job's last signals, so the result page is up
        // when this returns.
        const bool ended = runUntil([&] { return !window.scanning && !window.pScanSDK->isRunning(); });
        QApplication::processEvents();
        return ended;
    }

    // The options set for the last job: option number -> value text.
    std::map<int, std::string> lastJobOptions()
    {
        std::map<int, std::string> options;
        std::istringstream log(testkit::readFile(callLog));
        std::string line;
        while (std::getline(log, line)) {
            int option = 0;
            const size_t at = line.find("control_option ");
            // Only action=1, SANE's set-value action, counts; other lines are skipped.
            if (at == std::string::npos || line.find(" action=1 ") == std::string::npos)
                continue;
            if (std::sscanf(line.c_str() + at, "control_option handle=%*d option=%d", &option) != 1)
                continue;
            if (option == 3)
                options.clear();
            // For example, "control_option handle=1 option=4 action=1 value=300 -> ..." stores
            // "300" under 4. String values keep their quotes, e.g. "\"Flatbed\"".
            const size_t value = line.find("value=") + 6;
            options[option] = line.substr(value, line.find(" -> ", value) - value);
        }
        return options;
    }

    // Options 8 to 11 are the area's corners, x1, y1, x2, y2, as the backend received them; A4 is
    // 0 0 210 297.
    void expectArea(const std::map<int, std::string>& options, const char* x1, const char* y1,
                    const char* x2, const char* y2)
    {
        EXPECT_EQ(options.at(8), x1);
        EXPECT_EQ(options.at(9), y1);
        EXPECT_EQ(options.at(10), x2);
        EXPECT_EQ(options.at(11), y2);
    }

    // Raw .rgb page files in scan/tmp. A count of 0 after a job means each raw page was removed
    // once loaded.
    static int rawPageFiles()
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(kRoot + "/scan/tmp"))
            count += entry.path().extension() == ".rgb";
        return count;
    }

    static int thumbnails(MainWindow& window)
    {
        return window.ui->scrollAreaWidgetContents->findChildren<PreviewWidget*>().size();
    }
};

TEST_F(ScanWindowTest, FlatbedPreviewAndCropSettingsReachTheBackend)
{
    auto window = openWindow();
    Ui_MainWindow& ui = *window->ui;
    testkit::MessageBoxAnswerer boxes;

    // A new scanner's last preset: flatbed, colour, JPG, 300 dpi, A4.
    EXPECT_EQ(window->policyCombo->currentIndex(), 3);
    EXPECT_EQ(ui.cbx_resolution->currentText(), "300 dpi");
    ui.pb_scan->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    std::map<int, std::string> options = lastJobOptions();
    // String options arrive quoted and numbers bare; option 1000 is sent as null.
    EXPECT_EQ(options.at(3), "\"COLOR\"");
    EXPECT_EQ(options.at(1000), "null");
    EXPECT_EQ(options.at(13), "\"Flatbed\"");
    EXPECT_EQ(options.at(4), "300");
    EXPECT_EQ(options.at(5), "3");
    EXPECT_EQ(options.at(6), "3");
    expectArea(options, "0", "0", "210", "297");
    EXPECT_FALSE(ui.widget_imageProcess->isHidden());
    EXPECT_TRUE(ui.widget_mainFrame->isHidden());
    EXPECT_EQ(thumbnails(*window), 1);
    // The scanner list is disabled while the result page is shown.
    EXPECT_FALSE(ui.cbx_scanners->isEnabled());
    EXPECT_EQ(window->lastScannerName, kScanner);
    ASSERT_NE(window->profile.get_scanner(kScanner)->last, nullptr);
    EXPECT_EQ(window->profile.get_scanner(kScanner)->last->dpi, 300);
    EXPECT_TRUE(boxes.titledTexts().isEmpty()) << lastBox(boxes).toStdString();

    // Preview: the whole flatbed at 75 dpi whatever the preset and paper.
    window->initUIData();
    // B5 is chosen to show that the preview ignores the paper size.
    ui.cbx_as_paperType->setCurrentIndex(paper_b5);
    emit window->bgWidget->scanPreview();
    ASSERT_TRUE(waitForJobEnd(*window));
    options = lastJobOptions();
    EXPECT_EQ(options.at(4), "75");
    EXPECT_EQ(options.at(13), "\"Flatbed\"");
    // 216 by 297 is the whole glass.
    expectArea(options, "0", "0", "216", "297");
    EXPECT_FALSE(window->bgWidget->paintingWidget->isHidden());
    EXPECT_FALSE(window->bgWidget->showingDefault);
    EXPECT_TRUE(window->usePreviewArea);
    EXPECT_TRUE(ui.pb_mainCancel->isEnabled());
    EXPECT_TRUE(ui.widget_imageProcess->isHidden());

    // The crop rectangle gives the next scan's area.
    window->bgWidget->paintingWidget->rect = RectWithBorder(QPoint(10, 20), QPoint(100, 200));
    ui.cbx_resolution->setCurrentIndex(0);
    ui.pb_scan->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    options = lastJobOptions();
    EXPECT_EQ(options.at(4), "75");
    expectArea(options, "8", "16", "81", "160");

    // A custom paper set up for the feeder, then scanned on the flatbed: the
    // area ends with the glass.
    window->initUIData();
    ui.cbx_scanSource->setCurrentIndex(1);
    ui.pb_advancedSettings->click();
    ui.cbx_as_paperType->setCurrentIndex(paper_custom);
    ui.spx_paperWidth->setValue(216);
    ui.spx_paperHeight->setValue(356);
    ui.btn_asConfirm->click();
    // Confirming writes the custom height into the shared paper table.
    EXPECT_EQ(def_vemo_papers[paper_custom][1], 356);
    ui.cbx_scanSource->setCurrentIndex(0);
    ui.cbx_resolution->setCurrentIndex(0);
    ui.pb_scan->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    // The 356 mm height is cut to the glass's 297.
    expectArea(lastJobOptions(), "0", "0", "216", "297");
    EXPECT_TRUE(boxes.titledTexts().isEmpty()) << lastBox(boxes).toStdString();

    // No preview through the feeder.
    window->initUIData();
    ui.cbx_scanSource->setCurrentIndex(1);
    emit window->bgWidget->scanPreview();
    // The refusal appears as a box asynchronously, so the test waits for it.
    EXPECT_TRUE(runUntil([&] { return !boxes.titledTexts().isEmpty(); }));
    EXPECT_EQ(lastBox(boxes), "ERROR|Supports Scanpreview only in Flatbed mode");
    EXPECT_TRUE(window->bgWidget->paintingWidget->isHidden());
}

TEST_F(ScanWindowTest, AFeederJobOfThreePagesEndsOnTheResultPage)
{
    auto window = openWindow();
    Ui_MainWindow& ui = *window->ui;
    testkit::MessageBoxAnswerer boxes;
    ui.cbx_scanSource->setCurrentIndex(1);
    // Choosing the feeder changes the resolution list to six rows, starting at 75 dpi.
    EXPECT_EQ(ui.cbx_resolution->currentText(), "75 dpi");
    EXPECT_EQ(ui.cbx_resolution->count(), 6);

    QString firstFormat;
    bool scanningCover = false;
    QList<int> progress;
    // Recorded on each page progress signal. The first one must already show the scanning cover
    // with its cancel button.
    QObject::connect(window->pScanSDK, &VemoScanSDK::sigPageProgressBack, window.get(), [&](int) {
        progress << ui.pgb_scanProgress->value();
        if (firstFormat.isEmpty()) {
            firstFormat = ui.pgb_scanProgress->format();
            scanningCover = !ui.cover_widget->isHidden() && ui.cover_text_center->text() == "scanning..."
                && !ui.pb_coverRight_2->isHidden() && ui.pb_coverRight_2->text() == "cancel";
        }
    });
    // loadPicSignal fires after each page is loaded. By then the format has moved on to the next
    // page number, so three pages give page 2 to page 4.
    QStringList formatsAfterPages;
    QObject::connect(window.get(), &MainWindow::loadPicSignal, window.get(),
                     [&] { formatsAfterPages << ui.pgb_scanProgress->format(); });

    ui.pb_scan->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    EXPECT_EQ(lastJobOptions().at(13), "\"Automatic Document Feeder\"");
    EXPECT_EQ(firstFormat, "page 1:%p%");
    EXPECT_TRUE(scanningCover);
    EXPECT_EQ(formatsAfterPages, (QStringList{"page 2:%p%", "page 3:%p%", "page 4:%p%"}));
    // Each of the three pages reaches 100%.
    EXPECT_EQ(progress.count(100), 3);
    EXPECT_TRUE(ui.cover_widget->isHidden());

    EXPECT_EQ(window->imageprocess.getImageCount(), 3);
    EXPECT_FALSE(ui.widget_imageProcess->isHidden());
    const QList<PreviewWidget*> strip = ui.scrollAreaWidgetContents->findChildren<PreviewWidget*>();
    ASSERT_EQ(strip.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(strip[i]->index, i);
        EXPECT_EQ(strip[i]->numberLabel->text(), QString::number(i + 1));
    }
    EXPECT_EQ(window->pageNumber, 1);
    EXPECT_EQ(rawPageFiles(), 0);
    EXPECT_TRUE(window->leftoverPageFiles.isEmpty());
    EXPECT_TRUE(ui.pb_ocr->isHidden());
    EXPECT_TRUE(boxes.titledTexts().isEmpty()) << lastBox(boxes).toStdString();

    // A multi-page file type asks whether to scan more; continuing adds pages.
    window->initUIData();
    ui.cbx_scanSource->setCurrentIndex(1);
    // Row 4 is a multi-page type, so the job ends on the continue question.
    ui.cbx_saveType->setCurrentIndex(4);
    ui.pb_scan->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    EXPECT_FALSE(ui.cover_widget->isHidden());
    EXPECT_EQ(ui.cover_text_center->text(), "Scan finished,is continue scan?");
    EXPECT_EQ(ui.cover_text_bottom->text(), "Has been scaned 3 pages");
    // pb_coverLeft continues, and the feeder delivers three more pages.
    ui.pb_coverLeft->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    EXPECT_EQ(window->imageprocess.getImageCount(), 6);
    EXPECT_EQ(ui.cover_text_bottom->text(), "Has been scaned 6 pages");
    ui.pb_coverRight_2->click();
    EXPECT_FALSE(ui.widget_imageProcess->isHidden());
    EXPECT_EQ(thumbnails(*window), 6);
}

TEST_F(ScanWindowTest, EachErrorStatusShowsItsText)
{
    // Each start status with the box text expected in English and, with the catalogue loaded, in
    // Chinese. Statuses not covered show "unknown error" with their number.
    const struct {
        int status;
        const char* english;
        const char* chinese;
    } cases[] = {
        {2, "Operation was cancelled", "操作被取消"},
        {3, "Device busy", "设备忙"},
        {6, "Document feeder jammed", "自动进纸器卡纸"},
        {7, "feeder is out", "adf无纸"},
        {9, "sane_start err:Error during device I/O", "通讯中断"},
        {4, "unknown error:4", "未知错误:4"},
        {11, "unknown error:11", "未知错误:11"},
    };
    for (const bool chinese : {false, true}) {
        QTranslator translator;
        if (chinese) {
            ASSERT_TRUE(translator.load(uiresources::kUiCatalog));
            QApplication::installTranslator(&translator);
        }
        const QString title = chinese ? "错误" : "ERROR";
        for (const auto& c : cases) {
            // fail.start makes the backend's start call return the given status.
            setBackend("fail.start = " + std::to_string(c.status) + "\n");
            auto window = openWindow();
            testkit::MessageBoxAnswerer boxes;
            window->ui->pb_scan->click();
            ASSERT_TRUE(waitForJobEnd(*window));
            ASSERT_TRUE(runUntil([&] { return boxes.titledTexts().size() == 1; }));
            EXPECT_EQ(boxes.titledTexts()[0], title + "|" + QString::fromUtf8(chinese ? c.chinese : c.english));
            EXPECT_TRUE(window->ui->cover_widget->isHidden());
            EXPECT_TRUE(window->ui->cbx_scanners->isEnabled());
            EXPECT_EQ(window->lastOperation.result, QString::fromUtf8(chinese ? c.chinese : c.english));
        }
        // Removed before the next pass so that later windows see English.
        QApplication::removeTranslator(&translator);
    }

    // A listing under way: busy, and the backend is not asked.
    setBackend("fail.read = 9\nfail.read_after = 2\n");
    auto window = openWindow();
    testkit::MessageBoxAnswerer boxes;
    // Emptied so that the missing start call is checked for this click alone.
    testkit::writeFile(callLog, "");
    // Marks a scanner listing as under way; the click is refused as busy before the backend is
    // touched.
    window->discovering = true;
    window->ui->pb_scan->click();
    ASSERT_TRUE(runUntil([&] { return !boxes.titledTexts().isEmpty(); }));
    EXPECT_EQ(lastBox(boxes), "ERROR|Device busy");
    EXPECT_EQ(testkit::readFile(callLog).find("start handle"), std::string::npos);
    window->discovering = false;

    // An error in the middle of a job: its text, and the scanner stays usable.
    window->ui->cbx_resolution->setCurrentIndex(0);
    window->ui->pb_scan->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    ASSERT_TRUE(runUntil([&] { return boxes.titledTexts().size() == 2; }));
    EXPECT_EQ(lastBox(boxes), "ERROR|sane_start err:Error during device I/O");
    EXPECT_FALSE(window->scanning);
    // The window is destroyed before the backend is reconfigured. boxes outlives it, so its count
    // goes on to 3.
    window.reset();

    // A job whose parameters cannot be read ends without its end signal; the
    // window still sees it end, so that discovery goes on.
    setBackend("fail.get_parameters = 9\n");
    window = openWindow();
    window->ui->pb_scan->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    ASSERT_TRUE(runUntil([&] { return boxes.titledTexts().size() == 3; }));
    EXPECT_EQ(lastBox(boxes), "ERROR|sane_start err:Error during device I/O");
    EXPECT_TRUE(window->ui->cover_widget->isHidden());
    // The window still cancelled the scanner handle.
    EXPECT_NE(testkit::readFile(callLog).rfind("cancel handle="), std::string::npos);
}

TEST_F(ScanWindowTest, CancelDuringASlowJobKeepsThePagesScanned)
{
    // 30 ms per 64 KiB block slows the job enough to cancel after the first page.
    setBackend("block_delay_ms = 30\nblock_size = 65536\n");
    auto window = openWindow();
    Ui_MainWindow& ui = *window->ui;
    testkit::MessageBoxAnswerer boxes;

    ui.cbx_scanSource->setCurrentIndex(1);
    ui.pb_scan->click();
    // Waits for page 1 while the job is still running.
    ASSERT_TRUE(runUntil([&] { return window->imageprocess.getImageCount() == 1; }));
    ASSERT_TRUE(window->scanning);
    ui.pb_coverRight_2->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    ASSERT_TRUE(runUntil([&] { return !boxes.titledTexts().isEmpty(); }));
    EXPECT_EQ(boxes.titledTexts(), QStringList{"ERROR|Operation was cancelled"});
    EXPECT_EQ(window->imageprocess.getImageCount(), 1);
    EXPECT_FALSE(ui.widget_imageProcess->isHidden());
    EXPECT_EQ(thumbnails(*window), 1);
    EXPECT_NE(testkit::readFile(callLog).find("cancel handle="), std::string::npos);

    // A cancelled preview returns to the initial state.
    window->initUIData();
    boxes.clear();
    ui.cbx_scanSource->setCurrentIndex(0);
    ui.pgb_scanProgress->setValue(0);
    emit window->bgWidget->scanPreview();
    // Waits until the preview reports progress, so the cancel hits a running job.
    ASSERT_TRUE(runUntil([&] { return ui.pgb_scanProgress->value() > 0; }));
    ui.pb_coverRight_2->click();
    // The previewing flag drops at once, before the job has finished.
    EXPECT_FALSE(window->previewing);
    EXPECT_TRUE(window->bgWidget->paintingWidget->isHidden());
    ASSERT_TRUE(waitForJobEnd(*window));
    EXPECT_EQ(window->imageprocess.getImageCount(), 0);
    EXPECT_FALSE(window->usePreviewArea);
    EXPECT_TRUE(ui.cbx_scanners->isEnabled());
}

// The crop area of a preview that an error has dropped is not used again,
// and sizes computed before any source was chosen do not divide by zero.
TEST_F(ScanWindowTest, NoStalePreviewAreaAndNoZeroScale)
{
    {
        // No scanner is listed, so yScale is still 0. The crop rectangle is sized from the paper
        // anyway: 100 by 150 mm gives corners (0,0) and (123,186).
        auto window = openWindow(false);
        Ui_MainWindow& ui = *window->ui;
        EXPECT_EQ(window->yScale, 0);
        ui.pb_advancedSettings->click();
        ui.cbx_as_paperType->setCurrentIndex(paper_custom);
        ui.spx_paperWidth->setValue(100);
        ui.spx_paperHeight->setValue(150);
        ui.btn_asConfirm->click();
        const QRect rect = window->bgWidget->paintingWidget->rect;
        EXPECT_EQ(rect, QRect(QPoint(0, 0), QPoint(123, 186)));
        EXPECT_EQ(window->bgWidget->widthMm, 100);
        EXPECT_EQ(window->bgWidget->heightMm, 150);
    }
    // Removes the profile this window saved, so the next window starts fresh.
    std::filesystem::remove(kRoot + "/scan/scanwright.conf");

    auto window = openWindow();
    Ui_MainWindow& ui = *window->ui;
    testkit::MessageBoxAnswerer boxes;
    emit window->bgWidget->scanPreview();
    ASSERT_TRUE(waitForJobEnd(*window));
    ASSERT_TRUE(window->usePreviewArea);
    // A crop that the next scan would use if the preview were still kept.
    window->bgWidget->paintingWidget->rect = RectWithBorder(QPoint(10, 20), QPoint(100, 200));

    // An error drops the preview (here: a listing under way).
    window->discovering = true;
    ui.pb_scan->click();
    ASSERT_TRUE(runUntil([&] { return !boxes.titledTexts().isEmpty(); }));
    window->discovering = false;
    EXPECT_EQ(lastBox(boxes), "ERROR|Device busy");
    EXPECT_TRUE(window->bgWidget->paintingWidget->isHidden());
    EXPECT_FALSE(window->usePreviewArea);
    EXPECT_FALSE(ui.pb_mainCancel->isEnabled());
    EXPECT_TRUE(ui.cbx_scanners->isEnabled());

    ui.cbx_resolution->setCurrentIndex(0);
    ui.pb_scan->click();
    ASSERT_TRUE(waitForJobEnd(*window));
    // Full A4, not the dropped crop.
    expectArea(lastJobOptions(), "0", "0", "210", "297");
}

// Parses the profile the windows wrote to scan/scanwright.conf.
Json::Value savedProfile()
{
    Json::Value root;
    std::istringstream text(testkit::readFile(kRoot + "/scan/scanwright.conf"));
    text >> root;
    return root;
}

TEST_F(ScanWindowTest, PresetsAndUnitsReachTheSavedProfile)
{
    // Spin boxes in a locale with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        auto window = openWindow();
        Ui_MainWindow& ui = *window->ui;
        VemoCombobox& combo = *window->policyCombo;
        testkit::MessageBoxAnswerer boxes;

        // Row 2 switches to add-preset mode: Scan reads Save, and the edited text becomes the
        // name.
        const auto addPreset = [&](const QString& name) {
            combo.setCurrentIndex(2);
            EXPECT_EQ(ui.pb_scan->text(), "Save");
            combo.setEditText(name);
            ui.pb_scan->click();
            QApplication::processEvents();
        };
        // The name is trimmed, and a clash with an existing name appends #1, repeatedly: first
        // Document#1, then Document#1#1.
        addPreset(" Document ");
        addPreset("Document");
        EXPECT_EQ(combo.count(), 6);
        EXPECT_EQ(combo.itemText(4), "Document#1");
        EXPECT_EQ(combo.itemText(5), "Document#1#1");
        EXPECT_EQ(combo.currentIndex(), 0);
        EXPECT_EQ(ui.pb_scan->text(), "Scan");
        EXPECT_TRUE(boxes.titledTexts().isEmpty());

        // Refused names keep the add-preset mode.
        addPreset("0123456789a");
        addPreset("   ");
        runUntil([&] { return boxes.titledTexts().size() == 2; });
        EXPECT_EQ(boxes.titledTexts(), (QStringList{"ERROR|too long to save policy name,max lenght is 10",
                                           "ERROR|policy name is empty!"}));
        EXPECT_TRUE(window->addingPolicy);
        EXPECT_EQ(ui.pb_scan->text(), "Save");

        // Choosing the row again keeps the mode and the controls.
        ui.cbx_colorFormat->setCurrentIndex(1);
        ui.cbx_saveType->setCurrentIndex(4);
        ui.cbx_resolution->setCurrentIndex(2);
        combo.setCurrentIndex(2);
        combo.setEditText("0123456789");
        ui.pb_scan->click();
        // Ten characters is accepted, and the preset lands at row 6.
        EXPECT_EQ(combo.itemText(6), "0123456789");
        // Afterwards the default preset is shown.
        EXPECT_EQ(ui.cbx_colorFormat->currentIndex(), 0);
        EXPECT_EQ(ui.cbx_saveType->currentIndex(), 0);
        EXPECT_EQ(ui.cbx_resolution->currentText(), "300 dpi");
        combo.setCurrentIndex(6);
        EXPECT_EQ(ui.cbx_colorFormat->currentIndex(), 1);
        EXPECT_EQ(ui.cbx_saveType->currentIndex(), 4);
        EXPECT_EQ(ui.cbx_resolution->currentText(), "150 dpi");
        EXPECT_FALSE(ui.ckb_colorOut->isChecked());
        // The loaded preset has gray output checked and the box disabled.
        EXPECT_TRUE(ui.ckb_grayOut->isChecked());
        EXPECT_FALSE(ui.ckb_grayOut->isEnabled());

        // Deleting a saved preset selects Picture; fixed rows stay.
        emit combo.removeThisItem(combo.rowWidget(4));
        EXPECT_EQ(combo.count(), 6);
        EXPECT_EQ(combo.itemText(4), "Document#1#1");
        EXPECT_EQ(combo.currentIndex(), 0);
        // Row 1 is fixed, so the request changes nothing.
        emit combo.removeThisItem(combo.rowWidget(1));
        EXPECT_EQ(combo.count(), 6);

        // Units: A4 in inch, then cm; the texts never take the locale's comma.
        ui.pb_advancedSettings->click();
        // A4's 210 by 297 mm shows as 8.27 by 11.69 inch, with a comma in the field's own text.
        ui.cbx_paperUnit->setCurrentIndex(vemo::unit_inch);
        EXPECT_DOUBLE_EQ(ui.spx_paperWidth->value(), 8.27);
        EXPECT_DOUBLE_EQ(ui.spx_paperHeight->value(), 11.69);
        EXPECT_EQ(ui.spx_paperWidth->text(), "8,27");
        ui.cbx_paperUnit->setCurrentIndex(vemo::unit_cm);
        EXPECT_DOUBLE_EQ(ui.spx_paperWidth->value(), 21.0);
        EXPECT_DOUBLE_EQ(ui.spx_paperHeight->value(), 29.7);
        ui.cbx_paperUnit->setCurrentIndex(vemo::unit_mm);
        ui.btn_asConfirm->click();
        // The profile keeps millimetres as text with a point: "210.00".
        EXPECT_EQ(window->profile.config.paper_width, "210.00");

        // A custom paper in inch, cut back to the glass in cm.
        ui.pb_advancedSettings->click();
        ui.cbx_as_paperType->setCurrentIndex(paper_custom);
        ui.cbx_paperUnit->setCurrentIndex(vemo::unit_inch);
        // 8.5 by 11 inch shows in cm as 21.0 by 27.0.
        ui.spx_paperWidth->setValue(8.5);
        ui.spx_paperHeight->setValue(11);
        ui.cbx_paperUnit->setCurrentIndex(vemo::unit_cm);
        EXPECT_DOUBLE_EQ(ui.spx_paperWidth->value(), 21.0);
        EXPECT_DOUBLE_EQ(ui.spx_paperHeight->value(), 27.0);
        // 30 cm is more than the glass, so the field is held at 21.6 cm.
        ui.spx_paperWidth->setValue(30);
        EXPECT_DOUBLE_EQ(ui.spx_paperWidth->value(), 21.6);
        ui.btn_asConfirm->click();
        // Saved in millimetres: 216 and 270.
        EXPECT_EQ(window->profile.config.paper_width, "216");
        EXPECT_EQ(window->profile.config.paper_height, "270");

        // Cancel restores the page from the profile, the unit included.
        ui.pb_advancedSettings->click();
        ui.cbx_paperUnit->setCurrentIndex(vemo::unit_mm);
        ui.btn_asCancel->click();
        EXPECT_EQ(ui.cbx_paperUnit->currentIndex(), vemo::unit_cm);
        EXPECT_EQ(window->currentUnit, vemo::unit_cm);
        EXPECT_DOUBLE_EQ(ui.spx_paperWidth->value(), 21.6);

        // With the flatbed the custom height is held to 297 mm when the page opens.
        ui.btn_asConfirm->click();
        // A height beyond the glass is set in the profile; the cancel then reloads the page from
        // it.
        window->profile.config.paper_height = "356";
        ui.btn_asCancel->click();
        ui.pb_advancedSettings->click();
        // Opening the page holds the height to 297 mm, shown as 29.7 cm.
        EXPECT_DOUBLE_EQ(ui.spx_paperHeight->value(), 29.7);
        ui.btn_asConfirm->click();
        // Only the two refused-name boxes appeared.
        EXPECT_TRUE(boxes.titledTexts().size() == 2) << lastBox(boxes).toStdString();
    }
    QLocale::setDefault(QLocale::c());

    // The window is gone, so the file holds the profile's last saved state.
    const Json::Value profile = savedProfile();
    EXPECT_EQ(profile["config"]["paper_type"].asInt(), 2);
    EXPECT_EQ(profile["config"]["paper_unit"].asInt(), 1);
    EXPECT_EQ(profile["config"]["paper_width"].asString(), "216");
    // The held 297 was saved, not 356.
    EXPECT_EQ(profile["config"]["paper_height"].asString(), "297");
    const Json::Value& scanner = profile["scanners"][0];
    EXPECT_EQ(scanner["name"].asString(), kScanner);
    // Document#1 was deleted, so Document#1#1 and 0123456789 remain.
    ASSERT_EQ(scanner["policys"].size(), 2u);
    EXPECT_EQ(scanner["policys"][0]["name"].asString(), "Document#1#1");
    const Json::Value& added = scanner["policys"][1];
    EXPECT_EQ(added["name"].asString(), "0123456789");
    EXPECT_EQ(added["color"].asInt(), 1);
    EXPECT_EQ(added["image"].asInt(), 4);
    EXPECT_EQ(added["dpi"].asInt(), 150);
    EXPECT_EQ(added["category"].asInt(), 0);
    // The gray output is stored as on, matching the checked ckb_grayOut.
    EXPECT_TRUE(added["muilt_out_stream_gray"].asBool());
}

} // namespace
