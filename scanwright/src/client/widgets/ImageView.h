// The large page view of the detail viewer: fits the page into the view,
// zooms about the centre (wheel or buttons) and pans by dragging.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    void changeBGImg(QImage image);
    // Where the page is drawn at zoom 1.0, relative to the view's centre
    // before panning: the page fitted into a view of `viewSize`.
    static QRect fittedRect(const QSize& imageSize, const QSize& viewSize);

    QImage image;
    double zoom = 1.0;
    int xOffset = 0;
    int yOffset = 0;
    QPoint lastPos;
    bool pressed = false;

public slots:
    void onZoomInImage(bool unused = false);
    void onZoomOutImage(bool unused = false);
    void onPresetImage(bool unused = false);
    void onLoadImage(bool unused = false);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
