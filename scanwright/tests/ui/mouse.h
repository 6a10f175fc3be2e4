// Sends mouse events straight to a widget, without a window system.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace mouse {

// send builds one event at pos in widget coordinates, takes its global position from mapToGlobal,
// and delivers it synchronously, so the widget's handler has run by the time send returns. button
// is the button that changed; buttons is the set held after the event.
inline void send(QWidget* widget, QEvent::Type type, QPoint pos,
                 Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void hover(QWidget* widget, QPoint pos)
{
    send(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}

inline void press(QWidget* widget, QPoint pos)
{
    send(widget, QEvent::MouseButtonPress, pos);
}

inline void drag(QWidget* widget, QPoint pos)
{
    // A move with the left button held; hover differs only in holding nothing.
    send(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

inline void release(QWidget* widget, QPoint pos)
{
    // The release names the left button as the one that changed, with none held afterwards.
    send(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

} // namespace mouse
