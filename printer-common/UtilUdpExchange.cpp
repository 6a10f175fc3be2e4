/*
 * Turns strict dotted text into an IPv4 address, sends one request datagram from a connected
 * socket and waits for a single reply. ParseDottedIPv4 checks the address before any socket
 * exists. UdpSendRecvData then steps through socket, connect, send, time-out and receive,
 * returning its own ExchangeResult for each setup failure.
 */
#include "UtilUdpExchange.h"

#include "ExchangeResult.h"
#include "UniqueHandles.h"

#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

bool ParseDottedIPv4(const QString& text, unsigned char* octets)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    unsigned char values[4];
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return false;
        values[i] = static_cast<unsigned char>(value);
    }
    // The octets are written only after all four parts have passed.
    if (octets)
        std::memcpy(octets, values, 4);
    return true;
}

int UdpSendRecvData(const QString& address, int port, const unsigned char* send, int sendLength,
                    unsigned char* recv, int recvSize, int* recvLength, int timeoutMs)
{
    *recvLength = -1;
    unsigned char octets[4];
    if (!ParseDottedIPv4(address, octets))
        return ExchangeResult::UdpBadAddress;
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // The octets are already in network order, first number first, so they are copied without byte
    // swapping.
    std::memcpy(&addr.sin_addr.s_addr, octets, 4);

    const vemo::UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock)
        return ExchangeResult::UdpNoSocket;
    if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return ExchangeResult::UdpRequestNotSent;
    const ssize_t sent = ::send(sock.get(), send, static_cast<size_t>(sendLength), MSG_NOSIGNAL);
    if (sent != sendLength)
        return ExchangeResult::UdpRequestNotSent;
    timeval timeout;
    timeout.tv_sec = timeoutMs / 1000;
    // E.g. 2500 ms becomes 2 s and 500000 µs.
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    if (::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
        return ExchangeResult::UdpNoTimeout;

    ssize_t n;
    do {
        n = ::recv(sock.get(), recv, static_cast<size_t>(recvSize), 0);
    } while (n < 0 && errno == EINTR);
    *recvLength = n < 0 ? -1 : static_cast<int>(n);
    return ExchangeResult::Ok;
}
