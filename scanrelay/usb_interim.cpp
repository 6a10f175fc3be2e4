// Stand-in for the daemon's log streams and send routine until the command
// server provides them.
#include "commDef.h"
#include "usblog.h"

#include <cstdarg>
#include <cstdio>
#include <sys/socket.h>

void usbLogInfo(const char* fmt, ...)
{
    (void)fmt;
}

void usbLogErr(const char* fmt, ...)
{
    (void)fmt;
}

ssize_t serverTcpSendWithRetry(int fd, const void* buf, size_t n, int flags)
{
    const char* p = static_cast<const char*>(buf);
    size_t sent = 0;
    for (int attempt = 0; attempt <= 10 && sent < n; ++attempt) {
        const ssize_t r = send(fd, p + sent, n - sent, flags | MSG_NOSIGNAL);
        if (r > 0)
            sent += static_cast<size_t>(r);
    }
    return sent == n ? static_cast<ssize_t>(n) : -1;
}
