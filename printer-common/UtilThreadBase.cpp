/*
 * Shared worker base: SlotThreadQuit sets the atomic quit flag from another thread, and
 * WaitForSleep and the RunCycle overrides read it on the worker's thread.
 */
#include "UtilThreadBase.h"

#include <QDir>
#include <QMutexLocker>
#include <QThread>

UtilThreadBase::UtilThreadBase(QObject* parent) : QObject(parent) {}

bool UtilThreadBase::WaitForSleep(int ms)
{
    constexpr int kSlice = 500;
    // E.g. 1200 ms: the quit flag is checked before each of two 500 ms slices, then 200 ms pass
    // unchecked and bQuit is returned after them; 300 ms sleeps once and then returns bQuit.
    for (int i = 0; i < ms / kSlice; ++i) {
        if (bQuit)
            return true;
        Sleep(kSlice);
    }
    if (ms % kSlice > 0)
        Sleep(ms % kSlice);
    return bQuit;
}

void UtilThreadBase::Init(QList<stPrinterManager>* table, QMutex* tableMutex)
{
    pListPrinterManager = table;
    pTableMutex = tableMutex;
}

void UtilThreadBase::Init(int index, QList<stPrinterManager>* table, QMutex* tableMutex)
{
    iIndex = index;
    Init(table, tableMutex);
}

void UtilThreadBase::SlotTaskStart()
{
    RunLoopOnce([this] { return RunCycle(); });
}

void UtilThreadBase::SlotThreadQuit()
{
    bQuit = true;
}

bool UtilThreadBase::ListChanged(const QList<stPrinterInfo>& list, bool compareUri)
{
    // The table lock is held for the whole comparison. Entries match by index, so a reordered list
    // counts as changed.
    QMutexLocker lock(pTableMutex);
    if (list.size() != pListPrinterManager->size())
        return true;
    for (int i = 0; i < list.size(); ++i) {
        const stPrinterInfo& old = pListPrinterManager->at(i).stInfo;
        if (list[i].strName != old.strName || list[i].strPort != old.strPort
            || (compareUri && list[i].strURI != old.strURI))
            return true;
    }
    return false;
}

void UtilThreadBase::RunLoopOnce(const std::function<bool()>& cycle)
{
    if (bStarted)
        return;
    bStarted = true;
    // There is no pause between cycles; any waiting happens inside cycle, e.g. through
    // WaitForSleep.
    while (!cycle()) {
    }
}

bool UtilThreadBase::MakePathExist(const QString& path)
{
    return QDir().mkpath(path);
}

void UtilThreadBase::Sleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}
