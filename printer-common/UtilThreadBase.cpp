#include "UtilThreadBase.h"

#include <QDir>
#include <QThread>

UtilThreadBase::UtilThreadBase(QObject* parent) : QObject(parent) {}

bool UtilThreadBase::WaitForSleep(int ms)
{
    constexpr int kSlice = 500;
    for (int i = 0; i < ms / kSlice; ++i) {
        if (bQuit)
            return true;
        Sleep(kSlice);
    }
    if (ms % kSlice > 0)
        Sleep(ms % kSlice);
    return bQuit;
}

void UtilThreadBase::RunLoopOnce(const std::function<bool()>& cycle)
{
    if (bStarted)
        return;
    bStarted = true;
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
