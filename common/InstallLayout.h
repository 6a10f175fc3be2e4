// The fixed install root and the files the programs hand to one another
// there. Programs that take their folders from outside (for tests) build the
// same names under the folder they were given.
#pragma once

// The install root, as a literal so that fixed paths under it stay constants:
// VEMO_INSTALL_ROOT "/scan/ocr.txt".
#define VEMO_INSTALL_ROOT "/opt/vemo/vemo-printer-t580"

namespace layout {

constexpr char kInstallRoot[] = VEMO_INSTALL_ROOT;

// Written by the status service in cfg/, read by the tray assistant, the
// network tool, the updater and the scan program.
constexpr char kPrinterListName[] = "printerlist.ini";
constexpr char kPrinterListPath[] = VEMO_INSTALL_ROOT "/cfg/printerlist.ini";
// A printer's status file is the queue name with this ending: <queue>.dat.
constexpr char kStatusFileSuffix[] = ".dat";
// The status service's heartbeat.
constexpr char kHeartbeatName[] = "service.hb";

// The scan program's files under scan/, shared by every user's copy of it.
constexpr char kScanDir[] = VEMO_INSTALL_ROOT "/scan";
constexpr char kScanAuthPath[] = VEMO_INSTALL_ROOT "/scan/auth";
constexpr char kScanProfilePath[] = VEMO_INSTALL_ROOT "/scan/scanwright.conf";
constexpr char kScanLogPath[] = VEMO_INSTALL_ROOT "/scan/scanwrightLog.log";
constexpr char kScanInstanceLockPath[] = VEMO_INSTALL_ROOT "/scan/vemodaemon.pid";
constexpr char kScanLogDaemonPidPath[] = VEMO_INSTALL_ROOT "/scan/vemoLogDaemon.pid";
// Pages and temporary trees of a scan; page files start with the prefix.
constexpr char kScanTempDir[] = VEMO_INSTALL_ROOT "/scan/tmp/";
constexpr char kScanPagePrefix[] = VEMO_INSTALL_ROOT "/scan/tmp/vemoscane";

} // namespace layout
