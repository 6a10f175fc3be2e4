// Reading the printer list that the status service writes (printerlist.ini).
#pragma once

#include "PrinterInfo.h"

#include <QList>
#include <QString>

// The printers of the list file, in its order; empty when the file is
// missing. Every printer has its own group, so a count beyond the groups in
// the file is damage and is cut to them.
QList<stPrinterInfo> ReadPrinterList(const QString& path);
