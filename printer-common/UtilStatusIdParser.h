// Printer states, error and warning codes, and the maps from the raw values
// of a status reply.
#pragma once

enum enPrinterStatus {
    PRINTER_STATUS_UNKNOWN = 0,
    PRINTER_STATUS_VERSION_MISMATCH = 1,
    PRINTER_STATUS_OFFLINE = 2,
    PRINTER_STATUS_READY = 3,
    PRINTER_STATUS_INITIALIZE = 4,
    PRINTER_STATUS_BUSY = 5,
    PRINTER_STATUS_CANCELING_JOB = 6,
    PRINTER_STATUS_ERROR = 7,
    PRINTER_STATUS_PRINTING = 8,
    PRINTER_STATUS_SCANNING = 9,
    PRINTER_STATUS_COPYING = 10,
    PRINTER_STATUS_REPORTING = 11,
    PRINTER_STATUS_CLEANING = 12,
    PRINTER_STATUS_ALIGNMENT = 13,
    PRINTER_STATUS_SCANBACK = 14,
    PRINTER_STATUS_DEBUG = 15,
};

// Errors and warnings share one enum: 0 for any unlisted code, 1 to 45 for
// the printer's codes in the order of GetErrorStatusEnum's table.
enum enErrorStatus {
    ERROR_STATUS_OTHER = 0,
    ERROR_STATUS_LAST = 45,
};

enPrinterStatus GetPrinterStatusEnum(unsigned long byte);
enErrorStatus GetErrorStatusEnum(unsigned long code);
int GetTonerTypeEnum(unsigned long value);

// The printer's 16-bit code of an enErrorStatus value 1 to 45; 0 otherwise.
unsigned long GetErrorStatusCode(int value);
