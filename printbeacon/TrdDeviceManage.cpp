/*
 * Runs the device loop. Each pass rereads the printer list file, and only when ListChanged reports
 * a difference does it build fresh rows, swap them into the shared table under its mutex and
 * signal the window.
 */
#include "TrdDeviceManage.h"

#include "UtilPrinterList.h"

#include <QMutexLocker>

namespace printbeacon {

TrdDeviceManage::TrdDeviceManage(QObject* parent) : UtilThreadBase(parent) {}

QList<stPrinterInfo> TrdDeviceManage::GetPrinterInfo(bool)
{
    return ReadPrinterList(m_paths.printerListFile());
}

QList<stPrinterManager> TrdDeviceManage::GetInitPrinterList(const QList<stPrinterInfo>& list)
{
    return InitPrinterRows(list);
}

bool TrdDeviceManage::RunPass()
{
    if (!pListPrinterManager || !pTableMutex)
        return false;
    const QList<stPrinterInfo> list = GetPrinterInfo(true);
    // The device URI is not compared here.
    if (!ListChanged(list, false))
        return false;
    {
        // The rows are built before the lock is taken, so status workers wait only for the
        // assignment.
        const QList<stPrinterManager> rows = GetInitPrinterList(list);
        QMutexLocker lock(pTableMutex);
        *pListPrinterManager = rows;
    }
    emit SgnUpdatePrinterList();
    return true;
}

bool TrdDeviceManage::RunCycle()
{
    RunPass();
    return WaitForSleep(3000);
}

} // namespace printbeacon
