// Feeds arbitrary text to the readers of outside text: the input serves as
// the queue file, as every queue's PPD, as lpstat's job and printer
// listings, as ps's process listing and as the USB port text of a DeviceURI.
#include "JobListing.h"
#include "TrdDeviceManage.h"
#include "UtilLibusb.h"
#include "UtilProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using printwatch::TrdDeviceManage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static bool ready = QDir().mkpath(dir.path() + "/cups/ppd");
    if (!ready)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));

    const QString text = QString::fromUtf8(input);
    ParseJobListing(text, {});
    QueueLineShowsPrinting(text);
    CountProcessLines(input, "printwatch");
    int vid = 0;
    int pid = 0;
    GetPrinterVidPid(text, vid, pid, c_stModelRowsService);
    SerialOfPort(text);

    WatchPaths paths;
    paths.installRoot = dir.path() + "/install";
    paths.cupsDir = dir.path() + "/cups";
    QFile conf(paths.queueFile());
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    conf.write(input);
    conf.close();

    TrdDeviceManage manager;
    manager.SetPaths(paths);
    for (const stPrinterInfo& info : manager.GetPrinterInfo(false)) {
        // Names that would leave the PPD folder are never used as paths.
        if (!TrdDeviceManage::IsSafeQueueName(info.strName))
            abort();
        QFile ppd(paths.ppdFile(info.strName));
        if (ppd.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ppd.write(input);
            ppd.close();
            QString model;
            manager.CheckDriverMatch(info.strName, model);
            ppd.remove();
        }
    }
    return 0;
}
