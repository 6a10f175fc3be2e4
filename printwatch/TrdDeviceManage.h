// The device loop of the service: every 5 seconds it reads CUPS's queues,
// keeps those of supported models, starts a status worker per new table
// index, removes stale status files and rewrites the printer list file.
#pragma once

#include "PrinterInfo.h"
#include "UtilThreadBase.h"
#include "WatchPaths.h"

#include <QList>
#include <QMutex>

class QThread;
class QTextCodec;

namespace printwatch {

class TrdGetPrinterStatus;

class TrdDeviceManage : public UtilThreadBase {
    Q_OBJECT
public:
    explicit TrdDeviceManage(QObject* parent = nullptr);
    // Stops and frees the workers. The service never gets here; tests do.
    ~TrdDeviceManage() override;

    void SetPaths(const WatchPaths& paths) { m_paths = paths; }

    QList<stPrinterInfo> GetPrinterInfo(bool checkDriver);
    bool CheckDriverMatch(const QString& queue, QString& modelName);
    QList<stPrinterManager> GetInitPrinterList(const QList<stPrinterInfo>& list);
    void SavePrinterInfo(const QList<stPrinterInfo>& list, bool force);
    void WriteHeartbeat();
    void InitStPrinterInfo(stPrinterInfo& info) { ::InitStPrinterInfo(info); }
    void InitStPrinterState(stPrinterState& state) { ::InitStPrinterState(state); }

    // One pass of the device loop, without its wait.
    void RunPass();
    int StatusWorkerCount() const { return listStatusWorker.size(); }
    // Held from a worker's "still in the table" test to its status-file
    // write, and by the pass from the table's replacement to the removal of
    // stale status files.
    QMutex* StatusFileLock() { return &m_statusFileMutex; }

    // Reads a regular file (no link at its name, no FIFO or device) and
    // splits it at line ends; false when it cannot be read.
    static bool ReadFileLines(const QString& path, QList<QByteArray>& lines);

    // Queue names that would act as an option or a path are refused.
    static bool IsSafeQueueName(const QString& name);

signals:
    void SgnUpdatePrinterList();
    void SgnStatusThreadStart();
    void SgnThreadQuit();

protected:
    // One pass, then the wait of 5 s.
    bool RunCycle() override;

private:
    void ReadDeviceUri(const QString& line, stPrinterInfo& record);
    void RemoveStaleStatusFiles(const QList<stPrinterInfo>& list);
    void StartWorkers(int count);

    QList<TrdGetPrinterStatus*> listStatusWorker;
    QList<QThread*> listStatusThread;
    QTextCodec* pCodec = nullptr;
    WatchPaths m_paths;
    bool m_bFirstPass = true;
    QMutex m_statusFileMutex;
};

} // namespace printwatch
