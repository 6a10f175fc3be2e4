// What one row of the tray's printer table says: connection, ink levels and
// state.
#pragma once

#include "PrinterInfo.h"

#include <QString>

// The word for an ink level in percent.
QString GetRemainInkStr(int level);
// An ink counter's level: its low 32 bits read as a signed integer.
int InkLevel(quint64 counter);

// "USB" for a USB printer, else "网络(" port ")".
QString ConnectionText(int connectType, const QString& port);
// The ink cell of a row whose printer has not reported yet.
QString NewRowInkText();
// The ink cell of a reported state: cyan, magenta, yellow, black.
QString InkText(const stPrinterState& state);

// The status cell's text and the balloon to show for a reported state, in
// the given language column.
struct StatusReport {
    QString cellText;
    bool balloon = false;
    bool critical = false;  // an error; otherwise a warning
    QString balloonText;
};
StatusReport DescribeStatus(const stPrinterState& state, int language);
