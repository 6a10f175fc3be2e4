// printbeacon: the printer tray assistant. It shows the printers that the
// status service publishes, with their connection, ink levels and state, in
// a tray window, and announces errors and warnings in tray balloons. One
// instance at a time; "-hide" starts it with the window hidden. It ends from
// its tray menu only.
#include "BeaconPaths.h"
#include "BeaconStartup.h"
#include "PrintbeaconWidget.h"
#include "UtilAppFont.h"
#include "UtilProcess.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetToolAppFont();
    app.setQuitOnLastWindowClosed(false);
    const BeaconPaths paths;

    if (CheckIsRunning(paths.captureFile(), CurrentProgramName())) {
        std::unique_ptr<QMessageBox> box(CreateAlreadyRunningBox());
        box->exec();
        return 0;
    }

    auto* window = new PrintbeaconWidget(nullptr, paths);
    if (!CheckIsHide(argc, argv))
        window->show();
    const int rc = app.exec();
    delete window;
    return rc;
}
