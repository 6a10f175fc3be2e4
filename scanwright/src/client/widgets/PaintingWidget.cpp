/*
 * Draws a dashed selection rectangle with eight grey handles over a transparent overlay and lets
 * the mouse move it or drag a handle to resize it. Mouse moves with no drag under way set the
 * cursor shape and the leftHandle/topHandle flags from the handle under the pointer. A press then
 * starts a move or a resize, and resizeTo reads that cursor shape and those flags to pick the edge
 * or corner to change. Release ends both modes, and each paint first enforces the minimum side,
 * ending any drag when it had to.
 */
#include "widgets/PaintingWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
const int kMinimumSide = 15;
} // namespace

PaintingWidget::PaintingWidget(QWidget* parent)
    : QWidget(parent), defaultTopLeft(15, 15), defaultBottomRight(255, 335),
      rect(defaultTopLeft, defaultBottomRight)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

// Only one side is fixed per call. With width 10 and height 5, the right edge goes to left + 16
// and the height waits for the next paint, which calls again.
bool PaintingWidget::fixMinimumSize()
{
    if (rect.right() - rect.left() < kMinimumSide)
        rect.setRight(rect.left() + kMinimumSide + 1);
    else if (rect.bottom() - rect.top() < kMinimumSide)
        rect.setBottom(rect.top() + kMinimumSide + 1);
    else
        return false;
    clampToOverlay();
    rect.init();
    return true;
}

// On a 200 x 100 overlay, a 50 x 40 rectangle at (180, 90) moves to (150, 60), while a 300-wide
// one is cut to 200 and put at x 0. setRect is plain QRect, hence the setCorner call to bring the
// handles along.
void PaintingWidget::clampToOverlay()
{
    const int lastX = width() - 1;
    const int lastY = height() - 1;
    if (lastX < 0 || lastY < 0)
        return;
    // Shift back inside first, keeping the size; trim only what cannot fit.
    int left = rect.left();
    int top = rect.top();
    const int w = std::min(rect.width(), lastX + 1);
    const int h = std::min(rect.height(), lastY + 1);
    left = std::max(0, std::min(left, lastX + 1 - w));
    top = std::max(0, std::min(top, lastY + 1 - h));
    rect.setRect(left, top, w, h);
    rect.setCorner();
}

void PaintingWidget::paintEvent(QPaintEvent*)
{
    // After a correction the drag stops and drawing waits for the scheduled repaint, so the
    // undersized rectangle is never drawn.
    if (fixMinimumSize()) {
        moving = false;
        resizing = false;
        update();
        return;
    }
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(rect);
    painter.setPen(QPen(Qt::gray, 2, Qt::SolidLine));
    painter.setBrush(QBrush(Qt::gray, Qt::SolidPattern));
    for (const QRect& handle : rect.handles)
        painter.drawRect(handle);
}

void PaintingWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    // The arrow cursor means updateCursor found no handle under the pointer, so a press on a
    // handle starts a resize instead. dx and dy keep the offset from the pointer to the top-left,
    // so the rectangle keeps its place under the pointer.
    if (rect.contains(pos) && cursor().shape() == Qt::ArrowCursor) {
        moving = true;
        emit sigChangeSizeFlag(true);
        dx = rect.left() - pos.x();
        dy = rect.top() - pos.y();
        return;
    }
    for (const QRect& handle : rect.handles) {
        if (handle.contains(pos)) {
            resizing = true;
            emit sigChangeSizeFlag(true);
            return;
        }
    }
}

void PaintingWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (resizing)
        resizeTo(event->pos());
    else if (moving)
        moveWith(event->pos());
    else
        updateCursor(event->pos());
}

void PaintingWidget::resizeTo(const QPoint& pos)
{
    // Positions off the overlay are dropped, so a resize never puts an edge outside it.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() > width() - 1 || pos.y() > height() - 1)
        return;
    // The cursor shape together with the flag set by updateCursor tells which handle is held. For
    // example, SizeBDiagCursor with leftHandle false is the top-right handle.
    switch (cursor().shape()) {
    case Qt::SizeFDiagCursor:
        leftHandle ? rect.setTopLeft(pos) : rect.setBottomRight(pos);
        break;
    case Qt::SizeBDiagCursor:
        leftHandle ? rect.setBottomLeft(pos) : rect.setTopRight(pos);
        break;
    case Qt::SizeVerCursor:
        topHandle ? rect.setTop(pos.y()) : rect.setBottom(pos.y());
        break;
    case Qt::SizeHorCursor:
        leftHandle ? rect.setLeft(pos.x()) : rect.setRight(pos.x());
        break;
    default:
        break;
    }
    repaint();
}

void PaintingWidget::moveWith(const QPoint& pos)
{
    const int w = rect.width();
    const int h = rect.height();
    const int W = width();
    const int H = height();
    // A rectangle whose width plus height reaches the overlay's is resized to the whole overlay
    // instead of moved.
    if (w + h >= W + H) {
        rect.setSize(QSize(W, H));
        clampToOverlay();
        return;
    }
    // The new top-left is the pointer plus the press offset, kept at 0 or more. It is pulled back
    // when left + width passes W - 1: with W 300, width 100 and left 250, left becomes 199.
    int left = std::max(0, dx + pos.x());
    int top = std::max(0, dy + pos.y());
    if (left + w > W - 1)
        left = W - 1 - w;
    if (top + h > H - 1)
        top = H - 1 - h;
    rect.moveTo(left, top);
    clampToOverlay();
    repaint();
}

void PaintingWidget::updateCursor(const QPoint& pos)
{
    struct HandleCursor {
        Qt::CursorShape shape;
        bool* flag;
        bool value;
    };
    // Entries follow RectWithBorder's handle order, so entry i gives handle i's cursor plus the
    // flag and value that tell resizeTo which side it drags.
    const HandleCursor cursors[RectWithBorder::HandleCount] = {
        {Qt::SizeFDiagCursor, &leftHandle, true}, {Qt::SizeBDiagCursor, &leftHandle, false},
        {Qt::SizeBDiagCursor, &leftHandle, true}, {Qt::SizeFDiagCursor, &leftHandle, false},
        {Qt::SizeVerCursor, &topHandle, true},    {Qt::SizeVerCursor, &topHandle, false},
        {Qt::SizeHorCursor, &leftHandle, true},   {Qt::SizeHorCursor, &leftHandle, false},
    };
    for (int i = 0; i < RectWithBorder::HandleCount; ++i) {
        if (rect.handles[i].contains(pos)) {
            setCursor(cursors[i].shape);
            *cursors[i].flag = cursors[i].value;
            return;
        }
    }
    // Off every handle the arrow returns, which mousePressEvent takes as the sign to move.
    setCursor(Qt::ArrowCursor);
}

void PaintingWidget::mouseReleaseEvent(QMouseEvent*)
{
    moving = false;
    resizing = false;
    dx = 0;
    dy = 0;
}
