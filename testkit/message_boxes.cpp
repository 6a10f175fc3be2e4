/*
 * A timer polls every 5 ms for a visible message box among the top-level widgets, records its
 * title, text, button captions and default button, and then clicks an answer. Queued answers are
 * used first, in order. When the queue is empty the default answer is used, and a box without the
 * wanted button gets its first button clicked.
 */
#include "message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

namespace testkit {

MessageBoxAnswerer::MessageBoxAnswerer()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    m_timer.start();
}

void MessageBoxAnswerer::answer(std::initializer_list<QMessageBox::StandardButton> buttons)
{
    m_answers.insert(m_answers.end(), buttons.begin(), buttons.end());
}

QStringList MessageBoxAnswerer::texts() const
{
    QStringList out;
    for (const ShownBox& box : m_boxes)
        out << box.text;
    return out;
}

QStringList MessageBoxAnswerer::titledTexts() const
{
    QStringList out;
    for (const ShownBox& box : m_boxes)
        out << box.title + "|" + box.text;
    return out;
}

void MessageBoxAnswerer::poll()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible())
            continue;
        ShownBox shown;
        shown.title = box->windowTitle();
        shown.text = box->text();
        for (QAbstractButton* b : box->buttons())
            shown.buttons << b->text();
        if (box->defaultButton())
            shown.defaultButton = box->defaultButton()->text();
        m_boxes.push_back(shown);

        QMessageBox::StandardButton wanted = m_default;
        if (!m_answers.empty()) {
            wanted = m_answers.front();
            m_answers.pop_front();
        }
        QAbstractButton* button = box->button(wanted);
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (button)
            button->click();
        // Only one box is handled per tick; any other visible box is picked up on a later tick.
        return;
    }
}

} // namespace testkit
