/*
 * Paints the preview pane: the background image stretched over the overlay's area, two frame
 * rectangles, and a size label whose text is worked out on every paint. The placeholder image
 * shows until setBgImg receives a non-null picture; while it shows, a double click emits
 * scanPreview. initUIdata resets the placeholder, hides the overlay and restores its default
 * rectangle. The overlay's sigChangeSizeFlag turns the millimetre recalculation on or off.
 */
#include "widgets/BgWidget.h"

#include "widgets/PaintingWidget.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>

namespace {
const char* const kPlaceholder = ":/new/resource/preview_bg.png";
} // namespace

BgWidget::BgWidget(QWidget* parent)
    : QWidget(parent), sizeLabel(new QLabel(this)), previewLabel(new QLabel(this)),
      paintingWidget(new PaintingWidget(this))
{
    setMouseTracking(true);
    sizeLabel->setGeometry(172, 370, 88, 18);
    previewLabel->setGeometry(5, 370, 80, 18);
    previewLabel->setText(tr("preview"));
    paintingWidget->setGeometry(0, 0, 268, 371);
    // While the overlay is hidden, updateSizeLabel leaves the label empty.
    paintingWidget->hide();
    connect(paintingWidget, &PaintingWidget::sigChangeSizeFlag, this, &BgWidget::changeSizeFlage);
    loadPlaceholder();
}

void BgWidget::loadPlaceholder()
{
    bgImage.load(kPlaceholder);
    // The flag is set even if the load fails; in that case paintEvent skips the null image.
    showingDefault = true;
}

void BgWidget::setBgImg(QImage image)
{
    if (image.isNull()) {
        qDebug() << "img is null";
        return;
    }
    bgImage = image;
    showingDefault = false;
    update();
}

void BgWidget::initUIdata(int)
{
    loadPlaceholder();
    paintingWidget->hide();
    paintingWidget->rect =
        RectWithBorder(paintingWidget->defaultTopLeft, paintingWidget->defaultBottomRight);
    sizeLabel->clear();
    update();
}

void BgWidget::changeSizeFlage(bool on)
{
    sizeFlag = on;
}

void BgWidget::setDrawzone(QSize size)
{
    RectWithBorder& rect = paintingWidget->rect;
    // The top-left stays put and the inclusive edges give exactly the requested size: left 10 and
    // width 100 give right 109.
    rect.setRight(rect.left() + size.width() - 1);
    rect.setBottom(rect.top() + size.height() - 1);
    paintingWidget->update();
}

void BgWidget::updateSizeLabel()
{
    QString text;
    if (!paintingWidget->isHidden()) {
        if (sizeFlag) {
            // Recalculated only while sizeFlag is on; otherwise the last values stay. Adding 0.5
            // before int rounds positive values: 268 px × 216/268 gives 216.
            widthMm = int(paintingWidget->rect.width() * xScale + 0.5);
            heightMm = int(paintingWidget->rect.height() * yScale + 0.5);
        }
        text = QString("%1x%2").arg(widthMm).arg(heightMm);
    }
    // Called while painting: a label changed to what it says already would
    // repaint this pane, which would call it again, without end.
    if (sizeLabel->text() != text)
        sizeLabel->setText(text);
}

void BgWidget::paintEvent(QPaintEvent*)
{
    updateSizeLabel();
    QPainter painter(this);
    if (!bgImage.isNull())
        painter.drawImage(QRect(0, 0, paintingWidget->width(), paintingWidget->height()), bgImage);
    // The first frame encloses the picture and the label row below it; the second encloses the
    // picture area only, down to y 368.
    painter.drawRect(QRect(QPoint(1, 1), QPoint(268, 387)));
    painter.drawRect(QRect(QPoint(1, 1), QPoint(268, 368)));
}

void BgWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    // Acts only while the placeholder shows, so a double click on a real preview does nothing.
    if (showingDefault)
        emit scanPreview();
}
