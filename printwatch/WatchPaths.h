// The folders and programs the service works with. The defaults are the
// installed system's; tests hand in their own.
#pragma once

#include <QString>

struct WatchPaths {
    QString installRoot = "/opt/vemo/vemo-printer-t580";
    QString cupsDir = "/etc/cups";
    QString lpstat = "lpstat";

    QString cfgDir() const { return installRoot + "/cfg"; }
    QString logDir() const { return installRoot + "/log"; }
    QString tempDir() const { return installRoot + "/temp"; }
    QString printerListFile() const { return cfgDir() + "/printerlist.ini"; }
    QString heartbeatFile() const { return cfgDir() + "/service.hb"; }
    QString statusFile(const QString& queue) const { return cfgDir() + "/" + queue + ".dat"; }
    QString queueFile() const { return cupsDir + "/printers.conf"; }
    QString ppdFile(const QString& queue) const { return cupsDir + "/ppd/" + queue + ".ppd"; }
};
