/*
 * Maps raw status-reply values to enums. The status byte goes through a switch. Error and warning
 * codes go through a 45-entry table whose position gives the enum value, and GetErrorStatusCode
 * reads that table the other way.
 */
#include "UtilStatusIdParser.h"

namespace {

// Index i holds the printer code of enErrorStatus value i + 1.
const unsigned long c_errorCodes[ERROR_STATUS_LAST] = {
    0x5200, 0x6143, 0x6144, 0x120A, 0x7200, 0x6210, 0x6211, 0x6201, 0x6203, 0x5121,
    0x6100, 0x6105, 0x6110, 0x6112, 0x6120, 0x6121, 0x6122, 0x6131, 0x6132, 0x6139,
    0x6140, 0x6145, 0x6170, 0x6171, 0x6160, 0x6161, 0x6162, 0x6163, 0x6164, 0x6165,
    0x6150, 0x6151, 0x6152, 0x6153, 0x6154, 0x6155, 0x6156, 0x6181, 0x6182, 0x615A,
    0x615B, 0x6800, 0x9200, 0x9201, 0x5201,
};

} // namespace

enPrinterStatus GetPrinterStatusEnum(unsigned long byte)
{
    // Only these twelve bytes map; any other byte, such as 0x04, gives PRINTER_STATUS_UNKNOWN. The
    // offline, version-mismatch and error states never come from here.
    switch (byte) {
    case 0x00: return PRINTER_STATUS_READY;
    case 0x01: return PRINTER_STATUS_INITIALIZE;
    case 0x02: return PRINTER_STATUS_BUSY;
    case 0x03: return PRINTER_STATUS_CANCELING_JOB;
    case 0x10: return PRINTER_STATUS_PRINTING;
    case 0x11: return PRINTER_STATUS_SCANNING;
    case 0x12: return PRINTER_STATUS_COPYING;
    case 0x13: return PRINTER_STATUS_REPORTING;
    case 0x20: return PRINTER_STATUS_CLEANING;
    case 0x21: return PRINTER_STATUS_ALIGNMENT;
    case 0x22: return PRINTER_STATUS_SCANBACK;
    case 0x23: return PRINTER_STATUS_DEBUG;
    default: return PRINTER_STATUS_UNKNOWN;
    }
}

enErrorStatus GetErrorStatusEnum(unsigned long code)
{
    // Linear search; e.g. 0x6143 sits at index 1 and gives value 2, and GetErrorStatusCode(2)
    // returns 0x6143.
    for (int i = 0; i < ERROR_STATUS_LAST; ++i) {
        if (c_errorCodes[i] == code)
            return static_cast<enErrorStatus>(i + 1);
    }
    return ERROR_STATUS_OTHER;
}

int GetTonerTypeEnum(unsigned long)
{
    return 0;
}

unsigned long GetErrorStatusCode(int value)
{
    if (value < 1 || value > ERROR_STATUS_LAST)
        return 0;
    return c_errorCodes[value - 1];
}
