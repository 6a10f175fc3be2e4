// printwatch: the printer status service. It finds the CUPS queues of the
// supported printers, polls each printer's status in a worker thread, and
// publishes the printer list and the status files under the install root.
// It runs until it is killed.
#include "TrdDeviceManage.h"
#include "UtilLog.h"
#include "UtilProcess.h"
#include "WatchPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const WatchPaths paths;

    const QString capture = paths.tempDir() + "/pslist."
                            + QDateTime::currentDateTime().toString("yyyyMMddhhmmss");
    if (CheckIsRunning(capture, CurrentProgramName()))
        return 0;

    SetLogTarget(paths.logDir(), "log_srv");
    SetLogEnable(true);
    LOG_WRITE("Start service, enable log");

    QList<stPrinterManager> table;
    QMutex tableMutex;
    printwatch::TrdDeviceManage manager;
    manager.SetPaths(paths);
    manager.Init(&table, &tableMutex);
    manager.SlotTaskStart();  // the device loop; does not return
    return 0;
}
