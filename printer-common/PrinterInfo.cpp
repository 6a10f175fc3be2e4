/*
 * Builds and resets the shared printer records and looks models up in a run of the model table.
 * Both lookups first check that the run lies inside the table, then walk it in row order and
 * return the first match.
 */
#include "PrinterInfo.h"

void InitStPrinterInfo(stPrinterInfo& info)
{
    info = stPrinterInfo();
}

void InitStPrinterState(stPrinterState& state)
{
    state = stPrinterState();
}

QList<stPrinterManager> InitPrinterRows(const QList<stPrinterInfo>& list)
{
    QList<stPrinterManager> rows;
    for (const stPrinterInfo& info : list) {
        stPrinterManager row;
        row.stInfo = info;
        InitStPrinterState(row.stState);
        row.bQueryEnable = false;
        rows.append(row);
    }
    return rows;
}

// Only the status, the error and warning lists and the failure count change; serial numbers,
// versions and counters keep their last values.
void SetStPrinterStateOffline(stPrinterState& state)
{
    state.enCurrentStatus = PRINTER_STATUS_OFFLINE;
    state.listError.clear();
    state.listWarning.clear();
    state.iFailCount = 0;
}

bool IsSameQueue(const stPrinterInfo& a, const stPrinterInfo& b)
{
    return a.strName == b.strName && a.strURI == b.strURI;
}

// A run outside the table makes both lookups find nothing.
static bool rowsValid(stModelRows rows)
{
    const int total = int(sizeof(c_stModelInfoList) / sizeof(c_stModelInfoList[0]));
    return rows.iFirst >= 0 && rows.iCount >= 0 && rows.iFirst + rows.iCount <= total;
}

bool GetPrinterVidPid(const QString& port, int& vid, int& pid, stModelRows rows)
{
    if (!rowsValid(rows))
        return false;
    for (int i = rows.iFirst; i < rows.iFirst + rows.iCount; ++i) {
        const stModelInfo& model = c_stModelInfoList[i];
        // The "?" ends the code, so a port containing "P210NW?" does not match the P210N row even
        // though it contains "P210N".
        if (port.contains(model.strModel + "?", Qt::CaseSensitive)) {
            vid = model.iVID;
            pid = model.iPID;
            return true;
        }
    }
    return false;
}

const stModelInfo* FindModelByName(const QString& modelName, stModelRows rows)
{
    if (!rowsValid(rows))
        return nullptr;
    for (int i = rows.iFirst; i < rows.iFirst + rows.iCount; ++i) {
        if (c_stModelInfoList[i].strModelName.compare(modelName, Qt::CaseInsensitive) == 0)
            return &c_stModelInfoList[i];
    }
    return nullptr;
}
