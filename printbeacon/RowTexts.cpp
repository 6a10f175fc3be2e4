/*
 * Builds the text of one printer table row: the connection cell, the ink cell and the status cell,
 * plus whether a balloon is due and how serious it is. Status and error values index the language
 * tables; a value outside a table is replaced by its fallback row, so a lookup never reads past
 * the table.
 */
#include "RowTexts.h"

#include "UtilLanguageCtrl.h"
#include "UtilStatusIdParser.h"

namespace {

const QString& StatusText(int status, int language)
{
    // Any status at or above c_iStatusTextCount, or below zero, is shown as the unknown state.
    if (status < 0 || status >= c_iStatusTextCount)
        status = PRINTER_STATUS_UNKNOWN;
    return c_strStatusLanguageText[status][language];
}

const QString& ErrorText(int value, int language)
{
    if (value < 0 || value >= c_iErrorTextCount)
        value = ERROR_STATUS_OTHER;
    return c_strErrorDescText[value][language];
}

} // namespace

// Levels above 100, zero and negatives all fall through to 无. For example, 55 gives 中, 15 gives 低
// and 101 gives 无.
QString GetRemainInkStr(int level)
{
    if (level >= 70 && level <= 100)
        return QStringLiteral("高");
    if (level >= 40 && level <= 69)
        return QStringLiteral("中");
    if (level >= 16 && level <= 39)
        return QStringLiteral("较低");
    if (level >= 1 && level <= 15)
        return QStringLiteral("低");
    return QStringLiteral("无");
}

// Only the low half counts. For example, 0x0000000100000032 gives 50, and a low half of 0xFFFFFFFF
// reads as -1, which shows as 无.
int InkLevel(quint64 counter)
{
    return static_cast<qint32>(static_cast<quint32>(counter & 0xFFFFFFFFu));
}

QString ConnectionText(int connectType, const QString& port)
{
    if (connectType == CONNECT_USB)
        return QStringLiteral("USB");
    return QStringLiteral("网络") + "(" + port + ")";
}

QString NewRowInkText()
{
    return QStringLiteral("青色：无   红色：无   黄色：无   黑色：无");
}

QString InkText(const stPrinterState& state)
{
    return QStringLiteral("青色：%1   红色：%2   黄色：%3   黑色：%4")
        .arg(GetRemainInkStr(InkLevel(state.dwBlueInkRemainer)),
             GetRemainInkStr(InkLevel(state.dwRedInkRemainer)),
             GetRemainInkStr(InkLevel(state.dwYellowInkRemainer)),
             GetRemainInkStr(InkLevel(state.dwBlackInkRemainer)));
}

StatusReport DescribeStatus(const stPrinterState& state, int language)
{
    StatusReport report;
    // Only the first error is shown. An error replaces the state text, hides any warning and
    // always gives a critical balloon.
    if (!state.listError.isEmpty()) {
        report.cellText = ErrorText(state.listError.first(), language);
        report.balloon = true;
        report.critical = true;
        report.balloonText = report.cellText;
        return report;
    }
    report.cellText = StatusText(state.enCurrentStatus, language);
    if (!state.listWarning.isEmpty()) {
        const QString warning = ErrorText(state.listWarning.first(), language);
        report.balloon = true;
        report.balloonText = warning;
        // The warning joins the cell text only while printing. In any other state it appears in
        // the balloon alone.
        if (state.enCurrentStatus == PRINTER_STATUS_PRINTING)
            report.cellText += "(" + warning + ")";
    }
    return report;
}
