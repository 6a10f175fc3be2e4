// The rounded progress bar of the scanning panel: a grey track, a blue fill
// and the format text with "%p" replaced by the value.
#pragma once

#include <QProgressBar>

class MyProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit MyProgressBar(QWidget* parent = nullptr);

    // The text drawn over the bar.
    QString text() const override;
    // Width in pixels of the blue part for a bar `width` pixels wide.
    int filledWidth(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
