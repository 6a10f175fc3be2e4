// The tray assistant's device worker: every 3 seconds it rereads the printer
// list that the status service publishes and, when the list changed, replaces
// the shared printer table (every row Off-line) and tells the window.
#pragma once

#include "BeaconPaths.h"
#include "PrinterInfo.h"
#include "UtilThreadBase.h"

#include <QList>
#include <QMutex>

namespace printbeacon {

class TrdDeviceManage : public UtilThreadBase {
    Q_OBJECT
public:
    explicit TrdDeviceManage(QObject* parent = nullptr);

    void SetPaths(const BeaconPaths& paths) { m_paths = paths; }

    // The printer list file's entries (the argument is not used).
    QList<stPrinterInfo> GetPrinterInfo(bool unused = false);
    // Table rows for a list, each with a fresh (Off-line) state.
    QList<stPrinterManager> GetInitPrinterList(const QList<stPrinterInfo>& list);
    void InitStPrinterInfo(stPrinterInfo& info) { ::InitStPrinterInfo(info); }
    void InitStPrinterState(stPrinterState& state) { ::InitStPrinterState(state); }

    // One pass of the device loop without its wait; true when the table was
    // replaced.
    bool RunPass();

signals:
    void SgnUpdatePrinterList();

protected:
    // One pass, then the wait of 3 s.
    bool RunCycle() override;

private:
    BeaconPaths m_paths;
};

} // namespace printbeacon
