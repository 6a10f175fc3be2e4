// A label that reports mouse presses and releases; the preset list's delete button.
#pragma once

#include <QLabel>

class MyLabel : public QLabel {
    Q_OBJECT
public:
    explicit MyLabel(QWidget* parent = nullptr);

signals:
    void clicked();
    void pressed();
    void release();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
