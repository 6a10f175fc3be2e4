#include "TrdDeviceManage.h"

#include "TrdGetPrinterStatus.h"
#include "UtilLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSettings>
#include <QTextCodec>
#include <QThread>

TrdDeviceManage::TrdDeviceManage(QObject* parent)
    : UtilThreadBase(parent), pCodec(QTextCodec::codecForName("UTF-8"))
{
}

TrdDeviceManage::~TrdDeviceManage()
{
    for (TrdGetPrinterStatus* worker : listStatusWorker)
        worker->bQuit = true;
    for (int i = 0; i < listStatusThread.size(); ++i) {
        listStatusThread[i]->quit();
        listStatusThread[i]->wait();
        delete listStatusWorker[i];
        delete listStatusThread[i];
    }
}

void TrdDeviceManage::Init(QList<stPrinterManager>* table, QMutex* tableMutex)
{
    pListPrinterManager = table;
    pTableMutex = tableMutex;
}

void TrdDeviceManage::SlotThreadQuit()
{
    bQuit = true;
}

bool TrdDeviceManage::IsSafeQueueName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith('-') && !name.contains('/') && name != "."
           && name != "..";
}

void TrdDeviceManage::ReadDeviceUri(const QString& line, stPrinterInfo& record)
{
    const int blank = line.indexOf(' ');
    if (blank < 0)
        return;
    const QString uri = line.mid(blank + 1);
    if (uri.startsWith("usb", Qt::CaseInsensitive)) {
        record.iConnectType = CONNECT_USB;
        record.strPort = uri.mid(6);
        record.strURI = uri;
        return;
    }
    if (uri.startsWith("socket", Qt::CaseInsensitive)
        || uri.startsWith("vemot580socket", Qt::CaseInsensitive)) {
        record.iConnectType = CONNECT_NET;
        const int scheme = uri.indexOf("://");
        if (scheme < 0)
            return;
        const int start = scheme + 3;
        const int colon = uri.indexOf(':', start);
        record.strPort = colon < 0 ? uri.mid(start) : uri.mid(start, colon - start);
        record.strURI = uri;
    }
}

QList<stPrinterInfo> TrdDeviceManage::GetPrinterInfo(bool checkDriver)
{
    QList<stPrinterInfo> result;
    QFile file(m_paths.queueFile());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        file.setFileName(m_paths.queueFile() + ".O");
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return result;
    }

    stPrinterInfo record;
    while (!file.atEnd()) {
        const QString line = pCodec->toUnicode(file.readLine().trimmed());
        if (line.startsWith("<Printer", Qt::CaseInsensitive)
            || line.startsWith("<DefaultPrinter", Qt::CaseInsensitive)) {
            InitStPrinterInfo(record);
            const int blank = line.indexOf(' ');
            if (blank >= 0)
                record.strName = line.mid(blank + 1).chopped(1);
        } else if (line.startsWith("</Printer>", Qt::CaseInsensitive)
                   || line.startsWith("</DefaultPrinter>", Qt::CaseInsensitive)) {
            if (record.strName.isEmpty() || record.strURI.isEmpty())
                continue;
            if (!IsSafeQueueName(record.strName)) {
                LOG_WRITE("skip queue with unusable name: %s", record.strName.toLocal8Bit().constData());
                continue;
            }
            if (checkDriver && !CheckDriverMatch(record.strName, record.enType))
                continue;
            result.append(record);
        } else if (line.startsWith("DeviceURI", Qt::CaseInsensitive)) {
            ReadDeviceUri(line, record);
        }
    }
    return result;
}

bool TrdDeviceManage::CheckDriverMatch(const QString& queue, QString& modelName)
{
    QFile ppd(m_paths.ppdFile(queue));
    if (!ppd.exists() || !ppd.open(QIODevice::ReadOnly))
        return false;
    while (!ppd.atEnd()) {
        const QString line = QString::fromLatin1(ppd.readLine());
        if (!line.startsWith("*ModelName", Qt::CaseInsensitive))
            continue;
        const QStringList parts = line.split(':', Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        QString value = parts.at(1).trimmed();
        if (value.startsWith('"'))
            value.remove(0, 1);
        if (value.endsWith('"'))
            value.chop(1);
        if (FindModelByName(value, c_stModelRowsService)) {
            modelName = value;
            return true;
        }
    }
    return false;
}

QList<stPrinterManager> TrdDeviceManage::GetInitPrinterList(const QList<stPrinterInfo>& list)
{
    QList<stPrinterManager> rows;
    for (const stPrinterInfo& info : list) {
        stPrinterManager row;
        row.stInfo = info;
        InitStPrinterState(row.stState);
        row.bQueryEnable = false;
        rows.append(row);
    }
    return rows;
}

void TrdDeviceManage::SavePrinterInfo(const QList<stPrinterInfo>& list, bool force)
{
    if (!force && QFileInfo::exists(m_paths.printerListFile()))
        return;
    QDir().mkpath(m_paths.cfgDir());
    QSettings settings(m_paths.printerListFile(), QSettings::IniFormat);
    settings.setIniCodec("utf-8");
    settings.setValue("Main/Count", QString::number(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        settings.beginGroup(QString::asprintf("printer_%d", i));
        settings.setValue("Name", list[i].strName);
        settings.setValue("Model", list[i].enType);
        settings.setValue("ConnectType", QString::number(list[i].iConnectType));
        settings.setValue("Port", list[i].strPort);
        settings.setValue("URI", list[i].strURI);
        settings.endGroup();
    }
    settings.sync();
}

void TrdDeviceManage::WriteHeartbeat()
{
    QDir().mkpath(m_paths.cfgDir());
    QFile file(m_paths.heartbeatFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QDateTime::currentDateTime().toString("[yyyy-MM-dd hh:mm:ss.zzz]").toLatin1());
}

bool TrdDeviceManage::ListChanged(const QList<stPrinterInfo>& list)
{
    QMutexLocker lock(pTableMutex);
    if (list.size() != pListPrinterManager->size())
        return true;
    for (int i = 0; i < list.size(); ++i) {
        const stPrinterInfo& old = pListPrinterManager->at(i).stInfo;
        if (list[i].strName != old.strName || list[i].strPort != old.strPort
            || list[i].strURI != old.strURI)
            return true;
    }
    return false;
}

void TrdDeviceManage::StartWorkers(int count)
{
    bool created = false;
    for (int index = listStatusWorker.size(); index < count; ++index) {
        auto* worker = new TrdGetPrinterStatus();
        auto* thread = new QThread();
        worker->SetPaths(m_paths);
        worker->moveToThread(thread);
        thread->start(QThread::InheritPriority);
        worker->Init(index, pListPrinterManager, pTableMutex);
        connect(this, &TrdDeviceManage::SgnStatusThreadStart, worker,
                &TrdGetPrinterStatus::SlotTaskStart);
        connect(this, &TrdDeviceManage::SgnThreadQuit, worker,
                &TrdGetPrinterStatus::SlotThreadQuit);
        listStatusWorker.append(worker);
        listStatusThread.append(thread);
        created = true;
    }
    if (created)
        emit SgnStatusThreadStart();
}

void TrdDeviceManage::RemoveStaleStatusFiles(const QList<stPrinterInfo>& list)
{
    QDir cfg(m_paths.cfgDir());
    if (!cfg.exists())
        return;
    QStringList keep;
    for (const stPrinterInfo& info : list)
        keep << info.strName + ".dat";
    const QFileInfoList files = cfg.entryInfoList(
        {"*.dat"}, QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::CaseSensitive);
    for (const QFileInfo& file : files) {
        if (!keep.contains(file.fileName()))
            QFile::remove(file.absoluteFilePath());
    }
}

void TrdDeviceManage::RunPass()
{
    LOG_WRITE("get printer list");
    WriteHeartbeat();
    const QList<stPrinterInfo> list = GetPrinterInfo(true);
    LOG_WRITE("printer num:%d", list.size());

    // The first pass always settles the table and the status files, so that
    // files left from an earlier run never outlive their queue.
    const bool changed = ListChanged(list) || m_bFirstPass;
    if (changed) {
        StartWorkers(list.size());
        RemoveStaleStatusFiles(list);
        QMutexLocker lock(pTableMutex);
        *pListPrinterManager = GetInitPrinterList(list);
    }
    SavePrinterInfo(list, changed);
    m_bFirstPass = false;

    QMutexLocker lock(pTableMutex);
    for (stPrinterManager& row : *pListPrinterManager)
        row.bQueryEnable = true;
}

void TrdDeviceManage::SlotTaskStart()
{
    if (bStarted)
        return;
    bStarted = true;
    do {
        RunPass();
    } while (!WaitForSleep(5000));
}
