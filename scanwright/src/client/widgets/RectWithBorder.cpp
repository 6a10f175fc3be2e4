/*
 * Keeps the crop rectangle's eight handle squares in step with its edges. init builds the handles
 * at handleSize, and setCorner moves them to the current corners and edge midpoints. Each setter
 * here forwards to QRect and then calls setCorner, so handles follow any change made through them.
 * A change through another QRect method needs setCorner called afterwards.
 */
#include "widgets/RectWithBorder.h"

RectWithBorder::RectWithBorder() : handleSize(7, 7) {}

RectWithBorder::RectWithBorder(QPoint topLeft, QPoint bottomRight)
    : QRect(topLeft, bottomRight), handleSize(7, 7)
{
    init();
}

// The handle order is the Handle enum's, which PaintingWidget's cursor table depends on. Handles
// are first placed with their top-left on each point, then setCorner shifts them.
void RectWithBorder::init()
{
    const int midX = (left() + right()) / 2;
    const int midY = (top() + bottom()) / 2;
    const QPoint origins[HandleCount] = {
        {left(), top()},  {right(), top()},    {left(), bottom()}, {right(), bottom()},
        {midX, top()},    {midX, bottom()},    {left(), midY},     {right(), midY},
    };
    for (int i = 0; i < HandleCount; ++i)
        handles[i] = QRect(origins[i], handleSize);
    setCorner();
}

void RectWithBorder::setCorner()
{
    // For the default rectangle (15, 15) to (255, 335), midX is 135 and midY 175, so the
    // top-middle handle starts at (135, 12). A 7 x 7 corner handle starting 3 up and left covers
    // corner - 3 to corner + 3.
    const int midX = (left() + right()) / 2;
    const int midY = (top() + bottom()) / 2;
    // Corner handles are centred on their corner; middle handles start at the middle.
    const QPoint origins[HandleCount] = {
        {left() - 3, top() - 3},    {right() - 3, top() - 3},
        {left() - 3, bottom() - 3}, {right() - 3, bottom() - 3},
        {midX, top() - 3},          {midX, bottom() - 3},
        {left() - 3, midY},         {right() - 3, midY},
    };
    for (int i = 0; i < HandleCount; ++i)
        handles[i].moveTopLeft(origins[i]);
}

void RectWithBorder::setTopLeft(const QPoint& p)
{
    QRect::setTopLeft(p);
    setCorner();
}

void RectWithBorder::setTopRight(const QPoint& p)
{
    QRect::setTopRight(p);
    setCorner();
}

void RectWithBorder::setBottomLeft(const QPoint& p)
{
    QRect::setBottomLeft(p);
    setCorner();
}

void RectWithBorder::setBottomRight(const QPoint& p)
{
    QRect::setBottomRight(p);
    setCorner();
}

void RectWithBorder::setTop(int y)
{
    QRect::setTop(y);
    setCorner();
}

void RectWithBorder::setLeft(int x)
{
    QRect::setLeft(x);
    setCorner();
}

void RectWithBorder::setRight(int x)
{
    QRect::setRight(x);
    setCorner();
}

void RectWithBorder::setBottom(int y)
{
    QRect::setBottom(y);
    setCorner();
}

void RectWithBorder::moveTo(int x, int y)
{
    QRect::moveTo(x, y);
    setCorner();
}
