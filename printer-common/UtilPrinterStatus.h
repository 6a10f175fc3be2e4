// Parser of one printer status reply (a UDP datagram as received, or a USB
// reply behind seven zero bytes).
#pragma once

#include "PrinterInfo.h"

#include <QList>
#include <QString>

class UtilPrinterStatus {
public:
    static constexpr unsigned long kTextField = 256;
    static constexpr unsigned long kSupplySerialField = 65;
    static constexpr unsigned long kShortestReply = 33;

    UtilPrinterStatus();

    // Decodes one reply of `len` bytes; true when every field lay within it.
    bool parseRecvBuf(const unsigned char* buf, unsigned long len);
    // Keeps one supply item by its type.
    void setSuppliesData(unsigned long type, const unsigned char* data, unsigned long len);
    // Big-endian value of 2, 3 or 4 bytes; the first byte for other lengths
    // (0 when there is none).
    static unsigned long byteToDWORD(const unsigned char* data, unsigned long len);

    QString vendor() const { return fieldText(m_szVendor, kTextField); }
    QString product() const { return fieldText(m_szProduct, kTextField); }
    QString serialNumber() const { return fieldText(m_szSerial, kTextField); }
    QString firmwareVersion() const { return fieldText(m_szFWVersion, kTextField); }
    QString supplySerialNumber() const { return fieldText(m_szSupplySerial, kSupplySerialField); }
    unsigned long statusByte() const { return m_byStatus; }
    const QList<quint64>& errorCodes() const { return m_listError; }
    const QList<quint64>& warningCodes() const { return m_listWarning; }
    quint64 supplyType() const { return m_dwSupplyType; }

    quint64 dwRemainingToner = 0;
    quint64 dwWasteToner = 0;
    quint64 dwOPCRotation = 0;
    quint64 dwNumberOfPages = 0;
    quint64 dwNumberOfPrint = 0;
    quint64 dwPrintDotsCount = 0;
    quint64 dwPrinterNumOfPages = 0;
    quint64 dwPrinterNumOfPrint = 0;
    quint64 dwBlackInkRemainer = 0;
    quint64 dwBlueInkRemainer = 0;
    quint64 dwRedInkRemainer = 0;
    quint64 dwYellowInkRemainer = 0;

private:
    static QString fieldText(const char* field, unsigned long size);

    unsigned char m_byHead = 0;
    unsigned char m_byHeadWord1[2] = {};
    unsigned char m_byHeadWord2[2] = {};
    char m_szVendor[kTextField] = {};
    char m_szProduct[kTextField] = {};
    char m_szSerial[kTextField] = {};
    unsigned char m_byBeforeStatus[2] = {};
    unsigned long m_byStatus = 0;
    char m_szFWVersion[kTextField] = {};
    char m_szText5[kTextField] = {};
    QList<quint64> m_listError;
    QList<quint64> m_listWarning;
    unsigned char m_byAfterLists = 0;
    unsigned char m_byWord3[2] = {};
    unsigned char m_byWord4[2] = {};
    char m_szSupplySerial[kSupplySerialField] = {};
    quint64 m_dwSupplyType = 0;
};

// Fills `state` as a whole from a decoded reply.
void FillPrinterState(const UtilPrinterStatus& parser, stPrinterState& state);

// Decodes a reply into `state` as a whole (texts, mapped state, errors,
// warnings, supplies, iFailCount 0). On failure `state` is left unchanged.
bool DecodePrinterReply(const unsigned char* buf, unsigned long len, stPrinterState& state);
