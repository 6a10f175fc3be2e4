/*
 * Acts as a network printer for tests. start() binds a UDP socket and, when a TCP port is given, a
 * listening socket; then run() on a worker thread polls both along with a wake pipe. Each datagram
 * is recorded under m_mutex; in Answer mode a status request gets the configured reply after the
 * set delay, and a maintenance command gets an acknowledgement. The setters change shared fields
 * under the same mutex, and the thread copies them for each datagram. TCP job connections are
 * accepted and drained, then held open after their data ends until releaseJobs or stop closes
 * them.
 */
#include "NetPrinter.h"

#include "printerframes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

const unsigned char kStatusRequest[15] = {0xA5, 0x00, 0x0C, 0x50, 0xE0, 0x74, 0x08, 0x03,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

bool fillAddress(const std::string& address, int port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton returns 1 only for valid dotted IPv4 text, so a host name or an IPv6 address makes
    // this return false.
    return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

} // namespace

NetPrinter::NetPrinter(std::string address, int udpPort, int tcpPort)
    : m_address(std::move(address)), m_udpPort(udpPort), m_tcpPort(tcpPort)
{
}

NetPrinter::~NetPrinter()
{
    stop();
}

bool NetPrinter::isStatusRequest(const Bytes& data)
{
    return data.size() == sizeof kStatusRequest
           && std::memcmp(data.data(), kStatusRequest, sizeof kStatusRequest) == 0;
}

bool NetPrinter::openUdp()
{
    sockaddr_in addr;
    if (!fillAddress(m_address, m_udpPort, addr))
        return false;
    m_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_udp < 0)
        return false;
    const int one = 1;
    // SO_REUSEADDR lets a restarted printer bind the same port again right away. On a bind failure
    // the socket is closed and m_udp is set back to -1.
    setsockopt(m_udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(m_udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        closeUdp();
        return false;
    }
    return true;
}

void NetPrinter::closeUdp()
{
    if (m_udp >= 0)
        close(m_udp);
    m_udp = -1;
}

bool NetPrinter::start()
{
    // A second start while the thread is running returns true without binding anything again.
    if (m_thread.joinable())
        return true;
    if (!openUdp())
        return false;
    // A TCP port of 0 or below means no job listener, and only UDP is served.
    if (m_tcpPort > 0) {
        sockaddr_in addr;
        fillAddress(m_address, m_tcpPort, addr);
        m_tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (m_tcp < 0 || bind(m_tcp, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
            || listen(m_tcp, 8) != 0) {
            closeUdp();
            if (m_tcp >= 0)
                close(m_tcp);
            m_tcp = -1;
            return false;
        }
    }
    // The pipe is non-blocking so that run() can read it until it is empty without stalling.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_stop = false;
    m_thread = std::thread(&NetPrinter::run, this);
    return true;
}

void NetPrinter::stop()
{
    if (m_thread.joinable()) {
        // m_stop is set before the wake byte, so the thread sees it as soon as poll returns,
        // rather than at the next 200 ms timeout. The join comes before any socket is closed, so
        // the thread never polls a closed descriptor.
        m_stop = true;
        const char c = 'q';
        ssize_t ignored = write(m_wake[1], &c, 1);
        (void)ignored;
        m_thread.join();
    }
    closeUdp();
    if (m_tcp >= 0)
        close(m_tcp);
    m_tcp = -1;
    releaseJobs();
    // Each descriptor is reset to -1, so the destructor's call after an explicit stop() closes
    // nothing twice.
    for (int& fd : m_wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void NetPrinter::setReply(const Bytes& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = reply;
}

void NetPrinter::setMode(Mode mode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mode = mode;
    }
    // Without a running thread the mode is applied at once. Otherwise the thread is woken, and
    // this call polls every 1 ms until run() reports the mode applied or five seconds pass, so the
    // socket is usually already opened or closed on return.
    if (!m_thread.joinable()) {
        m_appliedMode = mode;
        return;
    }
    const char c = 'm';
    ssize_t ignored = write(m_wake[1], &c, 1);
    (void)ignored;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (m_appliedMode != mode && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void NetPrinter::setReplyDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replyDelay = delay;
}

void NetPrinter::setLogFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logFile = path;
}

std::vector<NetPrinter::Request> NetPrinter::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t NetPrinter::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

size_t NetPrinter::jobConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both open connections and held connections are counted.
    return m_jobs.size() + m_heldJobs.size();
}

void NetPrinter::releaseJobs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fd : m_jobs)
        close(fd);
    for (int fd : m_heldJobs)
        close(fd);
    m_jobs.clear();
    m_heldJobs.clear();
}

void NetPrinter::serveDatagram()
{
    unsigned char buf[2048];
    sockaddr_in from;
    socklen_t fromLen = sizeof from;
    // A datagram larger than the 2048-byte buffer is cut short by recvfrom, and only the first
    // 2048 bytes are recorded.
    const ssize_t n = recvfrom(m_udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0)
        return;
    Request request{std::chrono::steady_clock::now(), Bytes(buf, buf + n), ""};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    request.from = std::string(text) + ":" + std::to_string(ntohs(from.sin_port));

    Bytes reply;
    Mode mode;
    std::string logFile;
    std::chrono::milliseconds delay;
    {
        // The request is recorded whatever the mode. The settings are copied under the lock, so
        // the reply delay below does not hold the mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        reply = m_reply;
        delay = m_replyDelay;
        mode = m_mode;
        logFile = m_logFile;
    }
    if (!logFile.empty()) {
        std::ofstream log(logFile, std::ios::app);
        log << request.from << " " << ToHex(request.data) << "\n";
    }
    if (mode != Mode::Answer)
        return;
    // An empty reply means a status request is recorded but gets no answer.
    if (isStatusRequest(request.data) && !reply.empty()) {
        std::this_thread::sleep_for(delay);
        sendto(m_udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    } else if (standins::isMaintenanceCommand(request.data.data(), request.data.size())) {
        const Bytes ack = standins::acknowledgement(request.data.data());
        sendto(m_udp, ack.data(), ack.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
}

void NetPrinter::acceptJob()
{
    // Job sockets are non-blocking, so a read in run() that finds nothing returns EAGAIN rather
    // than blocking the loop.
    const int fd = accept4(m_tcp, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(fd);
}

void NetPrinter::holdJob(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find(m_jobs.begin(), m_jobs.end(), fd);
    if (it == m_jobs.end())
        return;
    // A held connection leaves m_jobs, so it is no longer polled; at end of data it would
    // otherwise be readable on every pass. It stays open.
    m_jobs.erase(it);
    m_heldJobs.push_back(fd);
}

void NetPrinter::dropJob(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find(m_jobs.begin(), m_jobs.end(), fd);
    if (it == m_jobs.end())
        return;
    close(fd);
    m_jobs.erase(it);
}

void NetPrinter::run()
{
    while (!m_stop) {
        Mode wanted;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            wanted = m_mode;
        }
        // The mode is applied at the top of each pass. Off closes the UDP socket, and any other
        // mode reopens it when it is closed.
        if (wanted != m_appliedMode) {
            if (wanted == Mode::Off)
                closeUdp();
            else if (m_udp < 0)
                openUdp();
            m_appliedMode = wanted;
        }

        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        if (m_udp >= 0)
            fds.push_back({m_udp, POLLIN, 0});
        if (m_tcp >= 0)
            fds.push_back({m_tcp, POLLIN, 0});
        std::vector<int> jobs;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            jobs = m_jobs;
        }
        for (int fd : jobs)
            fds.push_back({fd, POLLIN, 0});

        // The poll set is rebuilt on each pass from a copy of m_jobs. The 200 ms timeout makes the
        // loop check m_stop and the mode even when nothing arrives.
        if (poll(fds.data(), fds.size(), 200) <= 0)
            continue;
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (p.fd == m_wake[0]) {
                char drain[16];
                while (read(m_wake[0], drain, sizeof drain) > 0) {
                }
            } else if (p.fd == m_udp) {
                serveDatagram();
            } else if (p.fd == m_tcp) {
                acceptJob();
            } else {
                // Job data is read and dropped. Once all of it is in, the
                // connection stays open (the printer is still printing) until
                // the jobs are released; a broken one is closed.
                char sink[4096];
                // A read of 0 means the sender has finished, so the connection is held. EAGAIN or
                // EINTR leaves it to be polled again; any other error closes it.
                const ssize_t n = read(p.fd, sink, sizeof sink);
                if (n == 0)
                    holdJob(p.fd);
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    dropJob(p.fd);
            }
        }
    }
}
