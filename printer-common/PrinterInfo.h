// Records shared by the printer programs: the model table, one CUPS queue,
// the decoded status of a printer, its jobs, and a row of the printer table.
#pragma once

#include "UtilStatusIdParser.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// The maker's USB vendor id, one build-time constant (CMake cache variable
// VEMO_PRINTER_USB_VID).
#ifndef VEMO_PRINTER_USB_VID
#error "VEMO_PRINTER_USB_VID must be defined by the build"
#endif

// One supported printer model.
struct stModelInfo {
    QString strModel;      // model code as it occurs in a USB device URI
    QString strModelName;  // the PPD's *ModelName value
    QString strPPDName;    // the model's PPD file name
    int iVID;
    int iPID;
};

// The model table. Each program carries a fixed run of its rows (see the
// c_stModelRows* constants); lookups walk that run in row order.
static const stModelInfo c_stModelInfoList[] = {
    {"P210NW", "Vemo P210NW", "Vemo_P210NW.ppd", VEMO_PRINTER_USB_VID, 0x2005},
    {"P210N", "Vemo P210N", "Vemo_P210N.ppd", VEMO_PRINTER_USB_VID, 0x2006},
    {"P210W", "Vemo P210W", "Vemo_P210W.ppd", VEMO_PRINTER_USB_VID, 0x2007},
    {"P410NW", "Vemo P410NW", "Vemo_P410NW.ppd", VEMO_PRINTER_USB_VID, 0x2008},
    {"P410N", "Vemo P410N", "Vemo_P410N.ppd", VEMO_PRINTER_USB_VID, 0x2009},
    {"P410W", "Vemo P410W", "Vemo_P410W.ppd", VEMO_PRINTER_USB_VID, 0x200A},
    {"KVR5260MX", "Vemo KVR5260MX", "Vemo_KVR5260MX.ppd", VEMO_PRINTER_USB_VID, 0x2021},
};

// A run of rows of the model table.
struct stModelRows {
    int iFirst;
    int iCount;
};

// The rows of the status service and the maintenance tool: 0 to 5.
constexpr stModelRows c_stModelRowsService{0, 6};
constexpr stModelRows c_stModelRowsMaintenance{0, 6};
// The tray assistant: 0 to 6.
constexpr stModelRows c_stModelRowsTray{0, 7};
// The firmware updater: row 4 alone.
constexpr stModelRows c_stModelRowsUpdater{4, 1};

enum enConnectType {
    CONNECT_NONE = 0,
    CONNECT_USB = 1,
    CONNECT_NET = 2,
};

// One CUPS queue of a supported printer; one group of the printer list file.
struct stPrinterInfo {
    QString strName;   // CUPS queue name
    QString enType;    // model name as the queue's PPD spells it
    int iConnectType = CONNECT_NONE;
    QString strPort;   // USB: URI without "usb://"; network: host
    QString strURI;
};

// The decoded status of one printer.
struct stPrinterState {
    QString strPrinterSerialNumber;
    int enCurrentStatus = 2;  // Off-line
    QString strFWVersion;
    QString strVenderName;
    QString strProductName;
    QList<enErrorStatus> listError;    // in reply order
    QList<enErrorStatus> listWarning;  // in reply order
    QString strSupplySerialNumber;
    int enSpplyType = 0;
    quint64 dwRemainingToner = 0;
    quint64 dwWasteToner = 0;
    quint64 dwBlackInkRemainer = 0;
    quint64 dwBlueInkRemainer = 0;
    quint64 dwRedInkRemainer = 0;
    quint64 dwYellowInkRemainer = 0;
    quint64 dwOPCRotation = 0;
    quint64 dwNumberOfPages = 0;
    quint64 dwNumberOfPrint = 0;
    quint64 dwPrintDotsCount = 0;
    quint64 dwPrinterNumOfPages = 0;
    quint64 dwPrinterNumOfPrint = 0;
    int iFailCount = 0;
};

// One CUPS job of a queue.
struct stJobState {
    QString strJobId;  // queue name, hyphen, job number
    int iState = 4;    // 0 none, 1 printing, 2 other alert, 3 cancelled by user, 4 no alert yet
    int iReserved = -1;
};

// One row of the shared printer table.
struct stPrinterManager {
    stPrinterInfo stInfo;
    stPrinterState stState;
    QList<stJobState> listJobState;
    bool bQueryEnable = false;
};

void InitStPrinterInfo(stPrinterInfo& info);
void InitStPrinterState(stPrinterState& state);
// Table rows for `list`, in order: each record with a fresh (Off-line) state,
// no jobs and not queried.
QList<stPrinterManager> InitPrinterRows(const QList<stPrinterInfo>& list);
// A printer found Off-line: no errors or warnings, no failures counted.
void SetStPrinterStateOffline(stPrinterState& state);
// True when both records name the same queue with the same device URI.
bool IsSameQueue(const stPrinterInfo& a, const stPrinterInfo& b);

// USB ids of the first row of `rows` whose model code followed by "?" occurs
// in `port` (case-sensitive).
bool GetPrinterVidPid(const QString& port, int& vid, int& pid,
                      stModelRows rows = c_stModelRowsService);

// The first row of `rows` whose model name equals `modelName`, ignoring
// case; nullptr when none does.
const stModelInfo* FindModelByName(const QString& modelName,
                                   stModelRows rows = c_stModelRowsService);
