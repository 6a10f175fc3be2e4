// The status worker of one table index: asks its printer over USB or UDP,
// keeps the queue's status file, follows the queue's jobs and writes its
// working copy back into the shared printer table.
#pragma once

#include "PrinterInfo.h"
#include "UtilThreadBase.h"
#include "WatchPaths.h"

#include <QList>
#include <QMutex>

class QTextCodec;
class UsbExchange;

namespace printwatch {

class TrdGetPrinterStatus : public UtilThreadBase {
    Q_OBJECT
public:
    explicit TrdGetPrinterStatus(QObject* parent = nullptr);

    void SetPaths(const WatchPaths& paths) { m_paths = paths; }
    // The device loop's lock over status files and table replacement.
    void SetStatusFileLock(QMutex* mutex) { pStatusFileMutex = mutex; }
    // The wait for a UDP reply; 2000 ms in the service.
    void SetReceiveTimeout(int ms) { m_iRecvTimeoutMs = ms; }

    // One cycle of the status loop; true when the quit flag ended it.
    bool RunCycle() override;

    bool CheckNeedStatus(int& interval);
    int GetPrinterStatusUSB(const QString& port);
    int GetPrinterStatusUDP(const QString& host);
    int CheckPrinterStatus(const unsigned char* buf, unsigned long len);
    bool CheckRecvBufChange(const unsigned char* buf, unsigned long len);
    bool GetPrinterVidPid(const QString& port, int& vid, int& pid);
    int CheckJobStatus();
    int CancelPrinterJob(const QString& port);

    // The working copy of the served row.
    stPrinterManager stPrinter;

signals:
    void SgnUpdatePrinterStatus(int index);

private:
    bool IndexInTable();
    // Opens the USB printer of `port` and claims interface 0; 0 or the
    // query's negative code.
    int OpenStatusInterface(UsbExchange& usb, const QString& port, bool claimCodeInLog);
    void SetOffline();
    bool WriteStatusFile(const unsigned char* buf, unsigned long len);
    // True when the row at iIndex still holds the working copy's queue.
    bool RowStillServed();

    QMutex* pStatusFileMutex = nullptr;
    int iLastRecvLen = 0;
    unsigned char byLastRecvBuf[2048] = {};
    QTextCodec* pCodec = nullptr;  // decodes lpstat's output
    int m_iRecvTimeoutMs = 2000;
    WatchPaths m_paths;
};

} // namespace printwatch
