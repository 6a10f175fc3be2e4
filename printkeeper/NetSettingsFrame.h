// A printer's network settings, the write request built from them and the
// reader of the reply to the read request.
#pragma once

#include <QString>

// One set of network settings.
struct stIPInfo {
    int iMode = 0;  // 0 DHCP, 1 static
    QString strIP;
    QString strMask;
    QString strGateway;
    QString strDNS1;
    QString strDNS2;
    QString strWINS1;
    QString strWINS2;
};

constexpr int c_iNetReplySize = 1024;

// Writes the four numbers of a dotted address as bytes at `offset`.
bool FormatIPData(const QString& address, unsigned char* frame, int offset);

// Builds the 75-byte write request into `frame`; true when all seven
// addresses were written.
bool WriteSendData(const stIPInfo& info, unsigned char* frame, int* length);

// Removes the 5-byte packet headers (A5 at a multiple of 64) of a USB reply
// of at most 1024 bytes into the zeroed 1024-byte `work`. False unless the
// reply is longer than 6 bytes and starts with A5.
bool FormatRecvData(const unsigned char* reply, int length, unsigned char* work, int* workLength);

// Reads the reply to the read request into `info`; on false `info` is left
// as it was.
bool ParseRecvData(const unsigned char* reply, int length, stIPInfo* info);
