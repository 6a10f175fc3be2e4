// Feeds arbitrary bytes to the shared printer list reader as the list file.
// Each printer it returns must have its own group within the file's Count.
#include "UtilPrinterList.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckAgainstTheFile(const QString& path, const QList<stPrinterInfo>& list)
{
    if (list.isEmpty())
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec("utf-8");
    if (list.size() > settings.value("Main/Count").toInt())
        abort();
    const QStringList groups = settings.childGroups();
    for (int i = 0; i < list.size(); ++i) {
        if (!groups.contains(QString::asprintf("printer_%d", i)))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    // A new name for every input: Qt's settings keep the content of a file
    // they read while its size and time stamp stay the same.
    static unsigned long long serial = 0;
    const QString path = dir.filePath(QString("printerlist-%1.ini").arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    const QList<stPrinterInfo> list = ReadPrinterList(path);
    CheckAgainstTheFile(path, list);
    QFile::remove(path);
    return 0;
}
