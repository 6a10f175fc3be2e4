// The service rewrites the printer list over whatever the old file holds:
// the input serves as the old file, and its first byte picks how many of
// its slices become the new list's printers. Read back, the file must give
// exactly the new list.
#include "TrdDeviceManage.h"
#include "UtilPrinterList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using printwatch::TrdDeviceManage;

namespace {

bool SameRecord(const stPrinterInfo& a, const stPrinterInfo& b)
{
    return a.strName == b.strName && a.enType == b.enType && a.iConnectType == b.iConnectType
           && a.strPort == b.strPort && a.strURI == b.strURI;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid() || size == 0)
        return 0;
    WatchPaths paths;
    paths.installRoot = dir.path() + "/install";
    paths.cupsDir = dir.path() + "/cups";
    if (!QDir().mkpath(paths.cfgDir()))
        return 0;

    const QByteArray old(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    QFile file(paths.printerListFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(old);
    file.close();

    QList<stPrinterInfo> list;
    const int count = data[0] % 4;
    for (int i = 0; i < count; ++i) {
        const QString slice = QString::fromUtf8(old.mid(i * 5, 5));
        stPrinterInfo info;
        InitStPrinterInfo(info);
        info.strName = "Q" + slice;
        info.enType = "Vemo P210NW";
        info.iConnectType = 1 + i % 2;
        info.strPort = slice;
        info.strURI = "usb://" + slice;
        list.append(info);
    }

    TrdDeviceManage manager;
    manager.SetPaths(paths);
    manager.SavePrinterInfo(list, true);
    const QList<stPrinterInfo> back = ReadPrinterList(paths.printerListFile());
    if (back.size() != list.size())
        abort();
    for (int i = 0; i < list.size(); ++i) {
        if (!SameRecord(back[i], list[i]))
            abort();
    }
    return 0;
}
