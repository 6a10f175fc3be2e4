// Sending to the client. The connection process and its data process write
// to the same socket; the send lock keeps their records whole.
#pragma once

#include <cstddef>
#include <sys/types.h>

// Sends all n bytes, retrying partial sends up to ten times after the first
// attempt; n, or -1 when bytes remain unsent. Never raises SIGPIPE.
ssize_t serverTcpSendWithRetry(int fd, const void* buf, size_t n, int flags);
// The same sending; the number of bytes that went out.
size_t sendCountWithRetry(int fd, const void* buf, size_t n, int flags);

// A lock shared by a connection process and the data processes it forks
// (a record lock on an anonymous file: it is not inherited by fork and is
// released when its holder dies).
class SendLock {
public:
    SendLock();
    ~SendLock();
    SendLock(const SendLock&) = delete;
    SendLock& operator=(const SendLock&) = delete;

    void lock();
    // Takes the lock only when that needs no wait; true when taken.
    bool tryLock();
    void unlock();

    class Guard {
    public:
        explicit Guard(SendLock& l) : lock_(l) { lock_.lock(); }
        ~Guard() { lock_.unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        SendLock& lock_;
    };

private:
    bool set(short type, bool wait);
    int fd_ = -1;
};
