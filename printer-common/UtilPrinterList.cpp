#include "UtilPrinterList.h"

#include "SafeOpen.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryFile>

#include <string>

namespace {

// The list holds a few hundred bytes a printer.
constexpr size_t kMaxListFileSize = 16u << 20;

QList<stPrinterInfo> ParsePrinterList(const QByteArray& content)
{
    // Qt's INI reader takes a file name only; it reads a private copy of
    // the bytes, so that it never opens the shared name itself.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(content) != content.size() || !copy.flush())
        return {};

    QList<stPrinterInfo> list;
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    settings.setIniCodec("utf-8");
    const int count = settings.value("Main/Count").toInt();
    const QStringList groupNames = settings.childGroups();
    const QSet<QString> groups(groupNames.begin(), groupNames.end());
    for (int i = 0; i < count; ++i) {
        const QString group = QString::asprintf("printer_%d", i);
        if (!groups.contains(group))
            break;
        stPrinterInfo info;
        InitStPrinterInfo(info);
        settings.beginGroup(group);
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

} // namespace

QList<stPrinterInfo> ReadPrinterList(const QString& path)
{
    // Opened as the status files are: no link at the name, regular files
    // only, never waiting on a FIFO or device.
    std::string content;
    if (!safeopen::readAll(QFile::encodeName(path).toStdString(), content, kMaxListFileSize))
        return {};
    return ParsePrinterList(QByteArray::fromStdString(content));
}
