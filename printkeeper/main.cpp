// printkeeper: the printer maintenance tool. One window with a start page and
// three tool pages (network settings, head cleaning, head alignment); every
// printer exchange runs on the GUI thread when the user presses a button.
#include "Widget.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Widget window;
    window.show();
    return app.exec();
}
