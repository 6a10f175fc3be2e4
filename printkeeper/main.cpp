// printkeeper: the printer maintenance tool. One window with a start page and
// three tool pages (network settings, head cleaning, head alignment); every
// printer exchange runs on the GUI thread when the user presses a button.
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
    SetLogTarget(VEMO_INSTALL_ROOT "/tool/", "log_nettool");
    Widget window;
    window.show();
    return app.exec();
}
