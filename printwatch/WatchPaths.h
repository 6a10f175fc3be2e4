// The folders and programs the service works with. The defaults are the
// installed system's; tests hand in their own.
#pragma once

#include "InstallLayout.h"

#include <QString>

struct WatchPaths {
    QString installRoot = layout::kInstallRoot;
    QString cupsDir = "/etc/cups";
    QString lpstat = "lpstat";

    QString cfgDir() const { return installRoot + "/cfg"; }
    QString logDir() const { return installRoot + "/log"; }
    QString tempDir() const { return installRoot + "/temp"; }
    QString printerListFile() const { return cfgDir() + "/" + layout::kPrinterListName; }
    QString heartbeatFile() const { return cfgDir() + "/" + layout::kHeartbeatName; }
    QString statusFile(const QString& queue) const { return cfgDir() + "/" + queue + layout::kStatusFileSuffix; }
    QString queueFile() const { return cupsDir + "/printers.conf"; }
    QString ppdFile(const QString& queue) const { return cupsDir + "/ppd/" + queue + ".ppd"; }
};
