// The files and programs the tray assistant works with. The defaults are the
// installed system's; tests hand in their own.
#pragma once

#include "InstallLayout.h"

#include <QString>

struct BeaconPaths {
    QString installRoot = layout::kInstallRoot;
    QString cancelProgram = "cancel";  // CUPS's, looked up in PATH
    // Where the autostart entry's source lies, and the user's home folder;
    // empty means the running program's folder and the home folder.
    QString programDir;
    QString homeDir;

    QString cfgDir() const { return installRoot + "/cfg"; }
    QString toolDir() const { return installRoot + "/tool"; }
    QString printerListFile() const { return cfgDir() + "/" + layout::kPrinterListName; }
    QString statusFile(const QString& queue) const { return cfgDir() + "/" + queue + layout::kStatusFileSuffix; }
    QString captureFile() const { return toolDir() + "/pslist.tmp"; }
    QString updaterProgram() const { return installRoot + "/bin/flashwell"; }
};
