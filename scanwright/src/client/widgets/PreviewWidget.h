// The thumbnail frame of one page with its page number.
#pragma once

#include <QFrame>
#include <QImage>

class QLabel;

class PreviewWidget : public QFrame {
    Q_OBJECT
public:
    explicit PreviewWidget(QWidget* parent = nullptr);

    // Shows `image` as the thumbnail of page `index`.
    void addPicLabel(QImage image, int index);
    void sendSignal();

    QLabel* imageLabel;
    QLabel* numberLabel;
    int index = 0;
    int brightness = 0;
    int contract = 0;
    int jiupian = 0;

signals:
    void iGotClicked(PreviewWidget* self);
    void iGotDClicked(int index);

public slots:
    // Marks this frame when it is the selected one.
    void someoneGotClicked(PreviewWidget* selected);
    // Replaces the thumbnail when `index` is this frame's page.
    void setImage(QImage image, int index);
    void setBrightness(int value);
    void setContract(int value);
    void setJiupian(int value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showImage(const QImage& image);
};
