// The updater's checks before an update: the input serves as the firmware
// file, which must come back whole (an empty one is refused), and as the
// model name of a listed printer, which only the supported model passes.
#include "Widget.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString path = dir.filePath("firmware.fls");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();

    // An empty file is refused; any other comes back whole.
    std::unique_ptr<char[]> content;
    int length = -1;
    const bool read = Widget::CheckFWFile(path, content, length);
    if (read != (size > 0))
        abort();
    if (read && (size_t(length) != size || std::memcmp(content.get(), data, size) != 0))
        abort();

    const QString model = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    int vid = 0;
    int pid = 0;
    const bool supported = Widget::GetPrinterVidPid(model, vid, pid);
    if (supported != (model.compare(QLatin1String("Vemo P410N"), Qt::CaseInsensitive) == 0))
        abort();
    if (supported && pid != 0x2009)
        abort();
    return 0;
}
