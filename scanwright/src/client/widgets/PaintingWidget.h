// The transparent crop overlay: draws the rectangle with its handles and lets
// the user move it or drag a handle to resize it.
#pragma once

#include "widgets/RectWithBorder.h"

#include <QPoint>
#include <QWidget>

class PaintingWidget : public QWidget {
    Q_OBJECT
public:
    explicit PaintingWidget(QWidget* parent = nullptr);

    QPoint defaultTopLeft;
    QPoint defaultBottomRight;
    RectWithBorder rect; // the selection, in overlay pixels
    bool moving = false;
    bool resizing = false;
    bool leftHandle = false;
    bool topHandle = false;
    int dx = 0;
    int dy = 0;

signals:
    void sigChangeSizeFlag(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Widens or heightens a rectangle that became too small; true when it did.
    bool fixMinimumSize();
    // Keeps every edge on the overlay: no edge below 0 or past the last pixel.
    void clampToOverlay();
    void resizeTo(const QPoint& pos);
    void moveWith(const QPoint& pos);
    void updateCursor(const QPoint& pos);
};
