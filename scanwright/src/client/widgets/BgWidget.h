// The preview pane: a background picture with the crop overlay over it and a
// label under it that shows the selection's size in millimetres.
#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class PaintingWidget;

class BgWidget : public QWidget {
    Q_OBJECT
public:
    explicit BgWidget(QWidget* parent = nullptr);

    // Takes a new background picture; a null image keeps the old one.
    void setBgImg(QImage image);

    QImage bgImage;
    QLabel* sizeLabel;
    QLabel* previewLabel;
    PaintingWidget* paintingWidget;
    int widthMm = 0;
    int heightMm = 0;
    bool sizeFlag = false;
    double xScale = 1.0; // millimetres per overlay pixel
    double yScale = 1.0;
    bool showingDefault = false;

signals:
    void scanPreview();

public slots:
    void initUIdata(int unused = 0);
    void changeSizeFlage(bool on);
    void setDrawzone(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void loadPlaceholder();
    void updateSizeLabel();
};
