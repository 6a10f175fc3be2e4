#include "WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

Qt::WindowFlags WindowFlagsWithoutMaximise()
{
    // Naming the hints makes Qt drop the ones left out; a plain Qt::Window
    // would get the default set with the maximise button.
    return Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

void FixWindowFrame(QWidget* window)
{
    window->setWindowFlags(WindowFlagsWithoutMaximise());
    window->setFixedSize(window->size());
    QRect desktop;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->virtualGeometry();
    window->move((desktop.width() - window->width()) / 2, (desktop.height() - window->height()) / 2);
}
