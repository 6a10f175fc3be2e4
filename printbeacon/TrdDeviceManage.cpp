#include "TrdDeviceManage.h"

#include "UtilPrinterList.h"

#include <QMutexLocker>

TrdDeviceManage::TrdDeviceManage(QObject* parent) : UtilThreadBase(parent) {}

void TrdDeviceManage::Init(QList<stPrinterManager>* table, QMutex* tableMutex)
{
    pListPrinterManager = table;
    pTableMutex = tableMutex;
}

void TrdDeviceManage::SlotThreadQuit()
{
    bQuit = true;
}

QList<stPrinterInfo> TrdDeviceManage::GetPrinterInfo(bool)
{
    return ReadPrinterList(m_paths.printerListFile());
}

QList<stPrinterManager> TrdDeviceManage::GetInitPrinterList(const QList<stPrinterInfo>& list)
{
    return InitPrinterRows(list);
}

bool TrdDeviceManage::ListChanged(const QList<stPrinterInfo>& list)
{
    QMutexLocker lock(pTableMutex);
    if (list.size() != pListPrinterManager->size())
        return true;
    for (int i = 0; i < list.size(); ++i) {
        const stPrinterInfo& old = pListPrinterManager->at(i).stInfo;
        if (list[i].strName != old.strName || list[i].strPort != old.strPort)
            return true;
    }
    return false;
}

bool TrdDeviceManage::RunPass()
{
    if (!pListPrinterManager || !pTableMutex)
        return false;
    const QList<stPrinterInfo> list = GetPrinterInfo(true);
    if (!ListChanged(list))
        return false;
    {
        const QList<stPrinterManager> rows = GetInitPrinterList(list);
        QMutexLocker lock(pTableMutex);
        *pListPrinterManager = rows;
    }
    emit SgnUpdatePrinterList();
    return true;
}

void TrdDeviceManage::SlotTaskStart()
{
    RunLoopOnce([this] {
        RunPass();
        return WaitForSleep(3000);
    });
}
