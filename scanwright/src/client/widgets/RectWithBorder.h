// The crop rectangle with its eight 7 x 7 handles.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class RectWithBorder : public QRect {
public:
    enum Handle {
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
        TopMiddle,
        BottomMiddle,
        LeftMiddle,
        RightMiddle,
        HandleCount
    };

    RectWithBorder();
    RectWithBorder(QPoint topLeft, QPoint bottomRight);

    // Lays the handles out afresh.
    void init();
    // Moves the handles to the rectangle's current corners and edges.
    void setCorner();

    void setTopLeft(const QPoint& p);
    void setTopRight(const QPoint& p);
    void setBottomLeft(const QPoint& p);
    void setBottomRight(const QPoint& p);
    void setTop(int y);
    void setLeft(int x);
    void setRight(int x);
    void setBottom(int y);
    void moveTo(int x, int y);

    const QRect& handle(Handle which) const { return handles[which]; }

    QSize handleSize;
    QRect handles[HandleCount];
};
