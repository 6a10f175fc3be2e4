// What a network scanner answers, from fuzz input, served on loopback by a
// stand-in scanner of this process (the target runs in a private network
// namespace): the feeder-status reply on port 80, the length-prefixed reply
// on port 5000, and the scan-data stream on port 2080 (its preamble, then the
// units the receive loop reads). The first input byte picks the exchange.
#include "tcpcommanddef.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kScannerIp = "127.0.0.7";

// One port of the stand-in scanner: takes a connection, reads what the
// client sends, answers with the current reply and closes.
class Port {
public:
    explicit Port(int port)
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, kScannerIp, &addr.sin_addr);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener_, 4) != 0)
            std::abort(); // not in the private network namespace
        std::thread([this] { serve(); }).detach();
    }
    void setReply(std::string reply)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
    }

private:
    static bool readable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }
    void serve()
    {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            char sink[4096];
            // The request, if any: whatever arrives until the client waits.
            if (readable(fd, 20)) {
                while (readable(fd, 5) && recv(fd, sink, sizeof sink, 0) > 0) {
                }
            }
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                reply = reply_;
            }
            size_t sent = 0;
            while (sent < reply.size()) {
                const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            shutdown(fd, SHUT_WR);
            // Closed once the client has closed its end (or gone quiet).
            while (readable(fd, 2000) && recv(fd, sink, sizeof sink, 0) > 0) {
            }
            close(fd);
        }
    }

    int listener_ = -1;
    std::mutex mutex_;
    std::string reply_;
};

struct Scanner {
    Port http{80};
    Port osl{5000};
    Port data{2080};
};

VemoSocket scannerSocket()
{
    VemoSocket socket{};
    socket.tcpFromScanner = -1;
    std::strcpy(socket.szScannerIP, kScannerIp);
    return socket;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Scanner* scanner = new Scanner;
    if (size < 2 || size > 65536)
        return 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 2, size - 2);
    VemoSocket socket = scannerSocket();
    switch (data[0] % 3) {
    case 0: {
        scanner->http.setReply(reply);
        ADFStatus status = ADF_STATUS_EMPTY;
        vemo_http_adfstatus(&socket, &status);
        break;
    }
    case 1: {
        scanner->osl.setReply(reply);
        char* buffer = nullptr;
        int length = 0;
        const int result = vemo_send_osl(&socket, &buffer, static_cast<OSL_CMD_TYPE>(data[1] % 4), &length);
        if (result == 0 && (length < 0 || static_cast<size_t>(length) > reply.size()))
            std::abort(); // more than the scanner sent
        std::free(buffer);
        break;
    }
    default: {
        scanner->http.setReply("HTTP/1.1 200 OK\r\n\r\nRESULT=0\r\n");
        scanner->data.setReply(reply);
        SettingInfo info{};
        info.bitDepth = 24;
        if (vemo_http_ScanStart(&socket, &info) != 0)
            break;
        char* block = nullptr;
        int capacity = 0;
        int result = 0;
        for (int units = 0; result == 0 && units < 10000; ++units) {
            ScanStatus status = SCAN_STATUS_OPERATION_CONTINUOUS;
            int length = 0;
            result = vemo_tcp_ScanRecord(&socket, &status, &block, &capacity, &length);
            if (result == 0 && (length < 0 || length > capacity))
                std::abort();
        }
        vemo_close_tcp(socket.tcpFromScanner);
        std::free(block);
        break;
    }
    }
    return 0;
}
