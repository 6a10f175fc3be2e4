// Answers the modal message boxes a window opens while a test drives it, and
// records what each box showed.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <deque>

namespace testkit {

struct ShownBox {
    QString title;
    QString text;
    QStringList buttons;        // captions in button order
    QString defaultButton;      // caption of the default button
};

class MessageBoxAnswerer : public QObject {
public:
    MessageBoxAnswerer();

    // The buttons to press for the next boxes, in order; once they are used
    // up every box gets the default answer (or its first button).
    void answer(std::initializer_list<QMessageBox::StandardButton> buttons);
    // The button pressed once the queued answers are used up; OK at first.
    void setDefaultAnswer(QMessageBox::StandardButton button) { m_default = button; }

    const std::vector<ShownBox>& boxes() const { return m_boxes; }
    // Texts of the boxes shown so far.
    QStringList texts() const;
    // Title and text of the boxes shown so far, each as "title|text".
    QStringList titledTexts() const;
    void clear() { m_boxes.clear(); }

private:
    void poll();

    QTimer m_timer;
    std::deque<QMessageBox::StandardButton> m_answers;
    QMessageBox::StandardButton m_default = QMessageBox::Ok;
    std::vector<ShownBox> m_boxes;
};

} // namespace testkit
