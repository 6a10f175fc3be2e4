/*
 * Serves one client in its own process. run reads 4-byte command words; dispatch reads the
 * matching fixed-size request, calls the USB or network scanner layer, and sends the reply while
 * holding the send lock. A scan start forks a data process. That process reads the scanner's
 * stream, writes each page into a numbered page file, and sends one record per data block, taking
 * the same lock, so its records never interleave with the connection's replies. The connection
 * remembers the device handles and data sockets it has handed out, and turns any other value into
 * -1 before use. An abort holds the lock while it kills the data process and waits for it to end.
 */
#include "connection.h"

#include "daemonHelper.h"
#include "pageFiles.h"
#include "relayPaths.h"
#include "tcpcommanddef.h"
#include "usbcommanddef.h"
#include "usbdevice.h"
#include "vemoLog.h"

#include "SafeOpen.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// A data-socket value that names no descriptor at all.
constexpr int kNotHandedOut = -2;
// Data blocks relayed with one page-file write and one send of records.
constexpr size_t kBatchBlocks = 64;
// Every data record has the same size, so a batch of records is a flat byte array, and a count of
// bytes sent divides into a count of whole records.
constexpr size_t kRecordSize = WireSize<TCPRecordRes>::value;

int pidfdOpen(pid_t pid)
{
    // A pidfd refers to one process and becomes readable when that process exits, so a pid that is
    // later reused is never signalled or polled.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int sig)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

} // namespace

// The page file being written by a data process. The scan folder is
// writable by every user: a link, FIFO or another user's file planted at a
// page-file name is refused, never followed or opened.
class PageFile {
public:
    // Closes the open page and creates the next one, truncated.
    bool create(const std::string& name)
    {
        // The open page is closed first, so after a failed create no page is open and isOpen
        // returns false.
        fd_.reset();
        // Mode 0666 is the requested permission before the umask is applied.
        fd_ = safeopen::openWrite(name, safeopen::Write::Truncate, 0666);
        return fd_.valid();
    }
    bool isOpen() const { return fd_.valid(); }
    bool append(const char* data, size_t size) { return safeopen::writeAll(fd_.get(), data, size); }
    size_t appendBlocks(iovec* blocks, size_t count) { return writeBlocks(fd_.get(), blocks, count); }
    void close() { fd_.reset(); }

private:
    safeopen::UniqueFd fd_;
};

namespace {

// The send lock as a data process that holds its log lines takes it: the
// lines go out before it waits for the lock.
class DataSendGuard {
public:
    // Trying without waiting first avoids a flush when the lock is free. When the lock must be
    // waited for, the held log lines are written out before the wait.
    explicit DataSendGuard(SendLock& lock) : lock_(lock)
    {
        if (!lock_.tryLock()) {
            VemoFlushDbg();
            lock_.lock();
        }
    }
    ~DataSendGuard() { lock_.unlock(); }
    DataSendGuard(const DataSendGuard&) = delete;
    DataSendGuard& operator=(const DataSendGuard&) = delete;

private:
    SendLock& lock_;
};

} // namespace

DataProcess::~DataProcess()
{
    release();
}

void DataProcess::release()
{
    // Both fields are reset, so a later adopt or killAndWait finds no process.
    if (pidfd_ >= 0)
        close(pidfd_);
    pidfd_ = -1;
    pid_ = 0;
}

void DataProcess::adopt(pid_t pid)
{
    // Only the earlier pidfd is closed; an earlier data process that is still running is not
    // killed.
    release();
    pid_ = pid;
    pidfd_ = pidfdOpen(pid);
    // If pidfd_open fails, pid_ is still set, but running reports false and killAndWait does
    // nothing.
    if (pidfd_ < 0)
        VemoLogErr("pidfd_open err:%d\n", errno);
}

bool DataProcess::running() const
{
    if (pidfd_ < 0)
        return false;
    pollfd p{pidfd_, POLLIN, 0};
    // A zero timeout makes this a check that never blocks: no readable event means the process has
    // not exited yet.
    return poll(&p, 1, 0) == 0;
}

void DataProcess::killAndWait()
{
    if (pidfd_ < 0)
        return;
    // After the kill, this blocks until the pidfd becomes readable, that is, until the process has
    // exited, so the killed process writes nothing once this returns.
    if (running() && pidfdSendSignal(pidfd_, SIGKILL) == 0) {
        pollfd p{pidfd_, POLLIN, 0};
        while (poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
    }
    release();
}

Connection::Connection(int socket, const char* scanDir) : socket_(socket), scanDir_(scanDir)
{
}

template <class Req> bool Connection::receiveRequest(Req& req, const char* shortMessage)
{
    uint8_t bytes[WireSize<Req>::value];
    // One recv without MSG_WAITALL. If it returns fewer bytes than the record, the request counts
    // as failed and is not decoded.
    ssize_t n = recv(socket_, bytes, sizeof bytes, 0);
    if (n < static_cast<ssize_t>(sizeof bytes)) {
        VemoLogErr("%s\n", shortMessage);
        return false;
    }
    req = fromWire<Req>(bytes);
    return true;
}

template <class Rec> bool Connection::sendRecord(const Rec& rec)
{
    const WireBytes<Rec> bytes = toWire(rec);
    // Callers hold the send lock, so the record's bytes go out without another process's bytes in
    // between.
    return serverTcpSendWithRetry(socket_, bytes.data(), bytes.size(), 0) ==
           static_cast<ssize_t>(bytes.size());
}

bool Connection::sendInt(int32_t value)
{
    uint8_t bytes[4];
    // putLe32 writes the little-endian form used by every record.
    putLe32(bytes, static_cast<uint32_t>(value));
    return serverTcpSendWithRetry(socket_, bytes, sizeof bytes, 0) == 4;
}

void Connection::replyInt(int32_t value, const char* failMessage)
{
    // Every single-int reply is sent under the lock, so it cannot land inside a data process's
    // stream of records.
    SendLock::Guard guard(sendLock_);
    if (!sendInt(value) && failMessage)
        VemoLogErr("%s\n", failMessage);
}

int Connection::ownDevice(int32_t handle) const
{
    // Only handles returned by a find or reopen on this connection pass through; any other value
    // reaches the USB layer as -1.
    return devices_.count(handle) ? handle : -1;
}

VemoSocket Connection::ownSocket(const VemoSocket& socket) const
{
    VemoSocket own = socket;
    // In the same way, a data socket keeps its value only if a successful TCP scan start on this
    // connection handed it out.
    own.tcpFromScanner = dataSockets_.count(socket.tcpFromScanner) ? socket.tcpFromScanner : -1;
    if (!isTerminated(own.szScannerIP))
        own.szScannerIP[0] = '\0'; // not an address: every connection fails
    return own;
}

void Connection::run()
{
    while (flag) {
        uint8_t word[4];
        // MSG_WAITALL waits for all four bytes. Fewer bytes means the client closed the connection
        // or the read failed, and the loop ends.
        ssize_t n = recv(socket_, word, sizeof word, MSG_WAITALL);
        if (n < static_cast<ssize_t>(sizeof word)) {
            VemoLogInfo("pid:%d DISCONNECT FROM SERVER\n", getpid());
            break;
        }
        // For example, the bytes 0e 00 00 00 give 14, which is TCP_SCAN_START.
        const int32_t command = static_cast<int32_t>(getLe32(word));
        VemoLogInfo("pid:%d recv scanCommandType %d\n", getpid(), command);
        dispatch(command);
    }
}

void Connection::dispatch(int32_t command)
{
    // Each case reads its own request record. An unknown command reads nothing more, so the bytes
    // that follow are read as the next command word.
    switch (command) {
    case USB_FIND_DEV:
        findDevices();
        break;
    case USB_OPEN_DEV: {
        USBCommonReq req;
        if (!receiveRequest(req, "recv OpenDevReq err"))
            break;
        int result = vemo_init(ownDevice(req.devfd));
        VemoLogInfo("USB_OPEN_DEV result %d\n", result);
        replyInt(result, nullptr);
        break;
    }
    case USB_CLOSE_DEV:
        closeDevice();
        break;
    case USB_CLEAR_DEV:
    case USB_RESET_DEVEP: {
        // Clear and reset use the same request layout (USBResetDevEpReq is an alias) and differ
        // only in the call they make and their log text.
        const bool clear = command == USB_CLEAR_DEV;
        USBClearDevEpReq req;
        if (!receiveRequest(req, clear ? "recv ClearDevEpReq err" : "recv ResetDevEpReq err"))
            break;
        const int fd = ownDevice(req.devfd);
        int result = clear ? vemo_clear_halt(fd, req.ep) : vemo_resetep(fd, req.ep);
        VemoLogInfo(clear ? "USB_CLEAR_DEV result %d\n" : "USB_RESET_DEVEP result %d\n", result);
        replyInt(result, clear ? "send ClearDevEpReq result err" : "send ResetDevEpReq result err");
        break;
    }
    case USB_SCAN_START:
        usbScanStart();
        break;
    case USB_SCAN_ABORT:
        usbScanAbort();
        break;
    case USB_SCAN_LOCK: {
        USBScanLockReq req;
        if (!receiveRequest(req, "recv ScanLockReq err"))
            break;
        int result = ScanLock(ownDevice(req.devfd), &req.info);
        VemoLogInfo("USB_SCAN_LOCK result %d\n", result);
        replyInt(result, "send ScanLockReq result err");
        break;
    }
    case USB_SCAN_UNLOCK:
    case USB_SCAN_POWERON:
    case USB_SCAN_GETSIZES: {
        // The three commands that take a device handle and reply with one int share the same
        // steps, so each one just picks its function and messages.
        struct Simple {
            int (*call)(int);
            const char* shortMessage;
            const char* failMessage;
        };
        const Simple simple = command == USB_SCAN_UNLOCK
            ? Simple{ScanUnlock, "recv ScanUnlockReq err", "send ScanUnlockReq result err"}
            : command == USB_SCAN_POWERON
            ? Simple{ScanPowerOn, "recv ScanPowerOnReq err", "send ScanPowerOnReq result err"}
            : Simple{ScanGetScanSizes, "recv ScanGetSizesReq err", "send ScanGetSizesReq result err"};
        USBCommonReq req;
        if (!receiveRequest(req, simple.shortMessage))
            break;
        replyInt(simple.call(ownDevice(req.devfd)), simple.failMessage);
        break;
    }
    case USB_SCAN_ADFSTATUS: {
        USBCommonReq req;
        if (!receiveRequest(req, "recv ScanAdfStatusReq err"))
            break;
        // Set before the call, so a call that fails without writing a status still sends a defined
        // value.
        ADFStatus status = static_cast<ADFStatus>(0);
        USBScanAdfStatusRes res;
        res.result = ScanADFStatus(ownDevice(req.devfd), &status);
        res.st = status;
        // The lock is taken only after the scanner call returns, so a slow device does not keep
        // data processes waiting to send.
        SendLock::Guard guard(sendLock_);
        if (!sendRecord(res))
            VemoLogErr("send ScanAdfStatusRes err\n");
        break;
    }
    case USB_SCAN_DEVPROPERTIES: {
        USBCommonReq req;
        if (!receiveRequest(req, "recv ScanDevicePropertiesReq err"))
            break;
        USBScanDevicePropertiesRes res;
        res.result = ScanDeviceProperties(ownDevice(req.devfd), &res.st);
        SendLock::Guard guard(sendLock_);
        if (!sendRecord(res))
            VemoLogErr("send ScanDevicePropertiesRes err\n");
        break;
    }
    case TCP_SEND_OSL:
        tcpSendOsl();
        break;
    case TCP_SCAN_START:
        tcpScanStart();
        break;
    case TCP_SCAN_ABORT:
        tcpScanAbort();
        break;
    case TCP_SCAN_ADFST:
        tcpAdfStatus();
        break;
    case TCP_SCAN_DEVPROPERTIES:
        tcpDeviceProperties();
        break;
    case USB_REOPEN_DEV:
        reopenDevice();
        break;
    case CMD_DELETE_FILE:
        deleteFile();
        break;
    default:
        VemoLogErr("undefined scanCommandType %d\n", command);
        break;
    }
}

void Connection::findDevices()
{
    USBFindDevReq req;
    if (!receiveRequest(req, "recv FindDevReq err"))
        return;
    // The call fills at most kMaxUsbDevices entries. count is capped at that number so the loops
    // below never index past the vector.
    std::vector<VEMO_USB_DEV> devices(kMaxUsbDevices, VEMO_USB_DEV{});
    int count = vemo_find_device(static_cast<uint16_t>(req.vid), static_cast<uint16_t>(req.pid),
                                 devices.data(), req.compareWithPID);
    if (count > kMaxUsbDevices)
        count = kMaxUsbDevices;
    // Found devices are recorded before the reply, so the client's next open or close requests are
    // accepted. A negative count records none.
    for (int i = 0; i < count; ++i)
        devices_.insert(devices[i].fd);

    SendLock::Guard guard(sendLock_);
    // Any negative count goes out as -1, followed by no records. For example, a count of 2 sends
    // the int 2 and then two 3084-byte records.
    if (!sendInt(count < 0 ? -1 : count)) {
        VemoLogErr("send dev count err\n");
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (!sendRecord(converToDevRes(devices[i].fd, devices[i].dev_des))) {
            VemoLogErr("send FindDevRes err\n");
            return;
        }
    }
}

void Connection::closeDevice()
{
    USBCommonReq req;
    if (!receiveRequest(req, "recv CloseDevReq err"))
        return;
    const int fd = ownDevice(req.devfd);
    if (fd >= 0) {
        vemo_close_device(fd);
        devices_.erase(fd);
    }
    // The reply is always 0, even for a handle that was not owned and so closed nothing.
    VemoLogInfo("USB_CLOSE_DEV result %d\n", 0);
    replyInt(0, "send CloseDevReq result err");
}

void Connection::reopenDevice()
{
    USBReopenDevReq req;
    // A request that could not be read still gets a record with STATUS_IO_ERROR, so the client
    // always receives its 8-byte reply.
    if (!receiveRequest(req, "recv USBReopenDevReq err")) {
        SendLock::Guard guard(sendLock_);
        USBReopenDevRes res;
        res.ret = STATUS_IO_ERROR;
        sendRecord(res);
        return;
    }
    std::vector<VEMO_USB_DEV> devices(kMaxUsbDevices, VEMO_USB_DEV{});
    int count = vemo_find_device(static_cast<uint16_t>(req.vid), static_cast<uint16_t>(req.pid),
                                 devices.data(), true);
    if (count > kMaxUsbDevices)
        count = kMaxUsbDevices;
    USBReopenDevRes res;
    res.ret = STATUS_IO_ERROR;
    int chosen = -1;
    const bool serialValid = isTerminated(req.SerialNumber);
    // A serial without a terminating zero skips the search, and ret stays STATUS_IO_ERROR.
    for (int i = 0; i < count && serialValid; ++i) {
        const USBFindDevRes found = converToDevRes(devices[i].fd, devices[i].dev_des);
        if (std::strcmp(found.SerialNumber, req.SerialNumber) != 0)
            continue;
        chosen = i;
        res.fd = devices[i].fd;
        // The old handle is closed and forgotten only once a match has been found; without a match
        // it stays open and owned.
        const int old = ownDevice(req.devfd);
        if (old >= 0) {
            vemo_close_device(old);
            devices_.erase(old);
        }
        res.ret = vemo_init(res.fd);
        devices_.insert(res.fd);
        break;
    }
    // Every device found except the chosen one is closed, so the search leaves no extra
    // descriptors open.
    for (int i = 0; i < count; ++i) {
        if (i != chosen)
            vemo_close_device(devices[i].fd);
    }
    SendLock::Guard guard(sendLock_);
    sendRecord(res);
}

void Connection::deleteFile()
{
    CmdDeleteFileReq req;
    if (!receiveRequest(req, "recv CmdDeleteFileReq err"))
        return;
    // A name without a terminating zero is ignored. No reply is sent in either case.
    if (!isTerminated(req.fileName))
        return;
    deletePageFile(scanDir_, req.fileName);
}

void Connection::tcpSendOsl()
{
    TCPOSLReq req;
    if (!receiveRequest(req, "recv ScanDevicePropertiesReq err"))
        return;
    VemoSocket socket = ownSocket(req.socket);
    char* buffer = nullptr;
    int length = 0;
    TCPOSLRes res;
    res.result = vemo_send_osl(&socket, &buffer, static_cast<OSL_CMD_TYPE>(req.type), &length);
    // The length is reported only on success, so after a failure no buffer bytes follow the
    // record.
    res.bufferLen = res.result == STATUS_GOOD ? length : 0;
    {
        SendLock::Guard guard(sendLock_);
        bool sent = sendRecord(res);
        // The buffer goes out right after the record, under the same lock, so the client reads the
        // two back to back.
        if (sent && res.bufferLen > 0)
            sent = serverTcpSendWithRetry(socket_, buffer, static_cast<size_t>(res.bufferLen), 0) ==
                   res.bufferLen;
        if (!sent)
            VemoLogErr("send ScanDevicePropertiesRes err\n");
    }
    // free on a null pointer does nothing, so this also covers a call that allocated nothing.
    std::free(buffer);
}

void Connection::tcpAdfStatus()
{
    TCPCommonReq req;
    if (!receiveRequest(req, "recv ScanDevicePropertiesReq err"))
        return;
    VemoSocket socket = ownSocket(req.socket);
    ADFStatus status = static_cast<ADFStatus>(0);
    TCPADFStatusRes res;
    res.result = vemo_http_adfstatus(&socket, &status);
    res.st = status;
    SendLock::Guard guard(sendLock_);
    if (!sendRecord(res))
        VemoLogErr("send ScanDevicePropertiesRes err\n");
}

void Connection::tcpDeviceProperties()
{
    TCPCommonReq req;
    if (!receiveRequest(req, "recv ScanDevicePropertiesReq err"))
        return;
    VemoSocket socket = ownSocket(req.socket);
    TCPDevPropertiesRes res;
    res.result = vemo_http_DeviceProperties(&socket, &res.devPro);
    SendLock::Guard guard(sendLock_);
    if (!sendRecord(res))
        VemoLogErr("send ScanDevicePropertiesRes err\n");
}

template <class StartRes, class Loop> void Connection::startDataProcess(StartRes& reply, Loop loop)
{
    // The lock is held across the fork and the start reply. The child does not inherit the record
    // lock and must wait for it, so none of its records can go out before the reply.
    SendLock::Guard guard(sendLock_);
    pid_t pid = fork();
    if (pid == 0) {
        // The data process: it holds no lock (record locks are not inherited)
        // and waits for it before its first record, after the start reply.
        loop();
        // _exit ends the child without running the parent's destructors or exit handlers.
        _exit(0);
    }
    if (pid < 0) {
        VemoLogErr("create data proc err\n");
        // A failed fork turns the reply into STATUS_NO_MEM, even when the scanner start itself
        // succeeded.
        reply.result = STATUS_NO_MEM;
    } else {
        dataProc_.adopt(pid);
    }
    if (!sendRecord(reply))
        VemoLogErr("send ScanStartReq result err\n");
}

void Connection::usbScanStart()
{
    USBCommonReq req;
    if (!receiveRequest(req, "recv ScanStartReq err"))
        return;
    const int devfd = ownDevice(req.devfd);
    const int result = ScanStart(devfd);
    // The base name is taken, and the index advanced, even when the start failed, so every start
    // uses a new name.
    const std::string baseName = scanBaseName(scanDir_, getpid(), filename_index++);
    USBScanStartRes reply;
    reply.result = result;
    std::snprintf(reply.fileName, sizeof reply.fileName, "%s", baseName.c_str());
    // If the start failed, the child runs no loop and exits straight away.
    startDataProcess(reply, [&] {
        if (result == STATUS_GOOD)
            usbRecordLoop(devfd, baseName);
    });
    VemoLogInfo("usb scanstart main process exit:%d pid:%d\n", reply.result, getpid());
}

void Connection::tcpScanStart()
{
    // Read the same way as receiveRequest, but here the error line also logs how many bytes
    // arrived.
    uint8_t bytes[WireSize<TCPScanStartReq>::value];
    ssize_t n = recv(socket_, bytes, sizeof bytes, 0);
    if (n < static_cast<ssize_t>(sizeof bytes)) {
        VemoLogErr("recv ScanStartReq err len:%d\n", static_cast<int>(n));
        return;
    }
    const TCPScanStartReq req = fromWire<TCPScanStartReq>(bytes);
    // The handle exactly as the client sent it. It is returned unchanged when the scanner refused
    // before the data port was tried.
    const int carried = req.socket.tcpFromScanner;
    VemoSocket socket = ownSocket(req.socket);
    // An owned socket is forgotten before the call because the scan start closes it; an unowned
    // one is replaced by kNotHandedOut.
    if (socket.tcpFromScanner >= 0)
        dataSockets_.erase(socket.tcpFromScanner); // the scan start closes it
    else
        socket.tcpFromScanner = kNotHandedOut; // closes nothing, tells "untouched"
    const int handedIn = socket.tcpFromScanner;
    const int result = vemo_http_ScanStart(&socket, &req.info);
    const std::string baseName = scanBaseName(scanDir_, getpid(), filename_index++);

    TCPScanStartRes reply;
    reply.result = result;
    if (result == STATUS_GOOD) {
        reply.socketDataFd = socket.tcpFromScanner;
        // The new data socket is recorded as owned, so later abort, status or property requests
        // can name it.
        dataSockets_.insert(socket.tcpFromScanner);
    } else {
        // Untouched when the scanner refused before its data port was tried;
        // -1 once the data port failed.
        reply.socketDataFd = socket.tcpFromScanner == handedIn ? carried : -1;
    }
    std::snprintf(reply.fileName, sizeof reply.fileName, "%s", baseName.c_str());
    startDataProcess(reply, [&] {
        if (result == STATUS_GOOD)
            tcpRecordLoop(socket, baseName);
    });
    VemoLogInfo("tcp scanstart main process exit:%d pid:%d\n", reply.result, getpid());
}

int Connection::abortScan(const std::function<int()>& abortOnScanner, const char* fileName,
                          size_t fieldSize)
{
    int result;
    {
        // The send lock is held from before the scanner hears of the abort
        // until the data process is gone (waited for, so it writes no
        // further page file): the record it would send on the end of the
        // stream that the abort causes never comes before the abort's reply,
        // and it is never cut off mid-record.
        SendLock::Guard guard(sendLock_);
        result = abortOnScanner();
        dataProc_.killAndWait();
    }
    // The name is checked only after the kill, so an abort with a bad name still stops the scan;
    // only the file deletion is skipped.
    if (!memchr(fileName, 0, fieldSize))
        VemoLogErr("abort file name not terminated\n");
    else
        deleteFileList(scanDir_, fileName);
    return result;
}

void Connection::usbScanAbort()
{
    USBScanAbortReq req;
    if (!receiveRequest(req, "recv ScanAbortReq err"))
        return;
    const int result =
        abortScan([&] { return ScanAbort(ownDevice(req.devfd)); }, req.fileName, sizeof req.fileName);
    replyInt(result, "send ScanAbortReq result err");
}

void Connection::tcpScanAbort()
{
    TCPScanAbortReq req;
    if (!receiveRequest(req, "recv TCPScanAbortReq err"))
        return;
    VemoSocket socket = ownSocket(req.socket);
    // Forgotten before the abort call, because the abort closes it.
    if (socket.tcpFromScanner >= 0)
        dataSockets_.erase(socket.tcpFromScanner); // the abort closes it
    const int result =
        abortScan([&] { return vemo_http_ScanAbort(&socket); }, req.fileName, sizeof req.fileName);
    replyInt(result, "send TCPScanAbortReq err");
}

template <class Rec>
bool Connection::beginPage(PageFile& page, const std::string& baseName, int& pageIndex,
                           const char* failMessage)
{
    // pageIndex goes up only when a page is created, so a failure record names the page that could
    // not be created.
    if (page.create(pageFileName(baseName, pageIndex))) {
        ++pageIndex;
        return true;
    }
    Rec failed;
    failed.fileIndex = pageIndex;
    failed.result = STATUS_ACCESS_DENIED;
    // The held lines are flushed before the failure record, so a client that sees the failure also
    // finds its log lines.
    VemoFlushDbg();
    DataSendGuard guard(sendLock_);
    if (!sendRecord(failed))
        VemoLogErr("%s\n", failMessage);
    return false;
}

void Connection::usbRecordLoop(int devfd, const std::string& baseName)
{
    VemoReopenDbg();
    PageFile page;
    char* buffer = nullptr;
    uint16_t capacity = 0;
    int pageIndex = 0;
    int result = STATUS_GOOD;
    do {
        USBScanRecordRes record;
        record.fileIndex = pageIndex;
        uint16_t readLen = 0;
        // A record without a status of its own is sent as status 0, so it
        // never starts another page.
        ScanStatus status = SCAN_STATUS_OPERATION_CONTINUOUS;
        // buffer and capacity are passed into every call and kept between calls; the buffer is
        // freed once, after the loop.
        result = ScanRecord(devfd, &status, &buffer, &capacity, &readLen);
        if (status == SCAN_STATUS_BEGIN_OF_PAGE &&
            !beginPage<USBScanRecordRes>(page, baseName, pageIndex, "usb USBScanRecordRes err")) {
            result = STATUS_ACCESS_DENIED;
            break;
        }
        record.st = status;
        record.dataSize = readLen;
        record.result = result;
        // Data is stored only while a page is open. Blocks that arrive before the first
        // begin-of-page are reported but written nowhere.
        if (result == STATUS_GOOD && readLen > 0 && page.isOpen() && !page.append(buffer, readLen)) {
            VemoLogErr("usb send scan data err\n");
            record.result = STATUS_IO_ERROR;
        }
        result = record.result;
        // The lock is taken for each record, so the connection's replies can go out between
        // records.
        SendLock::Guard guard(sendLock_);
        if (!sendRecord(record)) {
            VemoLogErr("usb send scan data len err\n");
            break;
        }
    } while (result == STATUS_GOOD);
    page.close();
    std::free(buffer);
    VemoLogInfo("usb scan record process exit:%d pid:%d\n", result, getpid());
}

void Connection::sendDataRecords(const uint8_t* wire, size_t records)
{
    if (records == 0)
        return;
    DataSendGuard guard(sendLock_);
    // Bytes sent are turned into whole records. For example, three 16-byte records with 40 bytes
    // sent give 2, and one error line is logged for the third.
    const size_t sent = sendCountWithRetry(socket_, wire, records * kRecordSize, 0) / kRecordSize;
    for (size_t i = sent; i < records; ++i)
        VemoLogErr("send scan data len err\n");
}

int Connection::relayBlocks(VemoSocket& socket, StreamBuffer& ahead, PageFile& page, iovec* blocks,
                            size_t count, int pageIndex)
{
    // written counts the blocks that fully reached the page file. Any good record from that block
    // onward is reported as STATUS_IO_ERROR.
    const size_t written = page.appendBlocks(blocks, count);
    uint8_t wire[kBatchBlocks * kRecordSize];
    size_t records = 0;
    int result = STATUS_GOOD;
    bool writeFailed = false;
    // The loop stops at the first record that is not good. Because count is above zero, it always
    // produces at least one record.
    while (records < count && result == STATUS_GOOD) {
        // The same units again, now taken from memory with their log lines.
        TCPRecordRes record;
        record.fileIndex = pageIndex;
        ScanStatus status = SCAN_STATUS_OPERATION_CONTINUOUS;
        const char* data = nullptr;
        int readLen = 0;
        record.result = vemo_tcp_ScanRecordView(&socket, &status, ahead, &data, &readLen);
        record.bufferLen = readLen;
        record.st = status;
        if (record.result == STATUS_GOOD && records >= written) {
            writeFailed = true; // its bytes did not all reach the page file
            record.result = STATUS_IO_ERROR;
        }
        result = record.result;
        const WireBytes<TCPRecordRes> bytes = toWire(record);
        std::memcpy(wire + records * kRecordSize, bytes.data(), kRecordSize);
        ++records;
    }
    if (result == STATUS_GOOD) {
        sendDataRecords(wire, records);
        return result;
    }
    // The records before the last go together; the last, which ends the
    // scan, follows its error line as a record at a time does.
    sendDataRecords(wire, records - 1);
    if (writeFailed)
        VemoLogErr("send scan data err\n");
    VemoFlushDbg(); // a client that sees the scan end finds its log lines
    sendDataRecords(wire + (records - 1) * kRecordSize, 1);
    return result;
}

void Connection::tcpRecordLoop(VemoSocket socket, const std::string& baseName)
{
    VemoReopenDbg();
    // A block costs a few log lines: they are written in batches, and
    // before every wait, so that an abort finds them in the log.
    VemoHoldLines(true);
    StreamBuffer ahead;
    PageFile page;
    int pageIndex = 0;
    int recordCount = 0;
    int result = STATUS_GOOD;
    do {
        // Batching starts only after the first record, which opens page 0, and only while a page
        // is open; otherwise records are handled one at a time.
        if (recordCount > 0 && page.isOpen()) {
            // The data blocks that have arrived whole go on together.
            iovec blocks[kBatchBlocks];
            bool incomplete = false;
            size_t count = ahead.peekBlocks(blocks, kBatchBlocks, &incomplete);
            // When no block has arrived whole, one topUp from the socket is tried before falling
            // back to reading a single record.
            if (count == 0 && incomplete) {
                ahead.topUp(socket.tcpFromScanner);
                count = ahead.peekBlocks(blocks, kBatchBlocks, &incomplete);
            }
            if (count > 0) {
                recordCount += static_cast<int>(count);
                result = relayBlocks(socket, ahead, page, blocks, count, pageIndex);
                // continue jumps to the loop's condition, so a batch that ended the scan also ends
                // the loop.
                continue;
            }
        }
        TCPRecordRes record;
        record.fileIndex = pageIndex;
        const char* data = nullptr;
        int readLen = 0;
        ScanStatus status = SCAN_STATUS_OPERATION_CONTINUOUS;
        result = vemo_tcp_ScanRecordView(&socket, &status, ahead, &data, &readLen);
        record.bufferLen = readLen;
        record.result = result;
        // The first record is always reported as begin-of-page, so page 0 is created whatever
        // status the scanner gave.
        record.st = recordCount++ == 0 ? SCAN_STATUS_BEGIN_OF_PAGE : status;
        if (record.st == SCAN_STATUS_BEGIN_OF_PAGE &&
            !beginPage<TCPRecordRes>(page, baseName, pageIndex, "usb TCPRecordRes err")) {
            result = STATUS_ACCESS_DENIED;
            break;
        }
        if (result == STATUS_GOOD && readLen > 0 && page.isOpen() &&
            !page.append(data, static_cast<size_t>(readLen))) {
            VemoLogErr("send scan data err\n");
            record.result = STATUS_IO_ERROR;
        }
        result = record.result;
        if (result != STATUS_GOOD)
            VemoFlushDbg(); // a client that sees the scan end finds its log lines
        DataSendGuard guard(sendLock_);
        if (!sendRecord(record))
            VemoLogErr("send scan data len err\n");
    } while (result == STATUS_GOOD);
    page.close();
    // The data process closes the data socket when its loop ends.
    vemo_close_tcp(socket.tcpFromScanner);
    VemoLogInfo("tcp scan record process exit:%d pid:%d\n", result, getpid());
    VemoHoldLines(false);
}

void runConnectionProcess(int clientSocket, int listenSocket)
{
    // The connection process does not accept new clients, so it does not keep the listening
    // socket.
    close(listenSocket);
    // With SIGCHLD ignored, the kernel reaps exited data processes, so they leave no zombies;
    // their pidfds still report the exit.
    signal(SIGCHLD, SIG_IGN);
    VemoReopenDbg();
    {
        // The inner scope makes Connection's destructor run before the client socket is closed.
        Connection connection(clientSocket, kScanDir);
        connection.run();
    }
    close(clientSocket);
    VemoCloseDbg();
    // _exit ends the connection process without returning into the code that forked it.
    _exit(0);
}
