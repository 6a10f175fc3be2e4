// The main window in this process, in the sandbox, with the simulated backend
// at its fixed path: the frame, discovery, the messages and the tear-down.
#include "mainwindow/mainwindow.h"
#include "message_boxes.h"
#include "resources/UiResources.h"
#include "startup/AppStartup.h"
#include "testkit.h"
#include "ui_mainwindow.h"
#include "widgets/BgWidget.h"
#include "widgets/VemoCombobox.h"
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace {

using windowtest::kRoot;
const std::string kListFile = kRoot + "/cfg/printerlist.ini";

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

void setModificationTime(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Writes the printer list with the given content and modification second.
void writeList(const std::string& content, time_t seconds)
{
    ASSERT_TRUE(testkit::writeFile(kListFile, content));
    setModificationTime(kListFile, seconds);
}

// First in this file: the embedded font must be the process's first
// application font.
TEST(StartUp, TheEmbeddedFontIsTheApplicationFont)
{
    uiresources::init();
    QFont font("Sans Serif", 31);
    GetAppFont(font);
    EXPECT_EQ(font.family(), "WenQuanYi Zen Hei");
    EXPECT_FALSE(font.italic());
    // The size the forms are laid out for, not the one passed in.
    EXPECT_EQ(font.pixelSize(), uiresources::kFormPixelSize);
    EXPECT_EQ(font.pixelSize(), 12);
}

class MainWindowTest : public windowtest::WindowTest {
protected:
    void SetUp() override
    {
        std::filesystem::remove(kListFile);
        WindowTest::SetUp();
    }

    // Runs a check and the listing it asks the GUI thread for.
    bool check(MainWindow& window)
    {
        const bool asked = window.checkPrinterList();
        testkit::waitFor([&] {
            QApplication::processEvents();
            return !window.discovering;
        });
        return asked;
    }

    int listingsInLog()
    {
        const std::string log = testkit::readFile(callLog);
        int count = 0;
        for (size_t at = log.find("get_devices"); at != std::string::npos;
             at = log.find("get_devices", at + 1))
            ++count;
        return count;
    }
};

TEST_F(MainWindowTest, EveryFormWidgetAndTheFrameAfterConstruction)
{
    auto window = makeWindow();
    Ui_MainWindow& ui = *window->ui;

    QFile form(SCANWRIGHT_FORMS_DIR "/mainwindow.ui");
    ASSERT_TRUE(form.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&form);
    int names = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
            const QString name = xml.attributes().value("name").toString();
            if (name == "MainWindow")
                continue;
            ++names;
            EXPECT_NE(window->findChild<QWidget*>(name), nullptr) << name.toStdString();
        }
    }
    EXPECT_GT(names, 100);

    EXPECT_EQ(MainWindow::_instancePtr, window.get());
    EXPECT_EQ(window->policyCombo->parentWidget(), ui.config_widget);
    EXPECT_EQ(window->policyCombo->geometry(), ui.cbx_configure->geometry());
    EXPECT_TRUE(ui.cbx_configure->isHidden());
    EXPECT_EQ(window->bgWidget->parentWidget(), ui.widget_mainFrame);
    EXPECT_EQ(window->bgWidget->geometry(), QRect(220, 20, 271, 390));
    // The logo fills its label whole: no edge of the drawing is cut off.
    const QPixmap* logo = ui.lbl_vemoLogo->pixmap();
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->isNull());
    EXPECT_EQ(logo->width(), ui.lbl_vemoLogo->contentsRect().width());
    EXPECT_EQ(logo->height(), ui.lbl_vemoLogo->contentsRect().height());
    const std::vector<QWidget*> hiddenWidgets = {ui.wgt_advancedSettings, ui.widget_imageProcess,
                                                 ui.changeBgColor_label, ui.gpx_bgFade, ui.Quality_widget,
                                                 ui.jiupianCheckBox, ui.jiupian_label, ui.cover_widget};
    for (QWidget* hidden : hiddenWidgets)
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(ui.spx_paperHeight->maximum(), 356);
    EXPECT_EQ(ui.sdr_bgFade->maximum(), 50);
    // The advanced page then takes the profile's strength (0, held at the minimum 1).
    EXPECT_EQ(ui.spx_bgFade->value(), 1);
    EXPECT_EQ(window->errorTitle, "ERROR");
    EXPECT_EQ(window->policyRows.back(), "Last configuration (default)");

    // The timer lives on its own thread, not on the window's.
    EXPECT_EQ(window->deviceTimer->thread(), window->timerThread);
    EXPECT_NE(window->timerThread, QThread::currentThread());

    for (const char* name : {"auth", "scanwright.conf", "scanwrightLog.log", "vemodaemon.pid",
                             "vemoLogDaemon.pid"})
        EXPECT_EQ(modeOf(kRoot + "/scan/" + name), S_IFREG | 0777) << name;
}

TEST_F(MainWindowTest, ListsOnlyWhenTheListTimeChangesAndNoScanRuns)
{
    auto window = makeWindow();
    Ui_MainWindow& ui = *window->ui;
    bool coverDuringListing = false;
    QObject::connect(window.get(), &MainWindow::sigGetDevices, [&] {
        coverDuringListing = !ui.cover_widget->isHidden() && ui.cover_text_center->text() == "Find Dev......";
    });

    // No list file: nothing is listed.
    EXPECT_FALSE(check(*window));
    EXPECT_EQ(ui.cbx_scanners->count(), 0);
    EXPECT_EQ(listingsInLog(), 0);

    writeList("[Main]\nCount=0\n", 1700000000);
    EXPECT_TRUE(check(*window));
    ASSERT_EQ(ui.cbx_scanners->count(), 1);
    EXPECT_EQ(ui.cbx_scanners->itemText(0), "vemo-t580:usb:0001");
    EXPECT_EQ(ui.cbx_scanners->itemData(0, Qt::ToolTipRole).toString(), "vemo-t580:usb:0001");
    EXPECT_TRUE(coverDuringListing);
    EXPECT_TRUE(ui.cover_widget->isHidden());
    // A new scanner enters the profile with an empty last preset.
    ASSERT_NE(window->profile.get_scanner("vemo-t580:usb:0001"), nullptr);
    EXPECT_GE(window->policyCombo->count(), 4);
    EXPECT_EQ(window->policyCombo->currentIndex(), 3);
    EXPECT_EQ(listingsInLog(), 1);

    // New content in the same second: no listing.
    writeList("[Main]\nCount=1\n", 1700000000);
    EXPECT_FALSE(check(*window));

    // During a scan: none, until it has ended.
    setModificationTime(kListFile, 1700000001);
    window->scanning = true;
    EXPECT_FALSE(check(*window));
    window->scanning = false;
    EXPECT_TRUE(check(*window));
    EXPECT_EQ(listingsInLog(), 2);

    // A scan that starts between the check and the listing: the listing waits
    // for the scan's end.
    setModificationTime(kListFile, 1700000002);
    ASSERT_TRUE(window->checkPrinterList());
    window->scanning = true;
    testkit::waitFor([&] {
        QApplication::processEvents();
        return !window->discovering;
    });
    EXPECT_EQ(listingsInLog(), 2);
    window->scanning = false;
    EXPECT_TRUE(check(*window));
    EXPECT_EQ(listingsInLog(), 3);
}

TEST_F(MainWindowTest, TheTimerThreadListsAtStartAndAfterATouchWithinItsInterval)
{
    writeList("[Main]\nCount=0\n", 1700000000);
    MainWindow window;
    EXPECT_TRUE(testkit::waitFor([&] {
        QApplication::processEvents();
        return listingsInLog() == 1 && window.ui->cbx_scanners->count() == 1;
    }));
    setModificationTime(kListFile, 1700000001);
    EXPECT_TRUE(testkit::waitFor([&] {
        QApplication::processEvents();
        return listingsInLog() == 2;
    }, std::chrono::seconds(8)));
}

TEST_F(MainWindowTest, SelectsTheLastScannerAgainTheLaterOfTwoNames)
{
    setBackend("device = one;VEMO;T580;scanner\ndevice = two;VEMO;T580;scanner\n"
               "device = two;VEMO;T580;scanner\n");
    auto window = makeWindow();
    window->lastScannerName = "two";
    writeList("", 1700000000);
    EXPECT_TRUE(check(*window));
    EXPECT_EQ(window->ui->cbx_scanners->count(), 3);
    EXPECT_EQ(window->ui->cbx_scanners->currentIndex(), 2);
    EXPECT_EQ(window->lastScannerName, "two");
}

TEST_F(MainWindowTest, AVanishedScannerKeepsTheListedPages)
{
    auto window = makeWindow();
    QSignalSpy cancels(window->ui->btn_widget_imageprocess_cancel, &QPushButton::clicked);
    testkit::MessageBoxAnswerer boxes;

    // No pages: the warning, then the window's initial state.
    window->lastScannerName = "gone";
    writeList("", 1700000000);
    EXPECT_TRUE(check(*window));
    ASSERT_EQ(boxes.titledTexts().size(), 1);
    EXPECT_EQ(boxes.titledTexts()[0].toStdString(), "warning|scanner list was changed could not find a scanner "
                                                    "with name：gone,please do it again.");
    EXPECT_TRUE(window->lastScannerName.isEmpty());
    EXPECT_EQ(cancels.count(), 1);

    // Pages listed: the warning, and the pages stay.
    QImage page(40, 60, QImage::Format_RGB888);
    page.fill(Qt::white);
    window->imageprocess.appendImage(&page);
    ASSERT_EQ(window->imageprocess.getImageCount(), 1);
    window->lastScannerName = "gone";
    setModificationTime(kListFile, 1700000001);
    EXPECT_TRUE(check(*window));
    EXPECT_EQ(boxes.titledTexts().size(), 2);
    EXPECT_EQ(cancels.count(), 1);
    EXPECT_EQ(window->imageprocess.getImageCount(), 1);
}

// Without pages the message ends the program (see the program test); with
// pages listed the window stays so that they can be saved.
TEST_F(MainWindowTest, NoScannerShowsOneMessageAndKeepsListedPages)
{
    setBackend("devices = none\n");
    auto window = makeWindow();
    QImage page(40, 60, QImage::Format_RGB888);
    page.fill(Qt::white);
    window->imageprocess.appendImage(&page);
    testkit::MessageBoxAnswerer boxes;
    writeList("", 1700000000);

    QEventLoop loop;
    QTimer::singleShot(0, window.get(), [&] { window->checkPrinterList(); });
    // Ends the loop with 7 ("still running") once the listing is over.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window->discovering && !boxes.titledTexts().isEmpty())
            loop.exit(7);
    });
    poll.start(10);

    EXPECT_EQ(loop.exec(), 7);
    EXPECT_EQ(boxes.titledTexts(), QStringList{"no avilable scanner|please try again later"});
    EXPECT_TRUE(window->noScannerShown);
    EXPECT_EQ(window->imageprocess.getImageCount(), 1);
}

TEST_F(MainWindowTest, CloseIsRefusedDuringTheContinueQuestionAndDuringAScan)
{
    setBackend("block_delay_ms = 40\nblock_size = 4096\n");
    auto window = makeWindow();
    writeList("", 1700000000);
    ASSERT_TRUE(check(*window));

    // The continue question with pages listed blocks the close.
    QImage page(40, 60, QImage::Format_RGB888);
    page.fill(Qt::white);
    window->imageprocess.appendImage(&page);
    window->genKeepScaningDialog();
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->closing);
    window->initCoverWidget();

    // A close during a scan cancels it and waits for the scan's end.
    tagSettingInfo info;
    info.xEnd = 216;
    info.yEnd = 297;
    info.resolution = 75;
    ASSERT_EQ(window->pScanSDK->StartScan(info, kRoot + "/scan/tmp/closing"), SANE_STATUS_GOOD);
    window->scanning = true;
    window->pScanSDK->start();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->closing);
    EXPECT_NE(testkit::readFile(callLog).find("cancel handle="), std::string::npos);

    // Tear-down while the scan thread may still run: it is waited for.
    window.reset();
    EXPECT_EQ(MainWindow::_instancePtr, nullptr);
}

TEST_F(MainWindowTest, TearDownSavesTheProfileAndEmptiesTheTemporaryFolder)
{
    const std::string tmp = kRoot + "/scan/tmp";
    const std::string outside = dir.file("keep.jpg");
    ASSERT_TRUE(testkit::writeFile(outside, "x"));
    std::filesystem::create_directories(tmp + "/ocr");
    ASSERT_TRUE(testkit::writeFile(tmp + "/page_1.jpg", "x"));
    ASSERT_TRUE(testkit::writeFile(tmp + "/ocr/run.txt", "x"));
    std::filesystem::create_symlink(outside, tmp + "/link.jpg");
    {
        auto window = makeWindow();
        writeList("", 1700000000);
        ASSERT_TRUE(check(*window));
    }
    EXPECT_FALSE(testkit::fileExists(tmp + "/page_1.jpg"));
    EXPECT_FALSE(testkit::fileExists(tmp + "/ocr/run.txt"));
    EXPECT_EQ(modeOf(tmp + "/link.jpg"), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(tmp + "/ocr"));
    EXPECT_EQ(testkit::readFile(outside), "x");
    EXPECT_NE(testkit::readFile(kRoot + "/scan/scanwright.conf").find("vemo-t580:usb:0001"), std::string::npos);
    EXPECT_EQ(modeOf(kRoot + "/scan/scanwright.conf"), S_IFREG | 0777);
    EXPECT_EQ(MainWindow::_instancePtr, nullptr);
}

TEST(StartUp, ChineseLocalesLoadBothCatalogues)
{
    uiresources::init();
    const struct {
        const char* locale;
        int loaded;
    } cases[] = {{"zh_CN", 2}, {"zh_TW", 2}, {"zh_HK", 2}, {"en_HK", 2}, {"de_DE", 0}, {"en_US", 0}};
    for (const auto& c : cases) {
        QTranslator ui;
        QTranslator qt;
        EXPECT_EQ(loadTranslations(QLocale(c.locale), ui, qt), c.loaded) << c.locale;
        EXPECT_EQ(ui.isEmpty(), c.loaded == 0) << c.locale;
        EXPECT_EQ(qt.isEmpty(), c.loaded == 0) << c.locale;
    }
}

} // namespace
