/*
 * Shows one page image centred in the widget, with zoom and panning held in zoom, xOffset and
 * yOffset. paintEvent moves the painter to the centre plus the pan offset, scales by zoom, then
 * draws into fittedRect, so zooming happens about the view's centre. The wheel and the zoom slots
 * change zoom in steps of 0.2, pressing and dragging move the offsets, and changeBGImg and
 * onPresetImage reset all three.
 */
#include "widgets/ImageView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QWheelEvent>

#include <algorithm>

namespace {
const double kZoomStep = 0.2;
const double kZoomInLimit = 20;
const double kSmallestZoom = 0.2;
} // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::changeBGImg(QImage newImage)
{
    image = newImage;
    xOffset = 0;
    yOffset = 0;
    zoom = 1.0;
    update();
}

void ImageView::onZoomInImage(bool)
{
    // The check runs before the step, so zoom can end slightly above 20.
    if (zoom < kZoomInLimit) {
        zoom += kZoomStep;
        update();
    }
}

void ImageView::onZoomOutImage(bool)
{
    // The floor is 0.2, so repeated zoom-out stops there and never reaches zero.
    zoom -= kZoomStep;
    if (zoom <= kSmallestZoom)
        zoom = kSmallestZoom;
    update();
}

void ImageView::onPresetImage(bool)
{
    xOffset = 0;
    yOffset = 0;
    zoom = 1.0;
    update();
}

void ImageView::onLoadImage(bool) {}

QRect ImageView::fittedRect(const QSize& imageSize, const QSize& viewSize)
{
    // An empty image returns an empty rectangle, which also avoids dividing by a zero height.
    if (imageSize.isEmpty())
        return QRect();
    // The width is capped at the image's own width and the height at the view's; the width is then
    // recomputed from the aspect ratio. Example: a 1000×2000 image in a 400×600 view gives m 400,
    // aspect 0.5, h min(800, 600) = 600, w 300, so the rectangle is (−150, −300, 300, 600).
    const int m = std::min(viewSize.width(), imageSize.width());
    const double aspect = double(imageSize.width()) / imageSize.height();
    const int h = std::min(int(m / aspect), viewSize.height());
    const int w = int(aspect * h);
    return QRect(-(w / 2), -(h / 2), w, h);
}

void ImageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (image.isNull()) {
        QWidget::paintEvent(event);
        return;
    }
    painter.translate(xOffset + width() / 2, yOffset + height() / 2);
    painter.scale(zoom, zoom);
    painter.drawImage(fittedRect(image.size(), size()), image);
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() > 0)
        onZoomInImage();
    else
        onZoomOutImage();
    update();
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    lastPos = event->pos();
    pressed = true;
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without a pressed button go to the base class and do not pan.
    if (!pressed) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    setCursor(Qt::SizeAllCursor);
    // The change is measured from the previous event, and lastPos is updated afterwards, so
    // offsets add up step by step during a drag.
    const QPoint moved = event->pos() - lastPos;
    xOffset += moved.x();
    yOffset += moved.y();
    lastPos = event->pos();
    update();
}

void ImageView::mouseReleaseEvent(QMouseEvent*)
{
    pressed = false;
    setCursor(Qt::ArrowCursor);
}

void ImageView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept(); // no menu
}
