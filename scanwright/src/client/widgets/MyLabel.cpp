#include "widgets/MyLabel.h"

#include <QMouseEvent>

MyLabel::MyLabel(QWidget* parent) : QLabel(parent)
{
    setMouseTracking(true);
}

void MyLabel::mousePressEvent(QMouseEvent* event)
{
    emit pressed();
    QLabel::mousePressEvent(event);
}

void MyLabel::mouseReleaseEvent(QMouseEvent* event)
{
    emit release();
    QLabel::mouseReleaseEvent(event);
}

void MyLabel::mouseMoveEvent(QMouseEvent* event)
{
    // Let the row beneath see the mouse, so it stays highlighted.
    event->ignore();
}
