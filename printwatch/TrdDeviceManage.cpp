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
#include <QTemporaryDir>
#include <QThread>

#include "SafeOpen.h"

namespace {

// CUPS's queue file, a PPD or the printer list is never larger.
constexpr size_t kMaxCupsFileSize = 16u << 20;

// Sets the list's keys in the INI file `file`, keeping the other keys it
// holds; false when Qt's settings report an error.
bool WriteListKeys(const QString& file, const QList<stPrinterInfo>& list)
{
    QSettings settings(file, QSettings::IniFormat);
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
    return settings.status() == QSettings::NoError;
}

} // namespace

namespace printwatch {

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

bool TrdDeviceManage::ReadFileLines(const QString& path, QList<QByteArray>& lines)
{
    // A regular file only: a FIFO or device given as a PPD would stall the
    // device loop.
    std::string content;
    if (!safeopen::readAll(QFile::encodeName(path).toStdString(), content, kMaxCupsFileSize))
        return false;
    lines = QByteArray::fromStdString(content).split('\n');
    return true;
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
    QList<QByteArray> lines;
    if (!ReadFileLines(m_paths.queueFile(), lines)
        && !ReadFileLines(m_paths.queueFile() + ".O", lines))
        return result;

    stPrinterInfo record;
    for (const QByteArray& raw : lines) {
        const QString line = pCodec->toUnicode(raw.trimmed());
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
    QList<QByteArray> lines;
    if (!ReadFileLines(m_paths.ppdFile(queue), lines))
        return false;
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromLatin1(raw);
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
    return InitPrinterRows(list);
}

void TrdDeviceManage::SavePrinterInfo(const QList<stPrinterInfo>& list, bool force)
{
    const QString path = m_paths.printerListFile();
    if (!force && QFileInfo::exists(path))
        return;
    QDir().mkpath(m_paths.cfgDir());

    // The settings object works on a private copy; the list file itself is
    // read without following a link and replaced by a new file made in its
    // own folder, so nothing a link points at is ever written.
    QTemporaryDir work;
    if (!work.isValid())
        return;
    const QString copy = work.filePath("printerlist.ini");
    std::string old;
    if (safeopen::readAll(QFile::encodeName(path).toStdString(), old, kMaxCupsFileSize)
        && !safeopen::replaceFile(QFile::encodeName(copy).toStdString(), old, 0600))
        return;
    QString written = copy;
    if (!WriteListKeys(copy, list)) {
        // Qt's writer reports an old file it takes for damaged on every
        // write; the list then starts again from an empty file, or it would
        // never be written again.
        written = work.filePath("fresh.ini");
        if (!WriteListKeys(written, list))
            return;
    }
    std::string content;
    if (safeopen::readAll(QFile::encodeName(written).toStdString(), content, kMaxCupsFileSize))
        safeopen::replaceFile(QFile::encodeName(path).toStdString(), content, 0644);
}

void TrdDeviceManage::WriteHeartbeat()
{
    QDir().mkpath(m_paths.cfgDir());
    const safeopen::UniqueFd file = safeopen::openWrite(
        QFile::encodeName(m_paths.heartbeatFile()).toStdString(), safeopen::Write::Truncate, 0644);
    if (!file)
        return;
    const QByteArray stamp =
        QDateTime::currentDateTime().toString("[yyyy-MM-dd hh:mm:ss.zzz]").toLatin1();
    safeopen::writeAll(file.get(), stamp.constData(), static_cast<size_t>(stamp.size()));
}

void TrdDeviceManage::StartWorkers(int count)
{
    QList<TrdGetPrinterStatus*> created;
    for (int index = listStatusWorker.size(); index < count; ++index) {
        auto* worker = new TrdGetPrinterStatus();
        auto* thread = new QThread();
        worker->SetPaths(m_paths);
        worker->SetStatusFileLock(&m_statusFileMutex);
        worker->moveToThread(thread);
        thread->start(QThread::InheritPriority);
        worker->Init(index, pListPrinterManager, pTableMutex);
        connect(this, &TrdDeviceManage::SgnStatusThreadStart, worker,
                &TrdGetPrinterStatus::SlotTaskStart);
        connect(this, &TrdDeviceManage::SgnThreadQuit, worker,
                &TrdGetPrinterStatus::SlotThreadQuit);
        listStatusWorker.append(worker);
        listStatusThread.append(thread);
        created.append(worker);
    }
    if (created.isEmpty())
        return;
    emit SgnStatusThreadStart();
    // A started worker never returns to its thread's event loop, so a later
    // start queued to it would stay there for good: only new workers hear it.
    for (TrdGetPrinterStatus* worker : created)
        disconnect(this, &TrdDeviceManage::SgnStatusThreadStart, worker,
                   &TrdGetPrinterStatus::SlotTaskStart);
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
    const bool changed = ListChanged(list, true) || m_bFirstPass;
    if (changed) {
        StartWorkers(list.size());
        // A worker writes a status file only for a queue still in the table,
        // holding the status-file lock from that test to the write: once the
        // table is replaced, no file of a queue that left comes back.
        QMutexLocker files(&m_statusFileMutex);
        {
            QMutexLocker lock(pTableMutex);
            *pListPrinterManager = GetInitPrinterList(list);
        }
        RemoveStaleStatusFiles(list);
    }
    SavePrinterInfo(list, changed);
    m_bFirstPass = false;

    QMutexLocker lock(pTableMutex);
    for (stPrinterManager& row : *pListPrinterManager)
        row.bQueryEnable = true;
}

bool TrdDeviceManage::RunCycle()
{
    RunPass();
    return WaitForSleep(5000);
}

} // namespace printwatch
