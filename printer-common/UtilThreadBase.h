// Base of the printer programs' workers: a start flag, a quit flag set from
// other threads, sleeping in slices that watch the quit flag, and the shared
// printer table that the workers read and write.
#pragma once

#include "PrinterInfo.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QMutex;

class UtilThreadBase : public QObject {
    Q_OBJECT
public:
    explicit UtilThreadBase(QObject* parent = nullptr);

    // Sleeps `ms` in slices of 500 ms, returning early when bQuit is set;
    // returns bQuit.
    bool WaitForSleep(int ms);
    static bool MakePathExist(const QString& path);

    // Stores the shared printer table and its lock.
    void Init(QList<stPrinterManager>* table, QMutex* tableMutex);
    // Stores the table index served, with the table and its lock.
    void Init(int index, QList<stPrinterManager>* table, QMutex* tableMutex);

    bool bStarted = false;
    std::atomic<bool> bQuit{false};

public slots:
    // The worker's loop: RunCycle until it reports the quit flag; returns at
    // once when the loop was started before.
    void SlotTaskStart();
    void SlotThreadQuit();

protected:
    // One cycle of the worker's loop; true when the quit flag ended it.
    virtual bool RunCycle() { return true; }
    // True when `list` differs from the table: in its size or, at any index,
    // in the queue name, the port or (with `compareUri`) the device URI.
    bool ListChanged(const QList<stPrinterInfo>& list, bool compareUri);
    // A worker's loop, entered once: a second start returns at once. Runs
    // `cycle` until it returns true (the quit flag ended it).
    void RunLoopOnce(const std::function<bool()>& cycle);
    // One plain sleep; tests replace it to run without waiting.
    virtual void Sleep(int ms);

    int iIndex = -1;
    QList<stPrinterManager>* pListPrinterManager = nullptr;
    QMutex* pTableMutex = nullptr;
};
