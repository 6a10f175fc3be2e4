// Scan control: from the Scan button to the pages in the page list, preview
// scans, progress on the cover panel, cancel and the error messages.
#include "mainwindow/mainwindow.h"

#include "mainwindow/papersize.h"
#include "mainwindow/presetrules.h"
#include "mainwindow/scansettings.h"
#include "ui_mainwindow.h"
#include "widgets/BgWidget.h"
#include "widgets/PaintingWidget.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMessageBox>

namespace {

// Local time to the second, two-digit year first, fields joined by hyphens; it fills the time
// column of the lastOperation records made in this file.
QString timeStamp()
{
    return QDateTime::currentDateTime().toString("yy-MM-dd-HH-mm-ss");
}

} // namespace

// Each call adds every connection again, so this must run once; a finished page reaches loadPic in
// two hops, sigPageCompleteBack and then loadPicSignal.
void MainWindow::initScanSignals()
{
    connect(this, &MainWindow::scanFinished, this, &MainWindow::scanFinishedslot);
    connect(bgWidget, &BgWidget::scanPreview, this, &MainWindow::scanPreview);
    connect(this, &MainWindow::loadPicSignal, this, &MainWindow::loadPic);
    connect(pScanSDK, &VemoScanSDK::sigErrCallBack, this, &MainWindow::onErrCallback);
    connect(pScanSDK, &VemoScanSDK::sigPageCompleteBack, this, &MainWindow::onScanPageCompleteCallback);
    connect(pScanSDK, &VemoScanSDK::sigPageProgressBack, this, &MainWindow::onScanPageProgressCallback);
    connect(pScanSDK, &VemoScanSDK::sigJobCompleteBack, this, &MainWindow::onScanJobCompleteCallback);
    // A job whose parameters could not be read ends with its error alone:
    // without this the window would count it as running for good.
    connect(pScanSDK, &QThread::finished, this, [this] {
        if (scanning) {
            pScanSDK->CancelScan();
            scanning = false;
        }
    });
}

void MainWindow::on_pb_scan_clicked()
{
    if (!bgWidget->paintingWidget->isHidden())
        setParperSize();
    // While a preset is being added, the Scan button hands over to addPolicy and returns before
    // any scan state is touched.
    if (addingPolicy) {
        addPolicy();
        return;
    }
    qDebug() << "addingPolicy is false do scan";
    lastOperation = genData("", timeStamp(), tr("scanned,has not saved"));

    pageNumber = 1;
    // The scanner list stays locked for the scan; dealwithErr unlocks it again only when the main
    // frame is showing.
    ui->cbx_scanners->setEnabled(false);
    addingPolicy = false;
    if (ui->cbx_scanners->count() == 0)
        return;

    const vemo::scanner_ptr scanner = currentScannerEntry();
    if (!scanner)
        return;
    // The preset built from the current controls, under the empty name, becomes the scanner's last
    // settings before genSettingInfo reads a preset through getLastPolicy.
    auto last = std::make_shared<vemo::policy>();
    toPolicy(last, "");
    scanner->last = last;

    const bool adjustable = last->color != vemo::color_mono;
    QWidget* const pageTools[] = {ui->lightnessSlider, ui->lightnessSpinBox, ui->constractSlider,
                                  ui->constractSpinBox, ui->pb_changeBGAll, ui->changeBgColorCheck};
    for (QWidget* tool : pageTools)
        tool->setEnabled(adjustable);

    // Emptying the page list first keeps an earlier scan's pages out of this one.
    imageprocess.clearList();
    genSettingInfo();
    scan();
}

void MainWindow::genSettingInfo()
{
    const vemo::policy_ptr preset = getLastPolicy();
    // Without a preset, info keeps its previous contents, and both callers still go on to scan
    // with it.
    if (!preset)
        return;
    on_cbx_resolution_currentIndexChanged(ui->cbx_resolution->currentIndex());
    qDebug() << "image_format:" << preset->image;

    if (!previewing) {
        imageprocess.setColorFormat(static_cast<vemo::vemo_color_format>(preset->color));
        imageprocess.setImageFormat(static_cast<vemo::vemo_image_format>(preset->image));
        const int type = ui->cbx_saveType->currentIndex();
        // The save-type index is compared with the image-format values, so the combo's order must
        // match them; the flag later chooses between the keep-scanning dialog and the result page.
        multiPageFormat = type == vemo::image_tif || type == vemo::image_pdf || type == vemo::image_ofd;
        imageprocess.setDPI(static_cast<unsigned int>(preset->dpi));
        const int quality = presetrules::qualityValue(ui->cbx_quality->currentText());
        qDebug() << "cbx_quality" << quality;
        imageprocess.setQuality(quality);
        qDebug() << "quality:" << imageprocess.getQuality();
        imageprocess.setMultiColorOutGray(ui->ckb_grayOut->isChecked());
        imageprocess.setMultiColorOutMono(ui->ckb_monoOut->isChecked());
        imageprocess.setMultiColorOutColor(ui->ckb_colorOut->isChecked());
        qDebug() << "setMedianBlur:" << ui->spx_bgFade->value();
        const bool despeckle = ui->ckb_useMedianBlur->isChecked();
        imageprocess.setMedianBlur(despeckle, ui->spx_bgFade->value());
        qDebug() << (despeckle ? "true" : "false");
        imageprocess.setDetectOrientation(ui->ckb_useAutoRote->isChecked());
    }

    // The crop area counts only while the preview that it was drawn on is shown.
    const bool useCrop = usePreviewArea && !bgWidget->paintingWidget->isHidden();
    const QRect crop = bgWidget->paintingWidget->rect;
    info = scansettings::buildSettingInfo(
        *preset, ui->cbx_as_paperType->currentIndex(), useCrop ? &crop : nullptr,
        scansettings::usableScale(xScale, scansettings::kPreviewXScale),
        scansettings::usableScale(yScale, scansettings::kFlatbedYScale));

    qDebug() << "genSettingInfo() complete";
    qDebug() << "info.xStart=" << info.xStart;
    qDebug() << "info.yStart=" << info.yStart;
    qDebug() << "info.xEnd=" << info.xEnd;
    qDebug() << "info.yEnd=" << info.yEnd;
    qDebug() << "info.resolution=" << info.resolution;
    qDebug() << "info.feederEnabled=" << int(info.feederEnabled) << ui->cbx_scanSource->currentText();
    qDebug() << "pageCount=" << (info.feederEnabled == 0 ? 1 : 0);
    qDebug() << "=================================";

    lastScannerName = ui->cbx_scanners->currentText();

    ui->pb_ocr->hide();
    ui->pb_changeBGAll->hide();
    ui->pb_ElimBorder->hide();
    ui->changeBgColor_label->hide();
    ui->changeBgColorCheck->hide();
}

// Overload for signals that carry an int; the value is ignored.
void MainWindow::scan(int)
{
    scan();
}

void MainWindow::scan()
{
    // The dialog and cover go up before the busy check, so they are already showing when a refused
    // start is reported through callbackWasErr.
    genScaningDialog();
    ui->cover_widget->show();
    if (pScanSDK->isRunning() || discovering) {
        qDebug() << "pScanSDK->isRunning()=========================pScanSDK->isRunning()";
        emit callbackWasErr(SANE_STATUS_DEVICE_BUSY);
        return;
    }
    // scanning is set before StartScan and cleared on each failure path; the thread-finished
    // handler in initScanSignals reads it and scanFinishedslot clears it.
    scanning = true;
    const SANE_Status status = pScanSDK->StartScan(info, scansettings::kPagePrefix);
    if (status != SANE_STATUS_GOOD) {
        qDebug() << "ERROR=========================ERROR";
        pScanSDK->CancelScan();
        scanning = false;
        emit callbackWasErr(status);
        return;
    }
    qDebug() << "waiting... scan";
    // Only a successful StartScan starts the thread; pages, progress and the job's end then come
    // back through the SDK signals.
    pScanSDK->start(QThread::InheritPriority);
}

void MainWindow::scanPreview()
{
    if (ui->cbx_scanSource->currentIndex() != 0) {
        QMessageBox::warning(this, errorTitle, tr("Supports Scanpreview only in Flatbed mode"),
                             QMessageBox::Ok);
        return;
    }
    qDebug() << "scanPreview";
    if (ui->cbx_scanners->currentIndex() < 0)
        return;

    const vemo::vemo_paper_unit unit = static_cast<vemo::vemo_paper_unit>(profile.config.paper_unit);
    // Each field's shown text is converted from the profile's unit to millimetres and cut to whole
    // mm: 8.27 inch gives "8.27", then 8.27 x 25.4 = 210.058, written "210", read as 210.
    const auto toMm = [unit](const QDoubleSpinBox* box) {
        const std::string shown = papersize::formatFixed(box->value(), box->decimals());
        return papersize::truncateToInt(
            papersize::readNumber(unit_convert(shown.c_str(), unit, vemo::unit_mm)));
    };
    const int width = toMm(ui->spx_paperWidth);
    const int height = toMm(ui->spx_paperHeight);
    qDebug() << "i Changed:" << width;
    qDebug() << "i Changed:" << height;
    def_vemo_papers[paper_custom][0] = width;
    def_vemo_papers[paper_custom][1] = height;

    placeCropRectangle(width, height);
    bgWidget->paintingWidget->show();

    pageNumber = 1;
    genSettingInfo();
    scansettings::makePreview(info);
    // previewing is set only after genSettingInfo and makePreview; scanFinishedslot clears it once
    // a job yields pages.
    previewing = true;
    scan();
}

void MainWindow::cancelScan()
{
    pScanSDK->CancelScan();
    // A cancelled preview also resets the window through initUIData; for a normal scan only the
    // device is cancelled here.
    if (previewing)
        initUIData();
}

void MainWindow::on_pb_mainCancel_clicked()
{
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("tip"), tr("confirm_operation"), QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        initUIData();
}

void MainWindow::on_btn_widget_imageProcess_scan_clicked()
{
    // Scanning again from the result page reuses the last info and does not clear the page list,
    // so new pages join those already held.
    selectedIndex = -1;
    scan();
}

void MainWindow::onScanPageProgressCallback(int progress)
{
    ui->pgb_scanProgress->setValue(progress);
}

void MainWindow::onScanPageCompleteCallback(QString fileName, int width, int height)
{
    qDebug() << "into ScanCompleteCallback";
    emit loadPicSignal(fileName, width, height);
}

void MainWindow::onErrCallback(int errCode)
{
    qDebug() << "into errCallback";
    emit callbackWasErr(errCode);
    qDebug() << "ErrCallback num:" << errCode;
}

void MainWindow::onScanJobCompleteCallback()
{
    pScanSDK->CancelScan();
    emit scanFinished();
}

void MainWindow::loadPic(QString fileName, int width, int height)
{
    qDebug() << "into loadPic";
    imageprocess.appendRGBDataImage(QFile::encodeName(fileName).toStdString(), width, height);

    const vemo::policy_ptr preset = getLastPolicy();
    // For a preset with a nonzero category each page moves the counter on and restarts the bar, so
    // after the first page it reads "page 2:" followed by the percent.
    if (preset && preset->category != 0) {
        ++pageNumber;
        ui->pgb_scanProgress->setFormat(tr("page ") + QString::number(pageNumber) + tr(":") + "%p%");
        ui->pgb_scanProgress->setValue(0);
    }

    if (QFile::exists(fileName)) {
        // The page file is renamed to the prefix plus its size, e.g. 2480 x 3508 gives a name
        // ending "_2480_3508.rgb"; QFile::rename refuses an existing target, so a second page of
        // the same size keeps its own name, and either name is listed in leftoverPageFiles.
        const QString kept = QString(scansettings::kPagePrefix) + "_" + QString::number(width) + "_" +
                             QString::number(height) + ".rgb";
        leftoverPageFiles << (QFile::rename(fileName, kept) ? kept : fileName);
    }
}

void MainWindow::scanFinishedslot()
{
    // The job's end is the scan thread's last act: let it finish, so that the
    // next start and a close see it stopped.
    pScanSDK->wait();
    scanning = false;
    // When the window is closing, the device is closed and the device list read again before
    // close(); the handling below still runs afterwards.
    if (closing) {
        pScanSDK->CloseDev();
        vDevices.clear();
        pScanSDK->GetAllDevice(vDevices);
        close();
    }
    qDebug() << "into scanFinished slot";
    emit closeDialog();

    // A job with no pages only closes the dialog.
    if (imageprocess.getImageCount() == 0)
        return;
    if (previewing) {
        PaintingWidget* pane = bgWidget->paintingWidget;
        // The preview is fetched at the pane's size; a null image leaves the background as it was.
        if (QImage* image = imageprocess.getShowImage(pane->width(), pane->height(), vemo::color_color)) {
            bgWidget->setBgImg(*image);
            imageprocess.endImage(image);
        }
        previewing = false;
        usePreviewArea = true;
        ui->pb_mainCancel->setEnabled(true);
        ui->pb_mainCancel->setStyleSheet("#pb_mainCancel{color:rgb(80,80,80);}");
    } else if (multiPageFormat) {
        genKeepScaningDialog();
    } else {
        showScanResultSlot();
    }
}

void MainWindow::dealwithErr(int errCode)
{
    emit closeDialog();
    qDebug() << "errCode" << errCode;
    if (previewing)
        initUIData();

    const QString text = scansettings::errorText(errCode);
    // Code -1 shows no message box, but its text is still recorded in lastOperation.
    if (errCode != -1)
        QMessageBox::warning(this, errorTitle, text, QMessageBox::Ok);
    lastOperation = genData("", timeStamp(), text);

    // The preview pane drops its picture and crop rectangle on every error:
    // later scans take the paper size again.
    usePreviewArea = false;
    ui->pb_mainCancel->setEnabled(false);
    ui->pb_mainCancel->setStyleSheet("#pb_mainCancel{color:gray;}");
    // From the result page the scanner list stays locked.
    if (!ui->widget_mainFrame->isHidden())
        ui->cbx_scanners->setEnabled(true);
}
