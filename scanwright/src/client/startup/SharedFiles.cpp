#include "startup/SharedFiles.h"

#include "InstallLayout.h"
#include "SafeOpen.h"
#include "UniqueHandles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace sharedfiles {

namespace {

// Removes the files below the folder open at `dirFd`, which it takes over.
void removeFilesIn(int dirFd, int depth)
{
    const vemo::UniqueDir dir(fdopendir(dirFd));
    if (!dir) {
        close(dirFd);
        return;
    }
    const int fd = dirfd(dir.get());
    while (dirent* entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth >= 64)
                continue;
            const int child = openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                removeFilesIn(child, depth + 1);
        } else {
            unlinkat(fd, entry->d_name, 0);
        }
    }
}

} // namespace

const std::vector<std::string>& sharedFilePaths()
{
    static const std::vector<std::string> paths = {
        layout::kScanAuthPath,
        layout::kScanProfilePath,
        layout::kScanLogPath,
        layout::kScanInstanceLockPath,
        layout::kScanLogDaemonPidPath,
    };
    return paths;
}

bool makeWorldWritable(const std::string& path, int heldDescriptor)
{
    struct stat st {};
    const bool exists = lstat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return false;
    if (exists && heldDescriptor >= 0) {
        struct stat held {};
        if (fstat(heldDescriptor, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino)
            return fchmod(heldDescriptor, 0777) == 0;
    }
    // An existing file is only read, so a file of another user that is
    // already open to everyone needs no write access here.
    safeopen::UniqueFd fd = exists ? safeopen::openRead(path)
                                   : safeopen::openWrite(path, safeopen::Write::Keep, 0666);
    if (!fd)
        return false;
    return fchmod(fd.get(), 0777) == 0;
}

bool removeFilesBelow(const std::string& dir)
{
    if (dir.empty())
        return false;
    // A trailing "/" would make the open follow a link at the folder itself.
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        removeFilesIn(fd, 0);
    return true;
}

} // namespace sharedfiles
