// Base of the printer programs' workers: a start flag, a quit flag set from
// other threads, and sleeping in slices that watch the quit flag.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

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
    // A worker's loop, entered once: a second start returns at once. Runs
    // `cycle` until it returns true (the quit flag ended it).
    void RunLoopOnce(const std::function<bool()>& cycle);
    // One plain sleep; tests replace it to run without waiting.
    virtual void Sleep(int ms);
};
