// flashwell: the firmware updater. One window lists the USB printers of the
// printer list; the user picks one and a firmware file, and the file is
// streamed to the printer on the GUI thread.
#include "InstallLayout.h"
#include "UtilAppFont.h"
#include "UtilLog.h"
#include "Widget.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetToolAppFont();
    // The log is never switched on: the USB unit's diagnostic lines go nowhere.
    SetLogTarget(VEMO_INSTALL_ROOT "/log/", "log_fwupdate");
    Widget window;
    window.show();
    return app.exec();
}
