/*
 * Decodes one printer status reply into a UtilPrinterStatus and copies it into an stPrinterState.
 * ReplyReader walks the buffer from byte 7 and checks the bytes left before each read.
 * parseRecvBuf takes the fixed header, five length-prefixed texts, the status byte, the error and
 * warning code lists, and a run of supply items that setSuppliesData sorts by type.
 * DecodePrinterReply runs a fresh parser and hands it to FillPrinterState only on success;
 * FillPrinterState maps the status, error and warning codes through UtilStatusIdParser.
 */
#include "UtilPrinterStatus.h"

#include "UtilStatusIdParser.h"

#include <cstring>

namespace {

// Reads a reply front to back; every read checks the bytes left first.
class ReplyReader {
public:
    ReplyReader(const unsigned char* buf, unsigned long len, unsigned long pos)
        : m_buf(buf), m_len(len), m_pos(pos) {}

    // Compares n against the bytes left instead of adding n to the position, so a huge n cannot
    // wrap around; e.g. len 10, pos 7: has(3) is true, has(4) false.
    bool has(unsigned long n) const { return m_pos <= m_len && m_len - m_pos >= n; }

    bool byte(unsigned char& out)
    {
        if (!has(1))
            return false;
        out = m_buf[m_pos++];
        return true;
    }

    bool bytes(unsigned char* out, unsigned long n)
    {
        if (!has(n))
            return false;
        std::memcpy(out, m_buf + m_pos, n);
        m_pos += n;
        return true;
    }

    bool word(unsigned long& out)
    {
        if (!has(2))
            return false;
        out = (static_cast<unsigned long>(m_buf[m_pos]) << 8) | m_buf[m_pos + 1];
        m_pos += 2;
        return true;
    }

    // A text: 16-bit length and its bytes. At most `size` bytes are kept;
    // the position moves past the whole text.
    bool text(char* field, unsigned long size)
    {
        unsigned long n = 0;
        if (!word(n) || !has(n))
            return false;
        // The field is zeroed first so a short text ends at a zero. A text of size bytes or more
        // fills the field with no zero, which fieldText bounds with strnlen; e.g. n 300, size 256:
        // 256 bytes kept, position moves 2 + 300.
        std::memset(field, 0, size);
        std::memcpy(field, m_buf + m_pos, n < size ? n : size);
        m_pos += n;
        return true;
    }

    // The pointer is into the caller's buffer and lives only as long as it; n 0 gives a non-null
    // pointer to no bytes.
    const unsigned char* take(unsigned long n)
    {
        if (!has(n))
            return nullptr;
        const unsigned char* p = m_buf + m_pos;
        m_pos += n;
        return p;
    }

private:
    const unsigned char* m_buf;
    unsigned long m_len;
    unsigned long m_pos;
};

} // namespace

UtilPrinterStatus::UtilPrinterStatus() = default;

QString UtilPrinterStatus::fieldText(const char* field, unsigned long size)
{
    // Stops at the first zero or after size bytes, whichever comes first.
    return QString::fromLatin1(field, int(strnlen(field, size)));
}

unsigned long UtilPrinterStatus::byteToDWORD(const unsigned char* data, unsigned long len)
{
    if (!data || len == 0)
        return 0;
    // A lone byte and any length of 5 or more give the first byte; e.g. 01 02 03 gives 0x010203
    // (66051), while 01 02 03 04 05 gives 1.
    if (len < 2 || len > 4)
        return data[0];
    unsigned long value = 0;
    for (unsigned long i = 0; i < len; ++i)
        value = (value << 8) | data[i];
    return value;
}

void UtilPrinterStatus::setSuppliesData(unsigned long type, const unsigned char* data,
                                        unsigned long len)
{
    // Type 0 is the supply serial, kept as text of at most 65 bytes; all other types are numbers.
    // A repeated type overwrites the earlier value, and unknown types are dropped.
    if (type == 0x0000) {
        std::memset(m_szSupplySerial, 0, sizeof m_szSupplySerial);
        if (data && len)
            std::memcpy(m_szSupplySerial, data, len < kSupplySerialField ? len : kSupplySerialField);
        return;
    }
    const quint64 value = byteToDWORD(data, len);
    switch (type) {
    case 0x0001: m_dwSupplyType = value; break;
    case 0x1000: dwRemainingToner = value; break;
    case 0x1001: dwWasteToner = value; break;
    case 0x1002: dwOPCRotation = value; break;
    case 0x1003: dwNumberOfPages = value; break;
    case 0x1004: dwNumberOfPrint = value; break;
    case 0x1100: dwPrintDotsCount = value; break;
    case 0x1101: dwPrinterNumOfPages = value; break;
    case 0x1102: dwPrinterNumOfPrint = value; break;
    case 0x4043: dwBlackInkRemainer = value; break;
    case 0x4143: dwBlueInkRemainer = value; break;
    case 0x4243: dwRedInkRemainer = value; break;
    case 0x4343: dwYellowInkRemainer = value; break;
    default: break;
    }
}

bool UtilPrinterStatus::parseRecvBuf(const unsigned char* buf, unsigned long len)
{
    // The reply proper starts at offset 7, so seven bytes or fewer hold no field.
    if (!buf || len <= 7)
        return false;
    ReplyReader in(buf, len, 7);
    if (!in.byte(m_byHead) || !in.bytes(m_byHeadWord1, 2) || !in.bytes(m_byHeadWord2, 2))
        return false;
    if (!in.text(m_szVendor, kTextField) || !in.text(m_szProduct, kTextField)
        || !in.text(m_szSerial, kTextField))
        return false;
    unsigned char status = 0;
    if (!in.bytes(m_byBeforeStatus, 2) || !in.byte(status))
        return false;
    m_byStatus = status;
    if (!in.text(m_szFWVersion, kTextField) || !in.text(m_szText5, kTextField))
        return false;

    // Errors first, then warnings: each list is a count byte followed by that many 16-bit codes,
    // appended to the members, so one parser decodes one reply. Fields read before a failure stay
    // set in the parser.
    for (QList<quint64>* list : {&m_listError, &m_listWarning}) {
        unsigned char count = 0;
        if (!in.byte(count))
            return false;
        for (int i = 0; i < count; ++i) {
            unsigned long code = 0;
            if (!in.word(code))
                return false;
            list->append(code);
        }
    }

    unsigned char supplyCount = 0;
    if (!in.byte(m_byAfterLists) || !in.bytes(m_byWord3, 2) || !in.bytes(m_byWord4, 2)
        || !in.byte(supplyCount))
        return false;
    // Each supply item is a 16-bit type, a size byte and size bytes of data; e.g. 10 00 02 01 2C
    // sets dwRemainingToner to 300.
    for (int i = 0; i < supplyCount; ++i) {
        unsigned long type = 0;
        unsigned char size = 0;
        if (!in.word(type) || !in.byte(size))
            return false;
        const unsigned char* data = in.take(size);
        if (!data)
            return false;
        setSuppliesData(type, data, size);
    }
    return true;
}

bool DecodePrinterReply(const unsigned char* buf, unsigned long len, stPrinterState& state)
{
    UtilPrinterStatus parser;
    if (!parser.parseRecvBuf(buf, len))
        return false;
    FillPrinterState(parser, state);
    return true;
}

void FillPrinterState(const UtilPrinterStatus& parser, stPrinterState& state)
{
    // Built in a local and assigned in one step, so fields not set here take the values of a newly
    // constructed stPrinterState, not those of the old state. The header bytes and the fifth text
    // are not carried over.
    stPrinterState decoded;
    decoded.strVenderName = parser.vendor();
    decoded.strProductName = parser.product();
    decoded.strPrinterSerialNumber = parser.serialNumber();
    decoded.strFWVersion = parser.firmwareVersion();
    decoded.enCurrentStatus = GetPrinterStatusEnum(parser.statusByte());
    for (quint64 code : parser.errorCodes())
        decoded.listError.append(GetErrorStatusEnum(code));
    for (quint64 code : parser.warningCodes())
        decoded.listWarning.append(GetErrorStatusEnum(code));
    decoded.strSupplySerialNumber = parser.supplySerialNumber();
    decoded.enSpplyType = GetTonerTypeEnum(parser.supplyType());
    decoded.dwRemainingToner = parser.dwRemainingToner;
    decoded.dwWasteToner = parser.dwWasteToner;
    decoded.dwBlackInkRemainer = parser.dwBlackInkRemainer;
    decoded.dwBlueInkRemainer = parser.dwBlueInkRemainer;
    decoded.dwRedInkRemainer = parser.dwRedInkRemainer;
    decoded.dwYellowInkRemainer = parser.dwYellowInkRemainer;
    decoded.dwOPCRotation = parser.dwOPCRotation;
    decoded.dwNumberOfPages = parser.dwNumberOfPages;
    decoded.dwNumberOfPrint = parser.dwNumberOfPrint;
    decoded.dwPrintDotsCount = parser.dwPrintDotsCount;
    decoded.dwPrinterNumOfPages = parser.dwPrinterNumOfPages;
    decoded.dwPrinterNumOfPrint = parser.dwPrinterNumOfPrint;
    decoded.iFailCount = 0;
    state = decoded;
}
