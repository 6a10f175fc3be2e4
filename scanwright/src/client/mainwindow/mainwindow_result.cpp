// The result page: the strip of page thumbnails, the selection, the page
// tools, the detail viewer and the way back to the initial state.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"
#include "widgets/AddFunctionDialog.h"
#include "widgets/BgWidget.h"
#include "widgets/ImgDetailWidget.h"
#include "widgets/PaintingWidget.h"
#include "widgets/PreviewWidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>

namespace {

constexpr int kThumbnailWidth = 158;
constexpr int kThumbnailHeight = 224;
constexpr int kViewerThumbnailWidth = 79;
constexpr int kViewerThumbnailHeight = 112;
constexpr unsigned int kWhite = 0xFFFFFFFF;
constexpr int kHighestResolutionRow = 6;

// The guard of the page tools: false without a selection, and once (lowering
// the flag) while the selected page's values are being loaded into the tools.
bool pageToolMayAct(int selectedIndex, bool& loadingPageTools)
{
    if (selectedIndex == -1)
        return false;
    if (loadingPageTools) {
        loadingPageTools = false;
        return false;
    }
    return true;
}

} // namespace

void MainWindow::initResultSignals()
{
    connect(this, &MainWindow::genOCRFinished, this, &MainWindow::saveOcr, Qt::QueuedConnection);
}

void MainWindow::showScanResultSlot()
{
    multiPageFormat = false;
    ui->widget_mainFrame->hide();
    ui->widget_imageProcess->show();
    pageNumber = 1;

    QWidget* strip = ui->scrollAreaWidgetContents;
    delete strip->layout();
    qDeleteAll(strip->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = new QGridLayout(strip);
    layout->setAlignment(Qt::AlignTop);
    layout->setContentsMargins(0, 5, 0, 0);

    const int count = imageprocess.getImageCount();
    for (int i = 0; i < count; ++i) {
        QImage* thumbnail = getShowImage(i);
        auto* frame = new PreviewWidget(strip);
        connect(frame, &PreviewWidget::iGotClicked, this, &MainWindow::manageScrollstuff);
        connect(frame, &PreviewWidget::iGotDClicked, this, &MainWindow::showImgDetailWidget);
        connect(this, &MainWindow::previewWidgetChanged, frame, &PreviewWidget::someoneGotClicked);
        connect(this, &MainWindow::previewImageChanged, frame, &PreviewWidget::setImage);
        frame->addPicLabel(thumbnail ? *thumbnail : QImage(), i);
        layout->addWidget(frame, i, 0);
        imageprocess.endImage(thumbnail);
        if (i == selectedIndex || (selectedIndex == -1 && i == count - 1))
            manageScrollstuff(frame);
    }
}

void MainWindow::manageScrollstuff(PreviewWidget* thumbnail)
{
    const int index = thumbnail->index;
    if (index != selectedIndex) {
        selectedIndex = index;
        imageprocess.setSelectedIndex(index);
        loadingPageTools = true;
    }
    ui->jiupianCheckBox->setChecked(imageprocess.getDeskew(index));
    ui->jiupianSlider->setValue(imageprocess.getFineAngle(index));
    ui->constractSlider->setValue(imageprocess.getContract(index));
    ui->lightnessSlider->setValue(imageprocess.getBrightness(index));
    ui->sldr_gamma->setValue(imageprocess.getGamma(index));
    ui->ckb_ElimBorder->setChecked(imageprocess.getElimBorder(index));
    ui->changeBgColorCheck->setChecked(imageprocess.getResetBGColor(index));

    emit previewWidgetChanged(thumbnail);

    const int count = imageprocess.getImageCount();
    if (count > 0) {
        const double height = ui->scrollAreaWidgetContents->height();
        ui->previewArea->verticalScrollBar()->setValue(int(height * (double(index) / count)));
    }
    loadingPageTools = false;
}

QImage* MainWindow::getShowImage(int index)
{
    if (index < 0 || index >= imageprocess.getImageCount())
        return nullptr;
    return imageprocess.getShowImage(index, kThumbnailWidth, kThumbnailHeight, vemo::color_color);
}

void MainWindow::refreshSelectedThumbnail()
{
    QImage* image = getShowImage(selectedIndex);
    if (!image)
        return;
    emit previewImageChanged(*image, selectedIndex);
    imageprocess.endImage(image);
}

void MainWindow::on_lightnessSlider_valueChanged(int value)
{
    if (!pageToolMayAct(selectedIndex, loadingPageTools))
        return;
    imageprocess.setBrightness(selectedIndex, value);
    refreshSelectedThumbnail();
}

void MainWindow::on_constractSlider_valueChanged(int value)
{
    if (!pageToolMayAct(selectedIndex, loadingPageTools))
        return;
    imageprocess.setContract(selectedIndex, value);
    refreshSelectedThumbnail();
}

void MainWindow::on_jiupianSlider_valueChanged(int value)
{
    if (!pageToolMayAct(selectedIndex, loadingPageTools))
        return;
    imageprocess.setFineAngle(selectedIndex, value);
    refreshSelectedThumbnail();
}

void MainWindow::on_sldr_gamma_valueChanged(int value)
{
    ui->spx_gamma->setValue(value / 10.0);
}

void MainWindow::on_spx_gamma_valueChanged(double value)
{
    const int tenths = int(value * 10);
    ui->sldr_gamma->setValue(tenths);
    if (!pageToolMayAct(selectedIndex, loadingPageTools))
        return;
    setCursor(Qt::WaitCursor);
    imageprocess.setGamma(selectedIndex, tenths);
    refreshSelectedThumbnail();
    setCursor(Qt::ArrowCursor);
}

void MainWindow::on_turnLeftBtn_clicked()
{
    if (selectedIndex == -1)
        return;
    imageprocess.rote90Left(selectedIndex);
    ui->jiupianSlider->setValue(0);
    refreshSelectedThumbnail();
}

void MainWindow::on_turnRightBtn_clicked()
{
    if (selectedIndex == -1)
        return;
    imageprocess.rote90Right(selectedIndex);
    ui->jiupianSlider->setValue(0);
    refreshSelectedThumbnail();
}

void MainWindow::on_jiupianCheckBox_stateChanged(int state)
{
    if (!pageToolMayAct(selectedIndex, loadingPageTools))
        return;
    setCursor(Qt::WaitCursor);
    imageprocess.setFineAngle(selectedIndex, 0);
    ui->jiupianSlider->setValue(0);
    imageprocess.setDeskew(selectedIndex, state != Qt::Unchecked);
    QImage* image = getShowImage(selectedIndex);
    setCursor(Qt::ArrowCursor);
    if (image) {
        emit previewImageChanged(*image, selectedIndex);
        imageprocess.endImage(image);
    }
}

void MainWindow::on_changeBgColorCheck_stateChanged(int state)
{
    if (!pageToolMayAct(selectedIndex, loadingPageTools))
        return;
    setCursor(Qt::WaitCursor);
    imageprocess.setResetBGColor(selectedIndex, state != Qt::Unchecked, kWhite);
    refreshSelectedThumbnail();
    setCursor(Qt::ArrowCursor);
}

void MainWindow::on_ckb_ElimBorder_stateChanged(int state)
{
    if (!pageToolMayAct(selectedIndex, loadingPageTools))
        return;
    setCursor(Qt::WaitCursor);
    if (state != Qt::Checked) {
        imageprocess.setElimBorder(selectedIndex, false);
        refreshSelectedThumbnail();
    } else if (!imageprocess.getElimBorder(selectedIndex)) {
        imageprocess.setElimBorder(selectedIndex, false);
        AddFunctionDialog dialog(this);
        dialog.setModal(true);
        connect(&dialog, &AddFunctionDialog::addFunctionDialogSaved, this, &MainWindow::setElimBorderRect);
        connect(&dialog, &AddFunctionDialog::closeWithoutSave, this, &MainWindow::setElimBorderCheakstats);
        PaintingWidget* overlay = dialog.bgWidget->paintingWidget;
        QImage* page = imageprocess.getShowImage(selectedIndex, overlay->width(), overlay->height(),
                                                 vemo::color_color);
        if (page) {
            dialog.bgWidget->setBgImg(*page);
            imageprocess.endImage(page);
        }
        dialog.bgWidget->sizeLabel->hide();
        const QSize pageSize = imageprocess.getImageSize(selectedIndex);
        if (pageSize.width() > 0 && pageSize.height() > 0) {
            dialog.widthRate = 268.0 / pageSize.width();
            dialog.heightRate = 371.0 / pageSize.height();
        }
        const QRect crop = imageprocess.getElimBorderRect(selectedIndex);
        if (crop.width() != 0 && crop.height() != 0) {
            const QRect placed = AddFunctionDialog::toOverlayRect(crop, dialog.widthRate, dialog.heightRate);
            overlay->rect.setTopLeft(placed.topLeft());
            overlay->rect.setBottomRight(placed.bottomRight());
            overlay->rect.setCorner();
        }
        dialog.exec();
    }
    setCursor(Qt::ArrowCursor);
}

void MainWindow::setElimBorderRect(QRect rect)
{
    if (selectedIndex == -1)
        return;
    imageprocess.setElimBorderRect(selectedIndex, rect);
    refreshSelectedThumbnail();
}

void MainWindow::setElimBorderCheakstats(int state)
{
    ui->ckb_ElimBorder->setCheckState(state == 0 ? Qt::Unchecked : Qt::CheckState(state));
}

void MainWindow::on_pb_changeBGAll_clicked(bool)
{
    if (imageprocess.getImageCount() < 1)
        return;
    setCursor(Qt::WaitCursor);
    imageprocess.setResetBGColor(!imageprocess.getResetBGColor(), kWhite);
    showScanResultSlot();
    setCursor(Qt::ArrowCursor);
}

void MainWindow::on_pb_ElimBorder_clicked()
{
    if (!pageToolMayAct(selectedIndex, loadingPageTools))
        return;
    if (imageprocess.getImageCount() < 1)
        return;
    setCursor(Qt::WaitCursor);
    imageprocess.setElimBorder(!imageprocess.getElimBorder());
    showScanResultSlot();
    setCursor(Qt::ArrowCursor);
}

void MainWindow::on_upperBtn_clicked()
{
    if (selectedIndex <= 0)
        return;
    imageprocess.moveImage(selectedIndex, selectedIndex - 1);
    --selectedIndex;
    showScanResultSlot();
}

void MainWindow::on_downBtn_clicked()
{
    if (selectedIndex == -1)
        return;
    imageprocess.moveImage(selectedIndex, selectedIndex + 1);
    if (selectedIndex < imageprocess.getImageCount() - 1)
        ++selectedIndex;
    showScanResultSlot();
}

void MainWindow::on_delete_current_page_btn_clicked()
{
    if (selectedIndex == -1) {
        QMessageBox::information(this, tr("tip"), tr("not_item_selected"), QMessageBox::Ok);
        return;
    }
    if (QMessageBox::warning(this, tr("tip"), tr("confirm_operation"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    imageprocess.removeImage(selectedIndex);
    selectedIndex = -1;
    showScanResultSlot();
}

void MainWindow::on_pb_viewDetail_clicked()
{
    if (selectedIndex == -1)
        return;
    showImgDetailWidget(selectedIndex);
}

void MainWindow::showImgDetailWidget(int index)
{
    if (index < 0 || index >= imageprocess.getImageCount())
        return;
    ImgDetailWidget viewer(this);
    connect(this, &MainWindow::hideRoateButton, &viewer, &ImgDetailWidget::setRoatState);
    emit hideRoateButton(ui->cbx_resolution->currentIndex() != kHighestResolutionRow);
    connect(this, &MainWindow::changeBGImage, &viewer, &ImgDetailWidget::changeBGImg);
    connect(&viewer, &ImgDetailWidget::previewWidgetChanged, this, &MainWindow::changeImageView);
    connect(&viewer, &ImgDetailWidget::roat90, this, &MainWindow::roatBigPic);

    const int count = imageprocess.getImageCount();
    for (int i = 0; i < count; ++i) {
        QImage* thumbnail =
            imageprocess.getShowImage(i, kViewerThumbnailWidth, kViewerThumbnailHeight, vemo::color_color);
        auto* frame = new PreviewWidget(&viewer);
        viewer.getListLayout()->addWidget(frame);
        connect(frame, &PreviewWidget::iGotClicked, &viewer, &ImgDetailWidget::manageScrollstuff);
        connect(&viewer, &ImgDetailWidget::previewWidgetChanged, frame, &PreviewWidget::someoneGotClicked);
        connect(this, &MainWindow::bigImageChanged, frame, &PreviewWidget::setImage);
        frame->addPicLabel(thumbnail ? *thumbnail : QImage(), i);
        imageprocess.endImage(thumbnail);
        if (i == index)
            frame->sendSignal();
    }
    QImage* page = imageprocess.getSaveImage(index, vemo::color_color);
    if (page) {
        viewer.setBigImg(*page);
        imageprocess.endImage(page);
    }
    viewer.exec();
}

void MainWindow::changeImageView(PreviewWidget* thumbnail)
{
    QImage* page = imageprocess.getSaveImage(thumbnail->index, vemo::color_color);
    if (!page)
        return;
    emit changeBGImage(*page);
    imageprocess.endImage(page);
}

void MainWindow::roatBigPic(int index)
{
    if (!imageprocess.rote90Left(index))
        return;
    if (QImage* thumbnail = getShowImage(index)) {
        emit previewImageChanged(*thumbnail, index);
        imageprocess.endImage(thumbnail);
    }
    QImage* small = imageprocess.getShowImage(index, kViewerThumbnailWidth, kViewerThumbnailHeight,
                                              vemo::color_color);
    if (small) {
        emit bigImageChanged(*small, index);
        imageprocess.endImage(small);
    }
    if (QImage* page = imageprocess.getSaveImage(index, vemo::color_color)) {
        emit changeBGImage(*page);
        imageprocess.endImage(page);
    }
}

void MainWindow::on_btn_widget_imageprocess_cancel_clicked()
{
    initUIData();
}
