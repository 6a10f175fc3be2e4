// The window's frame: construction, the cover panel, the return to the
// initial state, the close request and the tear-down.
#include "mainwindow/mainwindow.h"

#include "InstallLayout.h"
#include "startup/AppStartup.h"
#include "startup/SharedFiles.h"
#include "ui_mainwindow.h"
#include "widgets/BgWidget.h"
#include "widgets/PaintingWidget.h"
#include "widgets/VemoCombBoxItem.h"
#include "widgets/VemoCombobox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

// The class's paths are the installation layout's paths; the destructor removes what lies below
// kTempDir.
const char* const MainWindow::kProfilePath = layout::kScanProfilePath;
const char* const MainWindow::kPrinterListPath = layout::kPrinterListPath;
const char* const MainWindow::kLogPath = layout::kScanLogPath;
const char* const MainWindow::kTempDir = layout::kScanTempDir;

// Points to the live window; the destructor clears it only when it still points to that window.
MainWindow* MainWindow::_instancePtr = nullptr;

namespace {

// Copies the texts unchanged: formats, resolutions, units and qualities stay untranslated, unlike
// the entries built by translatedEntry.
std::vector<std::string> localTexts(std::initializer_list<const char*> texts)
{
    std::vector<std::string> out;
    for (const char* text : texts)
        out.push_back(text);
    return out;
}

// An entry of an option list translated in the general context.
std::string translatedEntry(const char* text)
{
    // Translated in the "QObject" context, then converted to the local 8-bit encoding.
    return MainWindow::toLocalstdString(QCoreApplication::translate("QObject", text));
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , defaultFileRule("vemo_%datetime%")
    , saveSuccessText(tr("save success"))
    , saveFailText(tr("save faile"))
    , saveTypes(localTexts({"JPG", "PNG", "BMP", "TIF", "PDF", "OFD"}))
    , flatbedResolutions(
          localTexts({"75 dpi", "100 dpi", "150 dpi", "200 dpi", "300 dpi", "600 dpi", "1200 dpi"}))
    , feederResolutions(localTexts({"75 dpi", "100 dpi", "150 dpi", "200 dpi", "300 dpi", "600 dpi"}))
    , colorFormats{translatedEntry("Color"), translatedEntry("Gray"), translatedEntry("Mono")}
    , scanSources{translatedEntry("Flatbed"), translatedEntry("ADF"), translatedEntry("Auto")}
    , policyRows{translatedEntry("Picture"), translatedEntry("Document"),
                 translatedEntry("add policy"), translatedEntry("Last configuration (default)")}
    , paperTypes{"A4", "B5", translatedEntry("Custom")}
    , paperUnits(localTexts({"mm", "cm", "inch"}))
    , qualities(localTexts({"100%", "90%", "80%", "70%", "60%", "50%"}))
    , errorTitle(tr("ERROR"))
{
    // Set before any setup step, so code run during construction can already reach the window
    // through it. Discovery starts only after the widgets and connections exist.
    _instancePtr = this;
    ui = new Ui_MainWindow;
    ui->setupUi(this);
    initVemosdk();
    initUI();
    startDiscovery();
    // Each shared file is made world-writable, together with the single-instance lock's
    // descriptor.
    for (const std::string& path : sharedfiles::sharedFilePaths())
        chmodFileTo777(QString::fromStdString(path));
}

MainWindow::~MainWindow()
{
    // The timer's time-outs use the members below: stop it first.
    stopDiscovery();

    qDebug() << "~MainWindow()";
    profile.save(kProfilePath);
    chmodFileTo777(kProfilePath);

    delete ui;
    ui = nullptr;

    // Cancelling first lets the wait below end without the scan having to run to its end; only
    // once the thread has ended is the device closed and the SDK deleted.
    if (scanning)
        pScanSDK->CancelScan();
    // The scan thread reads through the device: let it end first.
    pScanSDK->wait();
    pScanSDK->CloseDev();
    delete pScanSDK;
    pScanSDK = nullptr;

    // A recognition still running reads the pages: let it end first.
    if (ocrThread) {
        ocrThread->wait();
        delete ocrThread;
        ocrThread = nullptr;
    }
    // The page list is emptied before the leftover page files and the files in the temp folder are
    // removed.
    imageprocess.clearList();
    // Only files that are still present are removed; ones already gone are skipped.
    for (const QString& file : leftoverPageFiles) {
        if (QFile::exists(file))
            QFile::remove(file);
    }
    DelDir(kTempDir);
    qDebug() << "tmpFile deleted";
    chmodFileTo777(kLogPath);
    if (_instancePtr == this)
        _instancePtr = nullptr;
}

void MainWindow::initVemosdk()
{
    // The window owns the SDK object, and the destructor deletes it after waiting for its thread.
    pScanSDK = new VemoScanSDK;
    pScanSDK->InitContext();
}

void MainWindow::initUI()
{
    profile.load(kProfilePath);

    ui->wgt_advancedSettings->hide();
    ui->widget_imageProcess->hide();
    ui->changeBgColor_label->hide();
    ui->gpx_bgFade->hide();
    ui->Quality_widget->hide();
    ui->jiupianCheckBox->hide();
    ui->jiupian_label->hide();

    // policyCombo takes the place and geometry of the designer's cbx_configure, which stays
    // hidden.
    bgWidget = new BgWidget(ui->widget_mainFrame);
    policyCombo = new VemoCombobox(ui->config_widget);
    policyCombo->setObjectName("policyCombo");
    policyCombo->setGeometry(ui->cbx_configure->geometry());
    ui->cbx_configure->hide();
    bgWidget->setGeometry(220, 20, 271, 390);

    ui->lbl_vemoLogo->setPixmap(QPixmap(":/new/resource/logo.png"));

    ui->spx_paperWidth->setRange(0, 216);
    ui->spx_paperHeight->setRange(0, 356);
    // The background-fade spin box and slider share the range 1 to 50 and both start at 3.
    ui->spx_bgFade->setRange(1, 50);
    ui->sdr_bgFade->setRange(1, 50);
    ui->spx_bgFade->setValue(3);
    ui->sdr_bgFade->setValue(3);

    ui->cover_widget->hide();
    ui->previewArea->setMouseTracking(true);

    // Cancel starts disabled and grey while the pane's painting widget is hidden.
    if (bgWidget->paintingWidget->isHidden()) {
        ui->pb_mainCancel->setEnabled(false);
        ui->pb_mainCancel->setStyleSheet("#pb_mainCancel{color:gray;}");
    }
    initSignalAndSlot();
    initAdvancePage();
}

void MainWindow::initSignalAndSlot()
{
    // The slots of the result and save operations are connected where those
    // operations are added.
    connect(policyCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::on_combo_policy_indexChanged);
    connect(policyCombo, &VemoCombobox::removeThisItem, this, &MainWindow::removePolicy);
    // The error handler still sees the preview before the pane drops it.
    connect(this, &MainWindow::callbackWasErr, this, &MainWindow::dealwithErr);
    connect(this, &MainWindow::callbackWasErr, bgWidget, &BgWidget::initUIdata);
    initScanSignals();
    initResultSignals();
    connect(this, &MainWindow::noScanneravilable, this, &MainWindow::noAvilableScanner);
    connect(this, &MainWindow::sigShowDealingDialog, this, &MainWindow::showDealingDialog);
    connect(this, &MainWindow::sigHideDealingDialog, this, &MainWindow::hideDealingDialog);
}

// Returns the window to its state before any scan: panels hidden, Cancel disabled, page list
// emptied, image controls at their defaults and the cover cleared.
void MainWindow::initUIData()
{
    ui->widget_mainFrame->show();
    // -1 means no item is selected.
    selectedIndex = -1;
    ui->cover_widget->hide();
    ui->wgt_advancedSettings->hide();
    ui->widget_imageProcess->hide();

    ui->pb_mainCancel->setEnabled(false);
    ui->pb_mainCancel->setStyleSheet("#pb_mainCancel{color:gray;}");

    imageprocess.clearList();
    bgWidget->initUIdata(0);

    ui->lightnessSlider->setValue(0);
    ui->constractSlider->setValue(0);
    ui->jiupianCheckBox->setChecked(false);
    ui->jiupianSlider->setValue(0);
    ui->sldr_gamma->setValue(1);
    ui->ckb_ElimBorder->setChecked(false);
    ui->changeBgColorCheck->setChecked(false);

    setCursor(Qt::ArrowCursor);

    previewing = false;
    addingPolicy = false;
    usePreviewArea = false;
    policyCombo->setEditable(false);
    policyCombo->setCurrentIndex(3);

    imageprocess.initConfig();

    ui->cbx_scanners->setEnabled(true);
    initCoverWidget();

    ui->pb_ocr->show();
    ui->pb_ocr->setEnabled(true);
    ui->pb_changeBGAll->show();
    ui->pb_ElimBorder->show();
    ui->changeBgColor_label->show();
    ui->changeBgColorCheck->show();
}

// Every cover dialog starts here. Hiding the buttons and dropping all connections between them and
// the window lets each gen...Dialog call connect its buttons afresh, so a click never runs a slot
// from an earlier dialog.
void MainWindow::initCoverWidget()
{
    ui->cover_widget->hide();
    QPushButton* const buttons[] = {ui->pb_coverLeft, ui->pb_coverRight_1, ui->pb_coverRight_2,
                                    ui->pb_coverBlock};
    for (QPushButton* button : buttons) {
        button->hide();
        disconnect(button, nullptr, this, nullptr);
        disconnect(this, nullptr, button, nullptr);
    }
    ui->pgb_scanProgress->hide();
    ui->cover_text_top->clear();
    ui->cover_text_center->clear();
    ui->cover_text_bottom->clear();
}

void MainWindow::genScaningDialog()
{
    initCoverWidget();
    ui->pb_coverRight_2->setText(tr("cancel"));
    ui->pb_coverRight_2->show();
    ui->cover_text_center->setText(tr("scanning..."));
    // Example: with pageNumber 2 the untranslated format is "page 2:%p%", which the bar shows as
    // "page 2:40%" at 40 percent.
    ui->pgb_scanProgress->setFormat(tr("page ") + QString::number(pageNumber) + tr(":") + "%p%");
    ui->pgb_scanProgress->show();
    connect(ui->pb_coverRight_2, &QPushButton::clicked, this, &MainWindow::cancelScan);
    // initCoverWidget drops only the buttons' connections, not this one to cover_widget, so
    // UniqueConnection stops repeated dialogs from adding it again.
    connect(this, &MainWindow::closeDialog, ui->cover_widget, &QWidget::hide, Qt::UniqueConnection);
}

void MainWindow::genWaitingDialog()
{
    initCoverWidget();
    // The waiting and dealing covers only set their text; the cover stays hidden here.
    ui->cover_text_center->setText(tr("Find Dev......"));
}

void MainWindow::genDealingDialog()
{
    initCoverWidget();
    ui->cover_text_center->setText(tr("dealing..."));
}

void MainWindow::genKeepScaningDialog()
{
    initCoverWidget();
    // continueAsked makes closeEvent refuse to close while this question is shown and pages are
    // listed.
    continueAsked = true;
    ui->cover_text_center->setText(tr("Scan finished,is continue scan?"));
    ui->cover_text_bottom->setText(tr("Has been scaned ") + QString::number(imageprocess.getImageCount())
                                   + tr(" pages"));
    ui->pb_coverLeft->setText(tr("continue scan"));
    ui->pb_coverLeft->setMinimumWidth(86);
    ui->pb_coverRight_1->setText(tr("save"));
    ui->pb_coverRight_2->setText(tr("finish"));
    ui->pb_coverLeft->show();
    ui->pb_coverRight_1->show();
    ui->pb_coverRight_2->show();
    ui->cover_widget->show();
    connect(ui->pb_coverRight_2, &QPushButton::clicked, ui->cover_widget, &QWidget::hide);
    connect(ui->pb_coverRight_2, &QPushButton::clicked, this, &MainWindow::showScanResultSlot);
    // The result page comes first, so that a save that cannot be done
    // leaves the pages where the user can reach them.
    connect(ui->pb_coverRight_1, &QPushButton::clicked, this, [this] {
        ui->cover_widget->hide();
        showScanResultSlot();
        on_btn_widget_imageprocess_save_clicked();
    });
    // Continue starts the next scan through the overload of scan that takes no arguments.
    connect(ui->pb_coverLeft, &QPushButton::clicked, this, qOverload<>(&MainWindow::scan));
    connect(this, &MainWindow::closeDialog, ui->cover_widget, &QWidget::hide, Qt::UniqueConnection);
}

void MainWindow::showDealingDialog()
{
    qDebug() << "showDealingDialog()";
    // The dealing state shows only as a wait cursor; hideDealingDialog restores the arrow and
    // hides the cover.
    setCursor(Qt::WaitCursor);
}

void MainWindow::hideDealingDialog()
{
    qDebug() << "hideDealingDialog()";
    setCursor(Qt::ArrowCursor);
    ui->cover_widget->hide();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The recognition reads the page list: no close while it runs.
    if (ocrThread) {
        event->ignore();
        return;
    }
    // The checks run in order: a running recognition, then the open continue question with pages,
    // then a running scan. An event that is not ignored closes the window.
    const bool pagesListed = imageprocess.getImageCount() > 0;
    if (!ui->cover_widget->isHidden() && continueAsked && pagesListed) {
        event->ignore();
        return;
    }
    if (pScanSDK->isRunning()) {
        event->ignore();
        // The close is refused for now; closing records the request and the scan is cancelled, and
        // the save question below is still asked.
        closing = true;
        pScanSDK->CancelScan();
    }
    // Asked only when pages exist and the result pane is visible; neither answer ignores the
    // event.
    if (pagesListed && !ui->widget_imageProcess->isHidden()) {
        const auto answer = QMessageBox::question(this, tr(" "), tr("save before quit?"),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer == QMessageBox::Yes)
            on_btn_widget_imageprocess_saveAs_clicked();
    }
}

void MainWindow::chmodFileTo777(QString path)
{
    // QFile::encodeName turns the path into the file system's encoding before it is passed on with
    // the instance lock's descriptor.
    sharedfiles::makeWorldWritable(QFile::encodeName(path).toStdString(), instanceLockDescriptor());
}

bool MainWindow::DelDir(const QString& path)
{
    return sharedfiles::removeFilesBelow(QFile::encodeName(path).toStdString());
}

std::string MainWindow::toLocalstdString(QString text)
{
    return text.toLocal8Bit().toStdString();
}

QString MainWindow::toLocalQString(std::string text)
{
    // The explicit size converts every byte of the string, not just the bytes up to a zero byte.
    return QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
}

MainWindow::Data MainWindow::genData(QString file, QString time, QString result)
{
    Data data;
    // building is true only while the fields are being filled and is false in the returned value.
    data.building = true;
    // The user is taken as the last component of the home folder's path.
    data.user = QDir(QDir::homePath()).dirName();
    data.host = QHostInfo::localHostName();
    data.file = file;
    data.time = time;
    data.result = result;
    data.building = false;
    return data;
}

bool MainWindow::hasUnsavedPages()
{
    // Any listed page counts as unsaved; nothing here tracks whether it was saved.
    return imageprocess.getImageCount() > 0;
}
