#include "UtilPrinterList.h"

#include <QFileInfo>
#include <QSettings>

QList<stPrinterInfo> ReadPrinterList(const QString& path)
{
    QList<stPrinterInfo> list;
    if (!QFileInfo::exists(path))
        return list;
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec("utf-8");
    const int count = qMin(settings.value("Main/Count").toInt(), settings.childGroups().size());
    for (int i = 0; i < count; ++i) {
        stPrinterInfo info;
        InitStPrinterInfo(info);
        settings.beginGroup(QString::asprintf("printer_%d", i));
        info.strName = settings.value("Name").toString();
        info.enType = settings.value("Model").toString();
        info.iConnectType = settings.value("ConnectType").toInt();
        info.strPort = settings.value("Port").toString();
        info.strURI = settings.value("URI").toString();
        settings.endGroup();
        list.append(info);
    }
    return list;
}
