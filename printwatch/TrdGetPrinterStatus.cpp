/*
 * Runs the status worker of one table index. Each cycle copies its row of the shared printer table
 * under the table lock and decides from the row's connection type and state whether to ask the
 * printer and how long to wait. It then asks the printer over USB or UDP and decodes the reply
 * into the copy's state. A reply that differs from the last one, or that has no status file yet,
 * is written to the queue's status file under the device loop's status-file lock, but only while
 * the row still holds the same queue. The queue's jobs are listed ten times per cycle, and the
 * copy is written back into the table at the cycle's end.
 */
#include "TrdGetPrinterStatus.h"

#include "ExchangeResult.h"
#include "JobListing.h"
#include "PrinterRequest.h"
#include "UtilLibusb.h"
#include "UtilLog.h"
#include "UtilPrinterStatus.h"
#include "UtilProcess.h"
#include "UtilStatusIdParser.h"
#include "UtilUdpExchange.h"

#include "SafeOpen.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTextCodec>
#include <QTime>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Decodes what the program left in the capture file. With firstLineOnly the text is cut after the
// first newline, which is kept, so "a\nb\n" becomes "a\n"; content with no newline is kept whole.
QString readCapture(const QString& path, bool firstLineOnly, QTextCodec* codec)
{
    QByteArray content;
    TakeCapture(path, content);
    if (firstLineOnly) {
        const int end = content.indexOf('\n');
        if (end >= 0)
            content.truncate(end + 1);
    }
    return codec->toUnicode(content);
}

} // namespace

namespace printwatch {

TrdGetPrinterStatus::TrdGetPrinterStatus(QObject* parent)
    : UtilThreadBase(parent), pCodec(QTextCodec::codecForName("UTF-8"))
{
}

bool TrdGetPrinterStatus::IndexInTable()
{
    QMutexLocker lock(pTableMutex);
    return iIndex >= 0 && iIndex < pListPrinterManager->size();
}

bool TrdGetPrinterStatus::RunCycle()
{
    if (!pListPrinterManager || !pTableMutex)
        return WaitForSleep(1000);
    int interval = 1000;
    if (!IndexInTable())
        return WaitForSleep(1000);
    if (!CheckNeedStatus(interval))
        return WaitForSleep(interval);
    {
        // The index is checked again under the lock because the device loop may have shortened the
        // table since CheckNeedStatus looked.
        QMutexLocker lock(pTableMutex);
        if (iIndex >= pListPrinterManager->size())
            return WaitForSleep(1000);
        stPrinter = pListPrinterManager->at(iIndex);
    }

    if (stPrinter.bQueryEnable) {
        const QString& name = stPrinter.stInfo.strName;
        LOG_WRITE("try to connect %s", name.toLocal8Bit().constData());
        const bool usb = stPrinter.stInfo.iConnectType == CONNECT_USB;
        const int ret = usb ? GetPrinterStatusUSB(stPrinter.stInfo.strPort)
                            : GetPrinterStatusUDP(stPrinter.stInfo.strPort);
        if (ret < 0) {
            LOG_WRITE("connect %s fail, ret = %d", name.toLocal8Bit().constData(), ret);
            // A USB failure means offline only when the device was not found. A UDP failure raises
            // the copy's fail count and means offline once the count passes 5, that is, on the
            // sixth counted failure.
            const bool offline = usb ? ret == ExchangeResult::StatusDeviceGone : ++stPrinter.stState.iFailCount > 5;
            if (offline)
                SetOffline();
        }
    }

    // The cycle's wait is cut into ten slices, each after a job check: an interval of 1500 ms
    // gives ten checks about 150 ms apart. A quit during a slice ends the cycle at once with true,
    // and the copy is not written back.
    for (int i = 0; i < 10; ++i) {
        CheckJobStatus();
        if (WaitForSleep(interval / 10))
            return true;
    }

    // The copy goes back only if the row still names the same queue. The row's own bQueryEnable is
    // kept over the copy's, so a change the table got during the cycle is not undone.
    QMutexLocker lock(pTableMutex);
    if (iIndex < pListPrinterManager->size()) {
        stPrinterManager& row = (*pListPrinterManager)[iIndex];
        if (IsSameQueue(row.stInfo, stPrinter.stInfo)) {
            stPrinter.bQueryEnable = row.bQueryEnable;
            row = stPrinter;
        }
    }
    return false;
}

void TrdGetPrinterStatus::SetOffline()
{
    // The table sees the offline state only when the cycle writes the copy back.
    QFile::remove(m_paths.statusFile(stPrinter.stInfo.strName));
    SetStPrinterStateOffline(stPrinter.stState);
}

// USB rows are always asked, every 1500 ms. Network rows that are not Ready are asked every 10000
// ms when offline and every 1000 ms otherwise. An index outside the table gives false with 1000
// ms.
bool TrdGetPrinterStatus::CheckNeedStatus(int& interval)
{
    int connectType = CONNECT_NONE;
    int status = PRINTER_STATUS_OFFLINE;
    QString name;
    {
        QMutexLocker lock(pTableMutex);
        if (iIndex < 0 || iIndex >= pListPrinterManager->size()) {
            interval = 1000;
            return false;
        }
        const stPrinterManager& row = pListPrinterManager->at(iIndex);
        connectType = row.stInfo.iConnectType;
        status = row.stState.enCurrentStatus;
        name = row.stInfo.strName;
    }
    if (connectType == CONNECT_USB) {
        interval = 1500;
        return true;
    }
    interval = 100;
    if (status != PRINTER_STATUS_READY) {
        interval = status == PRINTER_STATUS_OFFLINE ? 10000 : 1000;
        return true;
    }

    // A Ready network printer is asked only while its queue prints.
    QDir().mkpath(m_paths.cfgDir());
    // The capture file is named by index, so index 0 uses printer_0.tmp. Only the first line of
    // lpstat -p is looked at.
    const QString capture = m_paths.cfgDir() + QString::asprintf("/printer_%d.tmp", iIndex);
    RunProgramToFile(m_paths.lpstat, {"-p", name}, capture);
    if (QueueLineShowsPrinting(readCapture(capture, true, pCodec))) {
        interval = 1000;
        return true;
    }
    // A Ready printer that is not printing is not asked, and the caller waits the 100 ms set above
    // before looking again.
    return false;
}

bool TrdGetPrinterStatus::GetPrinterVidPid(const QString& port, int& vid, int& pid)
{
    return ::GetPrinterVidPid(port, vid, pid, c_stModelRowsService);
}

int TrdGetPrinterStatus::GetPrinterStatusUSB(const QString& port)
{
    int vid = 0;
    int pid = 0;
    if (!GetPrinterVidPid(port, vid, pid))
        return ExchangeResult::StatusNoModel;
    try {
        unsigned char buf[PrinterRequest::kUsbBufferSize] = {};
        int received = 0;
        {
            // The inner block ends the exchange object's life before the reply is decoded.
            UsbExchange usb(vid, pid);
            const int rc = OpenStatusInterface(usb, port, true);
            if (rc < 0)
                return rc;
            // The reply lands kUsbReplyOffset bytes into buf, and the length handed on counts
            // those leading zero bytes. A 20-byte reply is therefore decoded as 20 plus the offset
            // bytes from the buffer's start.
            received = usb.ControlIn(PrinterRequest::kUsbStatusRequest,
                                     buf + PrinterRequest::kUsbReplyOffset,
                                     PrinterRequest::kUsbLength, PrinterRequest::kUsbTimeoutMs);
        }
        if (received < 0)
            return ExchangeResult::StatusNotDecodable;
        return CheckPrinterStatus(buf, static_cast<unsigned long>(received)
                                           + PrinterRequest::kUsbReplyOffset);
    } catch (...) {
        LOG_WRITE("throw error");
        return ExchangeResult::StatusQueryException;
    }
}

int TrdGetPrinterStatus::OpenStatusInterface(UsbExchange& usb, const QString& port,
                                             bool claimCodeInLog)
{
    if (usb.Init() != 0) {
        LOG_WRITE("Init Error");
        return ExchangeResult::StatusInitFailed;
    }
    UsbSearchDetail detail;
    // On a failed search the details are tested in this order: the listing failed, a descriptor
    // failed, the last search call failed, and otherwise no device matched.
    if (usb.FindDevice(port, SerialChoice::FirstPrefix, &detail) != 0) {
        if (detail.iListResult < 0) {
            LOG_WRITE("Get Device Error");
            return ExchangeResult::StatusListFailed;
        }
        if (detail.iFailedDescriptor >= 0)
            return ExchangeResult::StatusDescriptorFailed;
        if (detail.bLastCallFailed) {
            LOG_WRITE("*** get_device_descriptor failed!");
            return ExchangeResult::StatusDescriptorFailed;
        }
        LOG_WRITE("Cannot open device");
        return ExchangeResult::StatusDeviceGone;
    }
    if (usb.Open() != 0) {
        LOG_WRITE("Cannot open device");
        return ExchangeResult::StatusDeviceGone;
    }
    const int rc = usb.Claim(0);
    if (rc < 0) {
        if (claimCodeInLog)
            LOG_WRITE("Cannot Claim Interface,ret = %d", rc);
        else
            LOG_WRITE("Cannot Claim Interface");
        return ExchangeResult::StatusClaimFailed;
    }
    return ExchangeResult::Ok;
}

int TrdGetPrinterStatus::GetPrinterStatusUDP(const QString& host)
{
    if (host.isEmpty())
        return ExchangeResult::StatusNotDecodable;
    // Only a dotted IPv4 address is taken; names are never resolved. The
    // socket is connected, so it takes datagrams from the printer asked only.
    unsigned char buf[2048];
    int n = -1;
    const int rc = UdpSendRecvData(host, PrinterRequest::kStatusPort, PrinterRequest::kStatusRequest,
                                   sizeof PrinterRequest::kStatusRequest, buf, sizeof buf, &n,
                                   m_iRecvTimeoutMs);
    if (rc == ExchangeResult::UdpBadAddress)
        LOG_WRITE("bad printer address");
    if (rc < 0)
        return rc;
    // Replies of 7 bytes or fewer count as no reply and are not decoded.
    if (n <= 7)
        return ExchangeResult::UdpNoReply;
    return CheckPrinterStatus(buf, static_cast<unsigned long>(n));
}

bool TrdGetPrinterStatus::WriteStatusFile(const unsigned char* buf, unsigned long len)
{
    // Only for a queue still in the table: the device loop replaces the
    // table and then removes the files of queues that left, both under the
    // status-file lock, so a reply that arrives late never brings one back.
    QMutexLocker files(pStatusFileMutex);
    // The status-file lock is taken before the table lock that RowStillServed takes. The result is
    // false when the row has left.
    if (!RowStillServed())
        return false;
    // Written under a temporary name and renamed, so readers never see a
    // half-written file.
    return safeopen::replaceFileBytes(
        QFile::encodeName(m_paths.statusFile(stPrinter.stInfo.strName)).toStdString(), buf, len, 0644);
}

bool TrdGetPrinterStatus::RowStillServed()
{
    QMutexLocker lock(pTableMutex);
    if (!pListPrinterManager || iIndex < 0 || iIndex >= pListPrinterManager->size())
        return false;
    // The same index is not enough, because a pass can put another queue at this index;
    // IsSameQueue tells them apart.
    return IsSameQueue(pListPrinterManager->at(iIndex).stInfo, stPrinter.stInfo);
}

int TrdGetPrinterStatus::CheckPrinterStatus(const unsigned char* buf, unsigned long len)
{
    QDir().mkpath(m_paths.cfgDir());
    const bool exists = QFileInfo::exists(m_paths.statusFile(stPrinter.stInfo.strName));
    // The file is written before decoding, so a reply that fails to decode still reaches it.
    const bool changed = exists ? CheckRecvBufChange(buf, len) : true;
    if (changed)
        WriteStatusFile(buf, len);

    UtilPrinterStatus parser;
    if (!parser.parseRecvBuf(buf, len))
        return ExchangeResult::StatusNotDecodable;
    FillPrinterState(parser, stPrinter.stState);

    if (!parser.errorCodes().isEmpty()) {
        QStringList codes;
        for (quint64 code : parser.errorCodes())
            codes << QString::number(code);
        qDebug().noquote() << QTime::currentTime().toString("hh:mm:ss.zzz") << "error" << codes;
    }
    if (!parser.warningCodes().isEmpty()) {
        QStringList codes;
        for (quint64 code : parser.warningCodes())
            codes << QString::number(code);
        qDebug().noquote() << QTime::currentTime().toString("hh:mm:ss.zzz") << "warn" << codes;
    }
    return ExchangeResult::Ok;
}

bool TrdGetPrinterStatus::CheckRecvBufChange(const unsigned char* buf, unsigned long len)
{
    // Only the first 2048 bytes are kept and compared, along with the full length. The buffer is
    // zeroed first so a shorter reply keeps none of an older one's tail. A 30-byte reply after a
    // 40-byte one counts as changed by its length alone.
    const unsigned long kept = len < sizeof byLastRecvBuf ? len : sizeof byLastRecvBuf;
    if (static_cast<unsigned long>(iLastRecvLen) == len && std::memcmp(byLastRecvBuf, buf, kept) == 0)
        return false;
    iLastRecvLen = static_cast<int>(len);
    std::memset(byLastRecvBuf, 0, sizeof byLastRecvBuf);
    std::memcpy(byLastRecvBuf, buf, kept);
    return true;
}

int TrdGetPrinterStatus::CheckJobStatus()
{
    // The user is the last component of the home path, so /home/user gives user.
    const QString user = QFileInfo(QDir::homePath()).fileName();
    QDir().mkpath(m_paths.cfgDir());
    const QString capture = m_paths.cfgDir() + QString::asprintf("/printjob_%d.tmp", iIndex);
    RunProgramToFile(m_paths.lpstat,
                     {"-u", user, "-W", "all", "-l", "-o", stPrinter.stInfo.strName}, capture);
    // The listing is parsed against the previous job states. Each cancel request it reports sends
    // one USB cancel to the queue's port.
    const JobListingResult result = ParseJobListing(readCapture(capture, false, pCodec),
                                                    stPrinter.listJobState);
    for (int i = 0; i < result.iCancelRequests; ++i)
        CancelPrinterJob(stPrinter.stInfo.strPort);
    stPrinter.listJobState = result.listJobState;
    return 0;
}

// Returns ControlIn's byte count, a negative open code or a Cancel code. The bytes read in reply
// to the cancel request are not looked at.
int TrdGetPrinterStatus::CancelPrinterJob(const QString& port)
{
    int vid = 0;
    int pid = 0;
    if (!GetPrinterVidPid(port, vid, pid))
        return ExchangeResult::CancelNoModel;
    try {
        UsbExchange usb(vid, pid);
        const int rc = OpenStatusInterface(usb, port, false);
        if (rc < 0)
            return rc;
        unsigned char buf[PrinterRequest::kUsbBufferSize] = {};
        return usb.ControlIn(PrinterRequest::kUsbCancelRequest,
                             buf + PrinterRequest::kUsbReplyOffset, PrinterRequest::kUsbLength,
                             PrinterRequest::kUsbTimeoutMs);
    } catch (...) {
        LOG_WRITE("throw error");
        return ExchangeResult::CancelException;
    }
}

} // namespace printwatch
