#include "PrinterInfo.h"

void InitStPrinterInfo(stPrinterInfo& info)
{
    info = stPrinterInfo();
}

void InitStPrinterState(stPrinterState& state)
{
    state = stPrinterState();
}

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
