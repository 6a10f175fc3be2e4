/*
 * Runs a scripted scanner on three TCP ports. Each listener has its own accept thread that polls
 * its socket and a shared wake pipe, and each accepted connection gets a thread that dispatches by
 * port to the HTTP, length-prefixed XML or data-stream handler. One mutex guards the script
 * pointer, the received-bytes records, the open connections and the thread list, while atomic
 * flags link the handlers. A scan-start POST answered with RESULT=0 arms exactly one data stream,
 * and an abort POST makes a running stream stop before its next block. stop() wakes the accept
 * loops, shuts down open connections and joins every thread.
 */
#include "netscanner.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/uio.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netscanner {

namespace {

// Keeps six digits via the modulo, then pads with spaces: tag "IMAGE:", size 1000, width 18 gives
// "IMAGE:001000", five spaces and a line feed. If tag plus digits is longer than width minus one,
// the resize cuts it.
std::string sizedHeader(const char* tag, size_t size, size_t width)
{
    // tag, six size digits, spaces, line feed: `width` bytes in all.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06zu", size % 1000000);
    std::string header = std::string(tag) + digits;
    header.resize(width - 1, ' ');
    return header + "\n";
}

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE, and a zero-byte
// send also counts as failure.
bool sendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// A data block's header and bytes in one call, without joining them first.
bool sendBlock(int fd, const std::string& header, const std::string& bytes)
{
    size_t sent = 0;
    const size_t total = header.size() + bytes.size();
    while (sent < total) {
        iovec parts[2];
        int count = 0;
        if (sent < header.size())
            parts[count++] = {const_cast<char*>(header.data() + sent), header.size() - sent};
        // Offset into bytes once the header is fully out: with an 18-byte header, sent 10 sends
        // header bytes 10 to 17 plus all of bytes, and sent 25 starts bytes at 7.
        const size_t from = sent > header.size() ? sent - header.size() : 0;
        parts[count++] = {const_cast<char*>(bytes.data() + from), bytes.size() - from};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string httpReply(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Reads the first four bytes unchecked, so the caller must ensure at least four are present.
uint32_t bigEndian32(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Emits the low 32 bits of n, most significant first: 300 becomes 00 00 01 2C.
std::string bigEndianLength(size_t n)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((n >> (24 - 8 * i)) & 0xff);
    return out;
}

} // namespace

std::string SimScanner::preamble()
{
    const std::string block = "<job id=\"1\"/>";
    return sizedHeader("SCANJOB ", block.size(), 20) + block;
}

std::string SimScanner::newFile(size_t pageIndex)
{
    const std::string block = "<page n=\"" + std::to_string(pageIndex) + "\"/>";
    return "NEWFILE          \n" + sizedHeader("PGHEAD", block.size(), 18) + block;
}

std::string SimScanner::dataBlock(const std::string& bytes)
{
    return sizedHeader("IMAGE:", bytes.size(), 18) + bytes;
}

SimScanner::SimScanner(std::string address, int httpPort, int oslPort, int dataPort)
    : address_(std::move(address))
{
    // The order matters, because serve treats index 0 as HTTP, index 1 as XML and any other port
    // as data.
    listeners_ = {{httpPort}, {oslPort}, {dataPort}};
}

SimScanner::~SimScanner()
{
    stop();
}

bool SimScanner::start(std::string* error)
{
    // The pipe exists before any socket, so stop() can always wake accept loops; on failure
    // nothing else has been opened.
    if (pipe(wakePipe_) != 0) {
        if (error)
            *error = "pipe";
        return false;
    }
    for (Listener& l : listeners_) {
        l.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(l.port));
        inet_pton(AF_INET, address_.c_str(), &a.sin_addr);
        if (bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l.fd, 64) != 0) {
            if (error)
                *error = "cannot listen on " + address_ + ":" + std::to_string(l.port) + ": " +
                         std::strerror(errno);
            // No threads have been started yet, so stop() only closes the listeners already opened
            // and the pipe.
            stop();
            return false;
        }
    }
    // Accept threads start only after all three ports are bound, and each gets its own copy of the
    // Listener.
    for (const Listener& l : listeners_)
        threads_.emplace_back(&SimScanner::acceptLoop, this, l);
    return true;
}

void SimScanner::stop()
{
    stopping_ = true;
    if (wakePipe_[1] >= 0) {
        // The byte is never read, so the pipe stays readable and wakes every accept loop, now and
        // on later polls.
        ssize_t n = write(wakePipe_[1], "x", 1);
        (void)n;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Shutdown makes blocked recv or send calls in connection threads return; each serve call
        // closes its own fd.
        for (int fd : openConnections_)
            shutdown(fd, SHUT_RDWR);
    }
    // Accept loops end first, so no connection thread is added after this.
    std::vector<std::thread> threads;
    // Joins happen outside the lock because serve threads take the mutex as they finish. The loop
    // repeats until it swaps in an empty list.
    while (true) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threads.swap(threads_);
        }
        if (threads.empty())
            break;
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    }
    // Listeners close only after every thread has been joined, so no poll still uses them.
    for (Listener& l : listeners_) {
        if (l.fd >= 0)
            close(l.fd);
        l.fd = -1;
    }
    for (int& fd : wakePipe_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void SimScanner::setScript(const Script& script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Connections already holding the old pointer keep that script; later requests see the new
    // one.
    script_ = std::make_shared<const Script>(script);
}

void SimScanner::release()
{
    // Reset to false by the next scan start answered with RESULT=0.
    released_ = true;
}

void SimScanner::releaseAbortReply()
{
    abortReplyReleased_ = true;
}

std::vector<std::string> SimScanner::received(int port) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Received& r : received_) {
        if (r.port == port)
            out.push_back(r.bytes);
    }
    return out;
}

void SimScanner::acceptLoop(Listener listener)
{
    while (!stopping_) {
        pollfd p[2] = {{listener.fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any readiness on the wake pipe ends the loop, even if a connection is pending.
        if (p[1].revents || stopping_)
            return;
        int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // Rechecked under the lock because stop() may already have passed its shutdown pass, which
        // would leave a connection added now unstopped.
        if (stopping_) {
            close(fd);
            return;
        }
        openConnections_.push_back(fd);
        received_.push_back({listener.port, std::string()});
        // The slot is reserved at accept, so received() keeps accept order. Indexes stay valid
        // because received_ only grows.
        const size_t slot = received_.size() - 1;
        threads_.emplace_back(&SimScanner::serve, this, listener.port, fd, slot);
    }
}

void SimScanner::serve(int port, int fd, size_t slot)
{
    timeval timeout{5, 0};
    // After five silent seconds recv fails, so a stalled client ends its handler instead of
    // blocking stop() forever.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (port == listeners_[0].port)
        serveHttp(fd, slot);
    else if (port == listeners_[1].port)
        serveOsl(fd, slot);
    else
        serveData(fd);
    // The fd is unlisted before it is closed, so stop() never shuts down a number the system has
    // already reused.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < openConnections_.size(); ++i) {
        if (openConnections_[i] == fd) {
            openConnections_.erase(openConnections_.begin() + static_cast<long>(i));
            break;
        }
    }
    close(fd);
}

// Appends to the caller's buffer and to the connection's record; false on close, error or receive
// timeout.
bool SimScanner::receiveSome(int fd, size_t slot, std::string& into)
{
    char chunk[4096];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    into.append(chunk, static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    received_[slot].bytes.append(chunk, static_cast<size_t>(n));
    return true;
}

void SimScanner::serveHttp(int fd, size_t slot)
{
    std::string request;
    size_t headEnd;
    while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
        if (!receiveSome(fd, slot, request))
            return;
    }
    headEnd += 4;
    const bool get = request.compare(0, 4, "GET ") == 0;
    if (get) {
        // The capabilities request carries three more lines after its head.
        while (request.size() < headEnd + 3 ||
               request.compare(request.size() - 3, 3, "\r\n\n") != 0) {
            if (!receiveSome(fd, slot, request))
                return;
        }
    } else {
        size_t length = 0;
        size_t at = request.find("Content-Length: ");
        if (at != std::string::npos && at < headEnd)
            length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
        while (request.size() < headEnd + length) {
            if (!receiveSome(fd, slot, request))
                return;
        }
    }
    std::shared_ptr<const Script> shared;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The script is snapshotted under the lock, then used unlocked for the rest of the
        // request.
        shared = script_;
    }
    const Script& script = *shared;
    const std::string body = request.substr(headEnd);
    std::string reply;
    if (get) {
        reply = httpReply(script.capabilities);
    } else if (request.find("adfStatus.html") < headEnd) {
        reply = httpReply(script.adfStatusBody);
    } else if (body.compare(0, 10, "SCANTYPE=4") == 0) {
        ++aborts_;
        // Makes a running or paused data stream end before its next block.
        aborted_ = true;
        while (script.holdAbortReply && !abortReplyReleased_ && !stopping_)
            poll(nullptr, 0, 5);
        reply = httpReply("RESULT=0\r\n");
    } else {
        ++scanStarts_;
        if (script.result.empty()) {
            reply = httpReply("STATUS=READY\r\n");
        } else {
            // Only RESULT=0 clears the abort and release flags and arms one data stream; other
            // values are replied without arming.
            if (script.result == "0") {
                aborted_ = false;
                released_ = false;
                abortReplyReleased_ = false;
                ++armedJobs_;
            }
            reply = httpReply("RESULT=" + script.result + "\r\n");
        }
    }
    sendAll(fd, reply);
}

void SimScanner::serveOsl(int fd, size_t slot)
{
    std::string request;
    // Reads until the four-byte big-endian length and that many bytes have arrived; the size check
    // runs first, so bigEndian32 never reads short data.
    while (request.size() < 4 || request.size() < 4 + bigEndian32(request)) {
        if (!receiveSome(fd, slot, request))
            return;
    }
    std::string reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reply = script_->oslReply;
    }
    sendAll(fd, bigEndianLength(reply.size()) + reply);
}

bool SimScanner::waitWhilePaused(int fd)
{
    paused_ = true;
    bool goOn = false;
    while (true) {
        if (stopping_ || aborted_)
            break;
        if (released_) {
            goOn = true;
            break;
        }
        pollfd p{fd, POLLRDHUP, 0};
        // Checks every 20 ms whether the peer hung up.
        if (poll(&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            break; // the reader went away
    }
    paused_ = false;
    return goOn;
}

void SimScanner::serveData(int fd)
{
    std::shared_ptr<const Script> shared;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shared = script_;
    }
    const Script& script = *shared;
    // A data connection with no armed scan start is closed without a byte sent.
    if (armedJobs_ <= 0)
        return;
    --armedJobs_;
    // The armed job is consumed even when the connection closes at once.
    if (script.closeDataAtOnce)
        return;
    if (!sendAll(fd, preamble()))
        return;
    for (size_t p = 0; p < script.pages.size(); ++p) {
        if (!sendAll(fd, newFile(p)))
            return;
        const std::vector<std::string>& blocks = script.pages[p].blocks;
        for (size_t b = 0; b < blocks.size(); ++b) {
            const bool here = script.fault.page == p && script.fault.block == b;
            if (aborted_)
                return;
            if (here && script.fault.kind == StreamFault::Pause && !waitWhilePaused(fd))
                return;
            if (here && script.fault.kind == StreamFault::CloseMidBlock) {
                std::string block = dataBlock(blocks[b]);
                // Sends the 18-byte header and half the data: a 1000-byte block sends 518 bytes.
                sendAll(fd, block.substr(0, 18 + blocks[b].size() / 2));
                return;
            }
            if (here && script.fault.kind == StreamFault::BadSize) {
                std::string block = dataBlock(blocks[b]);
                // Index 8 falls inside the six size digits, so "IMAGE:001000" becomes
                // "IMAGE:00x000".
                block[8] = 'x';
                sendAll(fd, block);
                return;
            }
            // Sends the same bytes as dataBlock, without building the joined copy.
            if (!sendBlock(fd, sizedHeader("IMAGE:", blocks[b].size(), 18), blocks[b]))
                return;
        }
    }
    sendAll(fd, script.endWithCancel ? "JOBCANCEL        \n" : "JOBDONE          \n");
    // Counted even if the final marker failed to send.
    ++streamsFinished_;
}

} // namespace netscanner
