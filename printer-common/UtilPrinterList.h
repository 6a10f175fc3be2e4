// Reading the printer list that the status service writes (printerlist.ini).
#pragma once

#include "PrinterInfo.h"

#include <QList>
#include <QString>

// The printers of the list file, in its order; empty when the file is
// missing or is no regular file (a FIFO there never blocks the reader).
// Every printer has its own group printer_0, printer_1, ..., so a count
// beyond those groups is damage: the list ends at the first missing group.
QList<stPrinterInfo> ReadPrinterList(const QString& path);
