#include "TrdDeviceManage.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>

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
    QList<stPrinterInfo> list;
    const QString file = m_paths.printerListFile();
    if (!QFileInfo::exists(file))
        return list;
    QSettings settings(file, QSettings::IniFormat);
    settings.setIniCodec("utf-8");
    int count = settings.value("Main/Count").toInt();
    // Every printer has its own group: a count beyond the groups in the file
    // is damage, and would otherwise start a thread per phantom printer.
    count = qMin(count, settings.childGroups().size());
    for (int i = 0; i < count; ++i) {
        stPrinterInfo info;
        InitStPrinterInfo(info);
        settings.beginGroup(QString::asprintf("printer_%d", i));
        info.strName = settings.value("Name").toString();
        info.enType = settings.value("Model").toString();
        info.strPort = settings.value("Port").toString();
        info.strURI = settings.value("URI").toString();
        info.iConnectType = settings.value("ConnectType").toInt();
        settings.endGroup();
        list.append(info);
    }
    return list;
}

QList<stPrinterManager> TrdDeviceManage::GetInitPrinterList(const QList<stPrinterInfo>& list)
{
    QList<stPrinterManager> rows;
    for (const stPrinterInfo& info : list) {
        stPrinterManager row;
        row.stInfo = info;
        InitStPrinterState(row.stState);
        rows.append(row);
    }
    return rows;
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
    if (bStarted)
        return;
    bStarted = true;
    do {
        RunPass();
    } while (!WaitForSleep(3000));
}
