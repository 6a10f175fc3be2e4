// flashwell: the firmware updater. One window lists the USB printers of the
// printer list; the user picks one and a firmware file, and the file is
// streamed to the printer on the GUI thread.
#include "Widget.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Widget window;
    window.show();
    return app.exec();
}
