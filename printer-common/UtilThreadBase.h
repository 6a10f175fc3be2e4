// Base of the printer programs' workers: a start flag, a quit flag set from
// other threads, and sleeping in slices that watch the quit flag.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>

class UtilThreadBase : public QObject {
    Q_OBJECT
public:
    explicit UtilThreadBase(QObject* parent = nullptr);

    // Sleeps `ms` in slices of 500 ms, returning early when bQuit is set;
    // returns bQuit.
    bool WaitForSleep(int ms);
    static bool MakePathExist(const QString& path);

    bool bStarted = false;
    std::atomic<bool> bQuit{false};

protected:
    // One plain sleep; tests replace it to run without waiting.
    virtual void Sleep(int ms);
};
