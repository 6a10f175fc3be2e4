/*
 * Opens files by walking the path one folder at a time from "/" or "." with O_PATH descriptors,
 * opening the last component relative to the final folder, and checking the opened descriptor with
 * fstat before returning it. openRead, openWrite and openStream all go through openChecked, and
 * truncation is done with ftruncate only after the checks pass. AtomicFile uses the same folder
 * walk to create a hidden temporary beside the destination with O_EXCL. Its commit renames that
 * temporary within the held folder descriptor, so a later change to the path cannot redirect it.
 * Failures return an empty handle or false with errno set.
 */
#include "SafeOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

namespace safeopen {

namespace {

// Returns the descriptor with errno kept as the failure left it.
UniqueFd fail(int error)
{
    errno = error;
    return UniqueFd();
}

// A folder that cannot be examined counts as writable, so a link inside it is refused. Only the
// group and other write bits are tested; the sticky bit is not.
bool writableByOthers(int dirFd)
{
    struct stat st;
    if (::fstat(dirFd, &st) != 0)
        return true;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Opens the folder that holds `path` and gives the last component in `leaf`.
// A link among the folders is followed only where the folder that holds it
// is not writable by others.
UniqueFd openParent(const std::string& path, std::string& leaf)
{
    // For "/opt/x/log" the leaf is "log" and the folders are "/opt/x". A trailing slash, "/"
    // itself, "." or ".." leaves no file name, and the call fails with EISDIR.
    const size_t slash = path.find_last_of('/');
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return fail(EISDIR);

    const bool absolute = !path.empty() && path[0] == '/';
    // A name with no slash is opened in the current folder, which is returned as it is.
    UniqueFd dir(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return dir;
    if (slash == std::string::npos)
        return dir;

    // The folder part is split on '/'. For "/opt/x" the empty piece before the leading slash is
    // skipped, then "opt" and "x" are opened in turn. For "/log" the part is empty and the root
    // stays. The loop ends when pos passes the end.
    const std::string folders = path.substr(0, slash);
    size_t pos = 0;
    while (pos <= folders.size()) {
        size_t end = folders.find('/', pos);
        if (end == std::string::npos)
            end = folders.size();
        const std::string part = folders.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        // With O_NOFOLLOW, a link here fails with ELOOP or ENOTDIR. fstatat then tells a real
        // non-folder (ENOTDIR) from a link. A link is opened a second time, following it, only
        // when its folder is not writable by others. O_DIRECTORY still requires the link's target
        // to be a folder.
        int next = ::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            struct stat st;
            if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return UniqueFd();
            if (!S_ISLNK(st.st_mode))
                return fail(ENOTDIR);
            if (writableByOthers(dir.get()))
                return fail(ELOOP);
            next = ::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (next < 0)
            return UniqueFd();
        // Closes the previous folder, so only one folder descriptor is held during the walk.
        dir.reset(next);
    }
    return dir;
}

// Checks an opened file: regular, owned by us where we are root and, when
// it is to be written and was not made by this open, with no other name (a
// hard link planted at the name would pass on every write to the file it
// names). Then switches it back to blocking mode.
bool acceptOpened(int fd, bool checkLinks)
{
    // Because the open was non-blocking, a FIFO at the name is opened without hanging and is
    // refused here with EINVAL. A folder is refused with EISDIR.
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    const uid_t self = ::geteuid();
    if (self == 0 && st.st_uid != self) {
        errno = EPERM;
        return false;
    }
    // st_nlink above 1 means the file has another name that it shares its content with.
    if (checkLinks && st.st_nlink > 1) {
        errno = EMLINK;
        return false;
    }
    // Clearing O_NONBLOCK gives callers ordinary blocking reads and writes.
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

UniqueFd openChecked(const std::string& path, int flags, mode_t mode)
{
    std::string leaf;
    UniqueFd dir = openParent(path, leaf);
    if (!dir)
        return dir;
    // O_NOFOLLOW makes a link at the leaf fail. O_NONBLOCK keeps the open of a FIFO from waiting
    // for its other end.
    UniqueFd fd(::openat(dir.get(), leaf.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    // O_CREAT with O_EXCL can only succeed on a newly made file, so its link count need not be
    // checked. Readers are never checked for links. An exclusive open of an existing name fails
    // with EEXIST before any check.
    const bool madeHere = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    // Dropping fd on a failed check closes it through reset, which keeps the errno that
    // acceptOpened set.
    if (!fd || !acceptOpened(fd.get(), writing && !madeHere))
        return UniqueFd();
    return fd;
}

std::string randomSuffix()
{
    // Ten characters drawn from the 62 letters and digits. sizeof includes the terminating NUL,
    // hence the "- 1".
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string suffix(10, 'x');
    for (char& c : suffix)
        c = alphabet[device() % (sizeof alphabet - 1)];
    return suffix;
}

} // namespace

UniqueFd openRead(const std::string& path)
{
    return openChecked(path, O_RDONLY, 0);
}

UniqueFd openWrite(const std::string& path, Write how, mode_t mode, bool readable)
{
    // O_CREAT is always set, so Keep adds nothing more. Truncate is done by the ftruncate below
    // rather than O_TRUNC, so a file that the checks refuse is never emptied.
    int flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT;
    if (how == Write::Append)
        flags |= O_APPEND;
    if (how == Write::Exclusive)
        flags |= O_EXCL;
    UniqueFd fd = openChecked(path, flags, mode);
    if (fd && how == Write::Truncate && ::ftruncate(fd.get(), 0) != 0)
        return UniqueFd();
    return fd;
}

UniqueFile openStream(const std::string& path, const Write* how, mode_t mode)
{
    UniqueFd fd = how ? openWrite(path, *how, mode) : openRead(path);
    if (!fd)
        return UniqueFile();
    // fdopen with "w" does not truncate, so Keep and Exclusive streams also start writing at
    // offset 0 without emptying the file.
    const char* streamMode = !how ? "r" : *how == Write::Append ? "a" : "w";
    std::FILE* file = ::fdopen(fd.get(), streamMode);
    if (!file)
        return UniqueFile();
    // Ownership passes to the stream only after fdopen succeeded. On failure, fd still closes the
    // descriptor.
    fd.release();
    return UniqueFile(file);
}

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // An interrupted write is retried. A zero-byte write is reported as EIO so that the caller
        // always finds errno set.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readRest(int fd, std::string& out, size_t limit)
{
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // The limit is checked before appending, so out never grows past it. With a limit of
        // 100000, the first 65536 bytes are kept, and the next full read (131072 in total) fails
        // with EFBIG. Exactly limit bytes succeed.
        if (out.size() + static_cast<size_t>(n) > limit) {
            errno = EFBIG;
            return false;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool readAll(const std::string& path, std::string& out, size_t limit)
{
    out.clear();
    UniqueFd fd = openRead(path);
    return fd && readRest(fd.get(), out, limit);
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::open(const std::string& path, mode_t mode)
{
    // Drops any earlier temporary, so open can be called again on the same object.
    discard();
    dir_ = openParent(path, leaf_);
    if (!dir_)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "list.ini" the name looks like ".list.ini." plus ten characters. It is hidden, and
        // it lies in the same folder, so the rename stays on one file system. Only EEXIST leads to
        // another try, with at most 100 tries.
        tempLeaf_ = "." + leaf_ + "." + randomSuffix();
        file_.reset(::openat(dir_.get(), tempLeaf_.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file_)
            break;
        if (errno != EEXIST) {
            tempLeaf_.clear();
            return false;
        }
    }
    if (!file_) {
        tempLeaf_.clear();
        return false;
    }
    struct stat old;
    // lstat-style: a link at the destination is not a regular file, so its target's mode is not
    // copied and `mode` stays. The fchmod also bypasses the umask (a 0666 file stays 0666), and
    // its result is ignored.
    if (::fstatat(dir_.get(), leaf_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(file_.get(), old.st_mode & 07777);
    return true;
}

bool AtomicFile::commit()
{
    if (!file_ || tempLeaf_.empty())
        return false;
    // fsync runs before the rename, so the data is on disk before the name points at it. The close
    // runs even when the fsync failed.
    bool ok = ::fsync(file_.get()) == 0;
    ok = file_.close() && ok;
    if (ok && ::renameat(dir_.get(), tempLeaf_.c_str(), dir_.get(), leaf_.c_str()) == 0) {
        // Clearing the temporary name leaves the destructor's discard nothing to remove.
        tempLeaf_.clear();
        dir_.reset();
        return true;
    }
    discard();
    return false;
}

void AtomicFile::discard()
{
    file_.reset();
    // The errno from the failure that led here is kept across the unlink.
    if (dir_ && !tempLeaf_.empty()) {
        const int saved = errno;
        ::unlinkat(dir_.get(), tempLeaf_.c_str(), 0);
        errno = saved;
    }
    tempLeaf_.clear();
    dir_.reset();
}

bool replaceFileBytes(const std::string& path, const void* data, size_t size, mode_t mode)
{
    AtomicFile file;
    // Every early return drops the AtomicFile, whose destructor removes the temporary.
    if (!file.open(path, mode))
        return false;
    if (!writeAll(file.fd(), data, size))
        return false;
    return file.commit();
}

} // namespace safeopen
