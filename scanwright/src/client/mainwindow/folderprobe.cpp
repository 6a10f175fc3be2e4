/*
 * Probes a folder by creating a fresh file with O_EXCL and O_NOFOLLOW, so no existing file or link
 * is ever opened, then closing and unlinking it.
 */
#include "mainwindow/folderprobe.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace folderprobe {

bool canWrite(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const std::string base = QFile::encodeName(folder).toStdString() + "/test";
    // "test" first; when a file of that name exists, "test.1", "test.2", ...
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = attempt == 0 ? base : base + "." + std::to_string(attempt);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            // Writable only if the probe can also be removed again.
            return ::unlink(path.c_str()) == 0;
        }
        // Any error other than a taken name means not writable, and so do 100 taken names.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace folderprobe
