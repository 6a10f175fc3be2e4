// The result page: the strip of page thumbnails shown after a scan.
#include "mainwindow/mainwindow.h"

#include "ui_mainwindow.h"
#include "widgets/PreviewWidget.h"

#include <QGridLayout>

namespace {

constexpr int kThumbnailWidth = 158;
constexpr int kThumbnailHeight = 224;

} // namespace

void MainWindow::showScanResultSlot()
{
    multiPageFormat = false;
    ui->widget_mainFrame->hide();
    ui->widget_imageProcess->show();
    pageNumber = 1;

    QWidget* strip = ui->scrollAreaWidgetContents;
    // Deleting the old layout, then every direct child, clears an earlier result's frames:
    // deleting a layout leaves its widgets alive, and a QWidget takes a new layout only while it
    // has none.
    delete strip->layout();
    qDeleteAll(strip->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = new QGridLayout(strip);
    layout->setAlignment(Qt::AlignTop);
    layout->setContentsMargins(0, 5, 0, 0);

    const int count = imageprocess.getImageCount();
    for (int i = 0; i < count; ++i) {
        // A null thumbnail gives the frame an empty image; each pointer, null included, is handed
        // back through endImage at the end of the pass.
        QImage* thumbnail = imageprocess.getShowImage(i, kThumbnailWidth, kThumbnailHeight, vemo::color_color);
        auto* frame = new PreviewWidget(strip);
        connect(this, &MainWindow::previewWidgetChanged, frame, &PreviewWidget::someoneGotClicked);
        connect(this, &MainWindow::previewImageChanged, frame, &PreviewWidget::setImage);
        frame->addPicLabel(thumbnail ? *thumbnail : QImage(), i);
        layout->addWidget(frame);
        imageprocess.endImage(thumbnail);
    }
}
