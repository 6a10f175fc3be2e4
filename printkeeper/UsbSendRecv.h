// One command exchange with a USB printer over its printer-class bulk
// endpoints.
#pragma once

#include <QString>

// Sends `send` to the bulk OUT endpoint and reads at most `recvSize` reply
// bytes from the bulk IN endpoint (3 s each way). Returns 0 (reply read,
// possibly empty), -1 library, -2 no device with the ids and the port's
// serial, -3 no printer-class interface with bulk OUT 0x01, -4 open, -5
// claim, -6 request not sent whole, -7 no reply.
int USBSendRecvData(int vid, int pid, const QString& port, const unsigned char* send,
                    int sendLength, unsigned char* recv, int recvSize, int* recvLength);
