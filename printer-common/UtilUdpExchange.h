// One UDP request and reply with a printer on its command port, and the
// check of the dotted IPv4 address that names the printer.
#pragma once

#include <QString>

// True when `text` is four decimal numbers from 0 to 255 (one to three ASCII
// digits each) joined by dots, and nothing else. With `octets`, stores the
// four numbers read as decimal (a leading zero never makes a number octal).
bool ParseDottedIPv4(const QString& text, unsigned char* octets = nullptr);

// Sends `send` as one datagram to `address`:`port` from a socket connected to
// it (so only that printer's reply is taken), then waits up to `timeoutMs`
// for one datagram of at most `recvSize` bytes. `recvLength` receives its
// size, or -1 when none came. Returns 0 once the request went out; -1 the
// address is not a dotted IPv4 address, -2 no socket, -3 the datagram did
// not go out whole, -4 the receive time-out could not be set.
int UdpSendRecvData(const QString& address, int port, const unsigned char* send, int sendLength,
                    unsigned char* recv, int recvSize, int* recvLength, int timeoutMs);
