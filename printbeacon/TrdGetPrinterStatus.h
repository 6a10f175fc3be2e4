// The tray assistant's status worker for one table index: looks at its
// queue's status file every second, decodes it when it changed, writes the
// result into the shared table and tells the window when the state changed.
#pragma once

#include "BeaconPaths.h"
#include "PrinterInfo.h"
#include "UtilThreadBase.h"

#include <QDateTime>
#include <QList>
#include <QMutex>

namespace printbeacon {

class TrdGetPrinterStatus : public UtilThreadBase {
    Q_OBJECT
public:
    static constexpr int kRecvBufSize = 2048;
    // Failed reads in a row after which the printer shows Off-line.
    static constexpr int kMaxFailCount = 10;

    explicit TrdGetPrinterStatus(QObject* parent = nullptr);

    void SetPaths(const BeaconPaths& paths) { m_paths = paths; }

    // 1 status file unchanged (not read), 0 read and decoded, -1 missing,
    // unreadable or not decodable.
    int GetPrinterStatusFile(const QString& queue, bool force);
    // Decodes a reply into the working copy's state; 0 decoded, -1 not.
    int CheckPrinterStatus(const unsigned char* buf, unsigned long len);
    // True when the states differ in what the window shows.
    static bool CheckStatusChange(const stPrinterState& a, const stPrinterState& b);
    // Queue names that `cancel` would take for an option are never passed.
    static bool IsSafeQueueName(const QString& name);

    // One cycle of the status loop; true when the quit flag ended it.
    bool RunCycle() override;

    // The working copy of the served row.
    stPrinterManager stPrinter;

signals:
    void SgnUpdatePrinterStatus(int index);

private:
    void CancelPrinterJob(const QString& queue);

    unsigned char byRecvBuf[kRecvBufSize] = {};
    QDateTime dtLastModified;
    BeaconPaths m_paths;
};

} // namespace printbeacon
