/*
 * Runs one status worker per table index. Each cycle copies its row under the table mutex, reads
 * and decodes the queue's status file without the lock, then locks again, checks that the same
 * queue still sits at the index and writes the state back. A change in shown state emits
 * SgnUpdatePrinterStatus, and stepping into Canceling job runs the cancel program for the queue
 * once.
 */
#include "TrdGetPrinterStatus.h"

#include "SafeOpen.h"
#include "UtilLog.h"
#include "UtilPrinterStatus.h"
#include "UtilProcess.h"
#include "UtilStatusIdParser.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The modification time of `path` itself (a link is not followed); null when
// nothing is there.
QDateTime ModificationTime(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return QDateTime();
    // Kept in milliseconds, so writes within one second still compare unequal where sub-second
    // times exist. For example, 10 s plus 250000000 ns gives 10250.
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace

namespace printbeacon {

TrdGetPrinterStatus::TrdGetPrinterStatus(QObject* parent) : UtilThreadBase(parent) {}

bool TrdGetPrinterStatus::IsSafeQueueName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith('-');
}

int TrdGetPrinterStatus::GetPrinterStatusFile(const QString& queue, bool force)
{
    const QByteArray path = QFile::encodeName(m_paths.statusFile(queue));
    const QDateTime modified = ModificationTime(path);
    if (modified.isNull()) {
        // Forgetting the time makes the next file that appears get read, even if it carries the
        // old time.
        dtLastModified = QDateTime();
        return -1;
    }
    if (!force && modified == dtLastModified)
        return 1;
    // The time is stored before the read, so an unchanged file whose read failed is not reread
    // unless forced.
    dtLastModified = modified;

    // The service's folder is read without following a link, and only a
    // regular file is read.
    safeopen::UniqueFd fd = safeopen::openRead(path.toStdString());
    if (!fd)
        return -1;
    // Bytes past the read length stay zero, and a longer file is cut at kRecvBufSize bytes.
    std::memset(byRecvBuf, 0, sizeof byRecvBuf);
    size_t total = 0;
    while (total < sizeof byRecvBuf) {
        const ssize_t n = ::read(fd.get(), byRecvBuf + total, sizeof byRecvBuf - total);
        // An interrupted read is retried rather than counted as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            LOG_WRITE("read error %s", path.constData());
            return -1;
        }
        if (n == 0)
            break;
        total += size_t(n);
    }
    fd.close();
    return CheckPrinterStatus(byRecvBuf, total);
}

int TrdGetPrinterStatus::CheckPrinterStatus(const unsigned char* buf, unsigned long len)
{
    return DecodePrinterReply(buf, len, stPrinter.stState) ? 0 : -1;
}

bool TrdGetPrinterStatus::CheckStatusChange(const stPrinterState& a, const stPrinterState& b)
{
    return a.listError != b.listError || a.listWarning != b.listWarning
           || a.enCurrentStatus != b.enCurrentStatus || a.dwRemainingToner != b.dwRemainingToner
           || a.dwBlackInkRemainer != b.dwBlackInkRemainer
           || a.dwBlueInkRemainer != b.dwBlueInkRemainer
           || a.dwRedInkRemainer != b.dwRedInkRemainer
           || a.dwYellowInkRemainer != b.dwYellowInkRemainer;
}

void TrdGetPrinterStatus::CancelPrinterJob(const QString& queue)
{
    LOG_WRITE("cancel by printer %s", queue.toLocal8Bit().constData());
    // A name beginning with '-' would reach the cancel program as an option.
    if (!IsSafeQueueName(queue)) {
        LOG_WRITE("queue name refused for cancel: %s", queue.toLocal8Bit().constData());
        return;
    }
    RunProgram(m_paths.cancelProgram, {queue});
}

bool TrdGetPrinterStatus::RunCycle()
{
    if (!pListPrinterManager || !pTableMutex || iIndex < 0)
        return WaitForSleep(1000);
    {
        QMutexLocker lock(pTableMutex);
        // The device worker may have shrunk the table, so an index past its end only waits.
        if (iIndex >= pListPrinterManager->size()) {
            lock.unlock();
            return WaitForSleep(1000);
        }
        const stPrinterManager& row = pListPrinterManager->at(iIndex);
        stPrinter.stInfo = row.stInfo;
        stPrinter.stState = row.stState;
    }

    // While the row is Off-line, the file is read every cycle even when its time is unchanged.
    const bool force = stPrinter.stState.enCurrentStatus == PRINTER_STATUS_OFFLINE;
    const int ret = GetPrinterStatusFile(stPrinter.stInfo.strName, force);
    stPrinterState& state = stPrinter.stState;
    // Only failed reads count; an unchanged file (1) does not. The count lives in the state and
    // goes back to the table with it, so the eleventh failure sets Off-line.
    if (ret < 0 && ++state.iFailCount > kMaxFailCount)
        SetStPrinterStateOffline(state);

    bool changed = false;
    bool wasCanceling = false;
    {
        QMutexLocker lock(pTableMutex);
        if (iIndex >= pListPrinterManager->size()) {
            lock.unlock();
            return WaitForSleep(1000);
        }
        stPrinterManager& row = (*pListPrinterManager)[iIndex];
        // If the table was replaced and another queue now sits here, this cycle's result is
        // dropped.
        if (!IsSameQueue(row.stInfo, stPrinter.stInfo)) {
            lock.unlock();
            return WaitForSleep(1000);
        }
        changed = CheckStatusChange(row.stState, state);
        // Read before the overwrite, so the cancel runs only on the step into Canceling job and
        // not on later changes while the row stays there.
        wasCanceling = row.stState.enCurrentStatus == PRINTER_STATUS_CANCELING_JOB;
        row.stInfo = stPrinter.stInfo;
        row.stState = state;
    }

    if (changed) {
        if (state.enCurrentStatus == PRINTER_STATUS_CANCELING_JOB && !wasCanceling)
            CancelPrinterJob(stPrinter.stInfo.strName);
        emit SgnUpdatePrinterStatus(iIndex);
    }
    return WaitForSleep(1000);
}

} // namespace printbeacon
