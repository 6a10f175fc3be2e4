/*
 * Sends with a bounded number of retries, and provides the cross-process send lock as a write lock
 * on the first byte of an anonymous memory file. lock, tryLock and unlock all go through set.
 */
#include "clientLink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

size_t sendCountWithRetry(int fd, const void* buf, size_t n, int flags)
{
    const char* p = static_cast<const char*>(buf);
    size_t sent = 0;
    // At most eleven send calls are made. A failed or zero-byte send still uses up an attempt, so
    // the loop ends even when the peer stops reading. For example, with n=100, sends of 60 and
    // then 40 finish in two attempts. MSG_NOSIGNAL stops a closed peer from raising SIGPIPE.
    for (int attempt = 0; attempt <= 10 && sent < n; ++attempt) {
        ssize_t count = send(fd, p + sent, n - sent, flags | MSG_NOSIGNAL);
        if (count > 0)
            sent += static_cast<size_t>(count);
    }
    return sent;
}

ssize_t serverTcpSendWithRetry(int fd, const void* buf, size_t n, int flags)
{
    return sendCountWithRetry(fd, buf, n, flags) == n ? static_cast<ssize_t>(n) : -1;
}

SendLock::SendLock()
{
    // If memfd_create fails, fd_ stays negative, and set then returns true without taking any
    // lock.
    fd_ = memfd_create("scanrelay-send", MFD_CLOEXEC);
}

SendLock::~SendLock()
{
    if (fd_ >= 0)
        close(fd_);
}

bool SendLock::set(short type, bool wait)
{
    if (fd_ < 0)
        return true;
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 1;
    int result;
    // Retries only when a signal interrupts the call. With wait false, a lock held elsewhere makes
    // fcntl fail at once, and set returns false.
    while ((result = fcntl(fd_, wait ? F_SETLKW : F_SETLK, &region)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

void SendLock::lock()
{
    set(F_WRLCK, true);
}

bool SendLock::tryLock()
{
    return set(F_WRLCK, false);
}

void SendLock::unlock()
{
    set(F_UNLCK, true);
}
