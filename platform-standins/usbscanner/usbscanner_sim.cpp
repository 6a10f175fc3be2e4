/*
 * Simulates a USB scanner that answers transfers sent over a Unix stream socket: each connection
 * carries one usbsim_request with its OUT payload and gets back one usbsim_reply with its IN data.
 * All per-device state sits in Device objects guarded by one mutex. Bulk OUT bytes are reassembled
 * into 8-byte-header commands, answered by queuing packets for bulk IN, and an accepted start
 * command also queues the scripted ScanEvents. Test-side setters inject faults ahead of a job;
 * accessors and wait methods read the recorded commands and transfers, and changed_ wakes every
 * waiter on each relevant change.
 */
#include "usbscanner_sim.h"

#include "usbsim_wire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace usbsim {

namespace {

constexpr uint8_t kStart = 0x1B;
constexpr uint8_t kClassScan = 0x53;
constexpr uint8_t kClassDevice = 0x44;
constexpr uint8_t kOk = 0x80;
constexpr uint8_t kInvalid = 0x81;
// startScan splits a record's image data into IN packets of at most this many bytes.
constexpr size_t kPacket = 512;
// Matches the three status bytes plus twenty zero bytes that recordHeader appends after the 8-byte
// header.
constexpr int kRecordFields = 23;

void putLe16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Builds the 8-byte header: start byte, class, code, a zero byte, little-endian data size, flag
// and reserved; e.g. class 0x53, code 0x02, size 23, flag 0x80 gives 1B 53 02 00 17 00 80 00.
Bytes header(uint8_t cmdClass, uint8_t cmdCode, uint16_t dataSize, uint8_t flag, uint8_t reserved)
{
    Bytes h = {kStart, cmdClass, cmdCode, 0};
    putLe16(h, dataSize);
    h.push_back(flag);
    h.push_back(reserved);
    return h;
}

// Repeats send or recv until all bytes move, retrying on EINTR; an error or a closed peer (0
// bytes) gives false. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
bool ioAll(int fd, void* buf, size_t len, bool sending)
{
    auto* p = static_cast<uint8_t*>(buf);
    while (len > 0) {
        const ssize_t n = sending ? send(fd, p, len, MSG_NOSIGNAL) : recv(fd, p, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

ScanEvent ScanEvent::status_(uint8_t st)
{
    ScanEvent e;
    e.status = st;
    return e;
}

ScanEvent ScanEvent::image(Bytes bytes)
{
    ScanEvent e;
    e.data = std::move(bytes);
    return e;
}

// The record header still declares the full size, but startScan queues only the first sent bytes
// of the data.
ScanEvent ScanEvent::truncatedImage(Bytes bytes, size_t sent)
{
    ScanEvent e = image(std::move(bytes));
    e.deliver = sent;
    return e;
}

// Queued as raw packets, so only a record header declaring dataSize goes out, with no data after
// it.
ScanEvent ScanEvent::rawRecord(uint8_t st, int dataSize)
{
    ScanEvent e;
    e.kind = Packets;
    e.data = Scanner::recordHeader(st, static_cast<uint16_t>(dataSize));
    return e;
}

ScanEvent ScanEvent::hold()
{
    ScanEvent e;
    e.kind = Hold;
    return e;
}

ScanEvent ScanEvent::vanish()
{
    ScanEvent e;
    e.kind = Vanish;
    return e;
}

ScanEvent ScanEvent::timeout()
{
    ScanEvent e;
    e.kind = Timeout;
    return e;
}

// The script is status 8, then for each page status 9, its bytes in chunks and status 7, then a
// final status 1; e.g. one 1000-byte page with chunk 400 gives 8, 9, 400, 400, 200, 7, 1.
std::vector<ScanEvent> standardScan(const std::vector<Bytes>& pages, size_t chunk)
{
    std::vector<ScanEvent> events;
    events.push_back(ScanEvent::status_(8));
    for (const Bytes& page : pages) {
        events.push_back(ScanEvent::status_(9));
        for (size_t at = 0; at < page.size(); at += chunk) {
            const size_t end = std::min(page.size(), at + chunk);
            events.push_back(ScanEvent::image(Bytes(page.begin() + at, page.begin() + end)));
        }
        events.push_back(ScanEvent::status_(7));
    }
    events.push_back(ScanEvent::status_(1));
    return events;
}

struct Packet {
    enum Kind { Data, Hold, Vanish, Timeout } kind = Data;
    Bytes bytes;
};

// in is the queue bulk IN reads drain; outBuf holds OUT bytes not yet forming a whole command.
// strays, abortAnswers and oversized are consumed by the next respond; holdWaits and releases form
// the handshake between a held reader and an abort.
struct Scanner::Device {
    DeviceInfo info;
    std::deque<Packet> in;
    Bytes outBuf;
    std::vector<Bytes> commands;
    std::vector<Transfer> transfers;
    std::vector<ScanEvent> scan;
    // Keyed by class << 8 | code, as respond looks it up.
    std::map<uint16_t, uint8_t> flags;
    std::map<int, Bytes> rawStrings;
    uint8_t adf = 2;
    Bytes properties = Bytes(16, 0);
    int strays = 0;
    int abortAnswers = 0;
    // -1 means no oversized response is pending.
    int oversized = -1;
    int failIn = 0;
    // 0 means IN reads are not capped below the requested length.
    size_t limit = 0;
    bool gone = false;
    int resets = 0;
    int clearHalts = 0;
    int resetEps = 0;
    int holdWaits = 0;
    int releases = 0;
    bool ignoreAborts = false;
};

Scanner::Scanner(std::string socketPath) : socketPath_(std::move(socketPath))
{
    // Removes a leftover socket file so bind does not fail on an existing path.
    unlink(socketPath_.c_str());
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath_.c_str(), sizeof addr.sun_path - 1);
    // On any setup failure listenFd_ ends as -1 and no accept thread starts; the destructor checks
    // both.
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 64) != 0) {
        if (listenFd_ >= 0)
            close(listenFd_);
        listenFd_ = -1;
        return;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

Scanner::~Scanner()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Shutting the socket down makes a blocked accept4 fail, so acceptLoop sees stopping_ and
    // returns.
    if (listenFd_ >= 0)
        shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::unique_lock<std::mutex> lock(mutex_);
    // Detached workers still use members, so destruction waits until each has decremented
    // activeWorkers_.
    changed_.wait(lock, [this] { return activeWorkers_ == 0; });
    lock.unlock();
    if (listenFd_ >= 0)
        close(listenFd_);
    unlink(socketPath_.c_str());
}

void Scanner::acceptLoop()
{
    for (;;) {
        const int conn = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // Errors other than those caused by shutdown are retried.
        if (conn < 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the worker thread exists, so the destructor cannot miss a worker that
            // is just starting.
            ++activeWorkers_;
        }
        std::thread([this, conn] {
            serve(conn);
            close(conn);
            std::lock_guard<std::mutex> lock(mutex_);
            --activeWorkers_;
            changed_.notify_all();
        }).detach();
    }
}

void Scanner::serve(int conn)
{
    usbsim_request req{};
    if (!ioAll(conn, &req, sizeof req, false))
        return;
    Bytes out;
    // OUT payload length comes from len for bulk endpoints with bit 7 clear and from wLength for
    // host-to-device control requests; other requests carry no payload.
    if (req.op == USBSIM_OP_BULK && !(req.ep & 0x80))
        out.resize(req.len);
    else if (req.op == USBSIM_OP_CONTROL && !(req.bRequestType & 0x80))
        out.resize(req.wLength);
    if (!out.empty() && !ioAll(conn, out.data(), out.size(), false))
        return;
    Reply reply = handle(req.device, req, out);
    usbsim_reply wire{};
    wire.result = reply.result;
    wire.error = reply.error;
    wire.len = static_cast<uint32_t>(reply.in.size());
    if (ioAll(conn, &wire, sizeof wire, true) && !reply.in.empty())
        ioAll(conn, reply.in.data(), reply.in.size(), true);
}

Scanner::Reply Scanner::handle(uint32_t deviceNo, const usbsim_request& req, const Bytes& out)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Reply reply;
    // The transfer is logged before the gone check, so requests to a vanished device still appear
    // in transfers().
    if (deviceNo < devices_.size()) {
        Transfer t;
        t.op = req.op;
        t.ep = req.ep;
        t.len = req.len;
        t.timeout = req.timeout;
        t.wValue = req.wValue;
        t.wIndex = req.wIndex;
        t.wLength = req.wLength;
        devices_[deviceNo]->transfers.push_back(t);
    }
    // An unknown device number or a vanished device fails every operation with ENODEV.
    if (deviceNo >= devices_.size() || devices_[deviceNo]->gone) {
        reply.result = -1;
        reply.error = ENODEV;
        return reply;
    }
    Device& d = *devices_[deviceNo];
    switch (req.op) {
    case USBSIM_OP_CONTROL:
        return control(d, req);
    case USBSIM_OP_BULK:
        if (req.ep & 0x80)
            return bulkIn(d, lock, req.len);
        bulkOut(d, out);
        // Bulk OUT always reports the whole payload as written, whether or not it completed a
        // command.
        reply.result = static_cast<int32_t>(out.size());
        return reply;
    case USBSIM_OP_CLEAR_HALT:
        ++d.clearHalts;
        return reply;
    case USBSIM_OP_RESETEP:
        ++d.resetEps;
        return reply;
    case USBSIM_OP_RESET:
        ++d.resets;
        changed_.notify_all();
        return reply;
    default:
        return reply;
    }
}

Scanner::Reply Scanner::control(Device& d, const usbsim_request& req)
{
    Reply reply;
    Bytes desc;
    // For GET_DESCRIPTOR the high byte of wValue is the descriptor type and the low byte its
    // index.
    const int type = req.wValue >> 8;
    const int index = req.wValue & 0xff;
    // Length byte 2 + 2n, type 3, then UTF-16 units little-endian; u"AB" gives 6, 3, 'A', 0, 'B',
    // 0.
    auto stringDesc = [](const std::u16string& s) {
        Bytes b = {static_cast<uint8_t>(2 + 2 * s.size()), 3};
        for (char16_t c : s)
            putLe16(b, static_cast<uint16_t>(c));
        return b;
    };
    // Only device-to-host GET_DESCRIPTOR (request 6) is answered; the device descriptor gets
    // string indices 1 to 3 only for non-empty strings.
    if (req.bRequestType == 0x80 && req.bRequest == 6 && type == 1) {
        desc = descriptor(d.info.vid, d.info.pid, d.info.manufacturer.empty() ? 0 : 1,
                          d.info.product.empty() ? 0 : 2, d.info.serial.empty() ? 0 : 3);
    } else if (req.bRequestType == 0x80 && req.bRequest == 6 && type == 3) {
        // A raw string set by setRawString overrides every built-in answer for its index; index 0
        // otherwise lists language 0x0409.
        if (d.rawStrings.count(index))
            desc = d.rawStrings[index];
        else if (index == 0)
            desc = {4, 3, 0x09, 0x04};
        else if (index == 1 && !d.info.manufacturer.empty())
            desc = stringDesc(d.info.manufacturer);
        else if (index == 2 && !d.info.product.empty())
            desc = stringDesc(d.info.product);
        else if (index == 3 && !d.info.serial.empty())
            desc = stringDesc(d.info.serial);
    }
    // Any request left without a descriptor is answered as a stall (EPIPE).
    if (desc.empty()) {
        reply.result = -1;
        reply.error = EPIPE;
        return reply;
    }
    // Cut to the requested length, e.g. wLength 8 returns the first 8 of the 18 device descriptor
    // bytes.
    if (desc.size() > req.wLength)
        desc.resize(req.wLength);
    reply.result = static_cast<int32_t>(desc.size());
    reply.in = std::move(desc);
    return reply;
}

Scanner::Reply Scanner::bulkIn(Device& d, std::unique_lock<std::mutex>& lock, uint32_t len)
{
    Reply reply;
    reply.result = -1;
    // Injected failures are consumed before the queue is looked at, so queued packets stay for
    // later reads.
    if (d.failIn > 0) {
        --d.failIn;
        reply.error = ETIMEDOUT;
        return reply;
    }
    for (;;) {
        if (d.gone || stopping_) {
            reply.error = ENODEV;
            return reply;
        }
        // An empty queue reports a timeout at once instead of blocking.
        if (d.in.empty()) {
            reply.error = ETIMEDOUT;
            return reply;
        }
        Packet& front = d.in.front();
        // The Hold marker is removed and counted, then the reader blocks with the mutex released
        // until an abort bumps releases, the device goes or the scanner stops, and carries on with
        // whatever is queued then.
        if (front.kind == Packet::Hold) {
            d.in.pop_front();
            ++d.holdWaits;
            changed_.notify_all();
            const int released = d.releases;
            changed_.wait(lock, [&] { return stopping_ || d.gone || d.releases != released; });
            continue;
        }
        if (front.kind == Packet::Timeout) {
            d.in.pop_front();
            reply.error = ETIMEDOUT;
            return reply;
        }
        // Marks the device gone and drops the queue; the next pass returns ENODEV.
        if (front.kind == Packet::Vanish) {
            d.gone = true;
            d.in.clear();
            continue;
        }
        // A read returns data from one packet only and leaves the rest at the front, e.g. a
        // 600-byte packet read with len 512 gives 512 then 88.
        size_t n = std::min<size_t>(len, front.bytes.size());
        if (d.limit)
            n = std::min(n, d.limit);
        reply.in.assign(front.bytes.begin(), front.bytes.begin() + static_cast<long>(n));
        if (n < front.bytes.size())
            front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<long>(n));
        else
            d.in.pop_front();
        reply.result = static_cast<int32_t>(n);
        return reply;
    }
}

void Scanner::bulkOut(Device& d, const Bytes& out)
{
    d.outBuf.insert(d.outBuf.end(), out.begin(), out.end());
    // Bytes before a start byte are discarded; a command needs 8 header bytes plus its
    // little-endian data size, and an incomplete one waits for more OUT data.
    while (d.outBuf.size() >= 8) {
        if (d.outBuf[0] != kStart) {
            d.outBuf.erase(d.outBuf.begin());
            continue;
        }
        const size_t need = 8 + (d.outBuf[4] | (d.outBuf[5] << 8));
        if (d.outBuf.size() < need)
            break;
        Bytes cmd(d.outBuf.begin(), d.outBuf.begin() + static_cast<long>(need));
        d.outBuf.erase(d.outBuf.begin(), d.outBuf.begin() + static_cast<long>(need));
        command(d, cmd);
    }
}

void Scanner::respond(Device& d, uint8_t cmdClass, uint8_t cmdCode, const Bytes& data,
                      uint8_t reserved)
{
    // Injected stray records and abort answers go out ahead of the real response.
    for (; d.strays > 0; --d.strays)
        d.in.push_back({Packet::Data, recordHeader(7, kRecordFields)});
    for (; d.abortAnswers > 0; --d.abortAnswers)
        d.in.push_back({Packet::Data, header(kClassScan, 0x0F, 0, kOk, 0)});
    const auto found = d.flags.find(static_cast<uint16_t>(cmdClass << 8 | cmdCode));
    const uint8_t flag = found == d.flags.end() ? kOk : found->second;
    Bytes packet;
    // The header declares the injected size and the payload is that many zero bytes in place of
    // data; the setting is one-shot.
    if (d.oversized >= 0) {
        packet = header(cmdClass, cmdCode, static_cast<uint16_t>(d.oversized), flag, reserved);
        packet.resize(8 + static_cast<size_t>(d.oversized));
        d.oversized = -1;
    } else {
        packet = header(cmdClass, cmdCode, static_cast<uint16_t>(data.size()), flag, reserved);
        packet.insert(packet.end(), data.begin(), data.end());
    }
    d.in.push_back({Packet::Data, std::move(packet)});
    // Only a start answered with the OK flag queues the scan script, after its own response.
    if (cmdClass == kClassScan && cmdCode == 0x01 && flag == kOk)
        startScan(d);
}

void Scanner::command(Device& d, const Bytes& cmd)
{
    d.commands.push_back(cmd);
    changed_.notify_all();
    const uint8_t cmdClass = cmd[1];
    const uint8_t code = cmd[2];
    if (cmdClass == kClassScan) {
        switch (code) {
        case 0x01: // start
        case 0x05: // lock
        case 0x06: // unlock
            respond(d, cmdClass, code, {});
            return;
        case 0x03:
            respond(d, cmdClass, code, d.properties);
            return;
        case 0x04:
            respond(d, cmdClass, code, {}, d.adf);
            return;
        case 0x0A:
            respond(d, cmdClass, code, {3});
            return;
        // Clearing the queue drops any unsent scan data, and bumping releases wakes a reader held
        // on a Hold packet.
        case 0x0F: // abort: the scan stops, the answer goes out on IN
            if (d.ignoreAborts)
                return;
            d.in.clear();
            d.in.push_back({Packet::Data, header(kClassScan, 0x0F, 0, kOk, 0)});
            ++d.releases;
            changed_.notify_all();
            return;
        default:
            break;
        }
    } else if (cmdClass == kClassDevice && code == 0x04) {
        respond(d, cmdClass, code, {5});
        return;
    }
    // Unknown commands get a header with the invalid flag and no data.
    d.in.push_back({Packet::Data, header(cmdClass, code, 0, kInvalid, 0)});
}

void Scanner::startScan(Device& d)
{
    for (const ScanEvent& e : d.scan) {
        switch (e.kind) {
        case ScanEvent::Hold:
            d.in.push_back({Packet::Hold, {}});
            break;
        case ScanEvent::Vanish:
            d.in.push_back({Packet::Vanish, {}});
            break;
        case ScanEvent::Timeout:
            d.in.push_back({Packet::Timeout, {}});
            break;
        case ScanEvent::Packets:
            d.in.push_back({Packet::Data, e.data});
            break;
        case ScanEvent::Record: {
            // The declared size defaults to the 23 header fields plus the full data; e.g. 1200
            // bytes with 700 delivered declares 1223 and queues packets of 512 and 188.
            const int size = e.declaredSize >= 0 ? e.declaredSize
                                                 : kRecordFields + static_cast<int>(e.data.size());
            d.in.push_back({Packet::Data, recordHeader(e.status, static_cast<uint16_t>(size))});
            const size_t sent = std::min(e.deliver, e.data.size());
            for (size_t at = 0; at < sent; at += kPacket) {
                const size_t end = std::min(sent, at + kPacket);
                d.in.push_back({Packet::Data, Bytes(e.data.begin() + static_cast<long>(at),
                                                    e.data.begin() + static_cast<long>(end))});
            }
            break;
        }
        }
    }
    changed_.notify_all();
}

// at() throws for an unknown device number; callers hold mutex_.
Scanner::Device& Scanner::dev(int device) const
{
    return *devices_.at(static_cast<size_t>(device));
}

int Scanner::addDevice(const DeviceInfo& info)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back(std::make_unique<Device>());
    devices_.back()->info = info;
    return static_cast<int>(devices_.size()) - 1;
}

// The node file is the device descriptor followed by the magic, the socket path and the device
// number, each path and number ending in a newline.
bool Scanner::writeNode(int device, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const DeviceInfo& info = dev(device).info;
    const Bytes desc = descriptor(info.vid, info.pid, info.manufacturer.empty() ? 0 : 1,
                                  info.product.empty() ? 0 : 2, info.serial.empty() ? 0 : 3);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(desc.data()), static_cast<long>(desc.size()));
    file << USBSIM_MAGIC << socketPath_ << '\n' << device << '\n';
    return static_cast<bool>(file);
}

void Scanner::setScan(int device, std::vector<ScanEvent> events)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).scan = std::move(events);
}

void Scanner::setFlag(int device, uint8_t cmdCode, uint8_t flag, uint8_t cmdClass)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).flags[static_cast<uint16_t>(cmdClass << 8 | cmdCode)] = flag;
}

void Scanner::setAdfStatus(int device, uint8_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).adf = status;
}

void Scanner::setProperties(int device, Bytes sixteenBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Pads with zeros or truncates so properties always has 16 bytes.
    sixteenBytes.resize(16);
    dev(device).properties = std::move(sixteenBytes);
}

void Scanner::setRawString(int device, int index, Bytes descriptor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).rawStrings[index] = std::move(descriptor);
}

// Each call adds one status-7 record header before the next response.
void Scanner::strayRecordBeforeNextResponse(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++dev(device).strays;
}

void Scanner::abortAnswerBeforeNextResponse(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++dev(device).abortAnswers;
}

// One-shot: respond resets it after use.
void Scanner::oversizedNextResponse(int device, uint16_t dataSize)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).oversized = dataSize;
}

// The next count bulk IN reads fail with ETIMEDOUT regardless of the queue.
void Scanner::failNextInReads(int device, int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).failIn = count;
}

void Scanner::limitInReads(int device, size_t limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).limit = limit;
}

void Scanner::queueIn(int device, Bytes packet)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).in.push_back({Packet::Data, std::move(packet)});
    changed_.notify_all();
}

void Scanner::vanish(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).gone = true;
    changed_.notify_all();
}

void Scanner::ignoreAborts(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).ignoreAborts = true;
}

std::vector<Bytes> Scanner::commands(int device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dev(device).commands;
}

std::vector<Transfer> Scanner::transfers(int device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dev(device).transfers;
}

void Scanner::clearTransfers(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dev(device).transfers.clear();
}

int Scanner::resets(int device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dev(device).resets;
}

int Scanner::clearHalts(int device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dev(device).clearHalts;
}

int Scanner::resetEps(int device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dev(device).resetEps;
}

bool Scanner::waitForCommand(int device, uint8_t cmdCode, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Matches any recorded command, including ones sent before the call, and compares only the
    // code byte, not the class.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const Bytes& c : dev(device).commands)
            if (c[2] == cmdCode)
                return true;
        return false;
    });
}

bool Scanner::waitForHold(int device, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // True once any bulk IN read has reached a Hold packet on this device.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return dev(device).holdWaits > 0; });
}

Bytes Scanner::descriptor(uint16_t vid, uint16_t pid, uint8_t iManufacturer, uint8_t iProduct,
                          uint8_t iSerial)
{
    // An 18-byte standard device descriptor: USB 2.0, class fields zero, 64-byte control packets,
    // vid, pid, device release 0x0100, the three string indices and one configuration.
    Bytes d = {18, 1};
    putLe16(d, 0x0200);
    d.insert(d.end(), {0, 0, 0, 64});
    putLe16(d, vid);
    putLe16(d, pid);
    putLe16(d, 0x0100);
    d.insert(d.end(), {iManufacturer, iProduct, iSerial, 1});
    return d;
}

Bytes Scanner::recordHeader(uint8_t status, uint16_t dataSize)
{
    // A scan-class code 0x02 header followed by the status and 22 zero bytes; dataSize counts
    // those 23 bytes plus any image data that follows.
    Bytes h = header(kClassScan, 0x02, dataSize, kOk, 0);
    h.insert(h.end(), {status, 0, 0});
    for (int i = 0; i < 20; ++i) // width, height, xOffset, yOffset, tmp
        h.push_back(0);
    return h;
}

} // namespace usbsim
