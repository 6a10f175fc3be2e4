#include "daemonHelper.h"

#include "vemoLog.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

volatile sig_atomic_t flag = 1;
volatile sig_atomic_t childEnded = 0;

namespace {

void forkAndLeaveParent()
{
    pid_t pid = fork();
    if (pid < 0) {
        std::printf("fork error\n");
        std::exit(1);
    }
    if (pid > 0)
        std::exit(0);
}

void onChildEnded(int)
{
    childEnded = 1;
}

// Points 0, 1 and 2 at /dev/null, so that no later socket or file takes
// these numbers and stray library output never reaches a client.
void detachStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        close(fd);
    int null = open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    while (null >= 0 && null < 2)
        null = dup(null);
}

} // namespace

void create_daemon()
{
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    forkAndLeaveParent();
    if (setsid() < 0) {
        std::printf("setsid error\n");
        std::exit(1);
    }
    forkAndLeaveParent();
    if (chdir("/") != 0) {
        // Stays in the start folder; nothing depends on it.
    }
    detachStandardDescriptors();
    umask(0);
    signal(SIGCHLD, SIG_IGN);
}

// Only async-signal-safe calls: the line is built by hand and written
// straight to the log's descriptor (every log line is flushed at once, so
// nothing sits in the stream's buffer), and only when it fits under the
// log's cap.
void handler(int sig)
{
    char line[96];
    size_t n = 0;
    auto put = [&](const char* s) {
        while (*s && n < sizeof line)
            line[n++] = *s++;
    };
    char digits[12];
    size_t d = 0;
    unsigned value = sig < 0 ? 0u : static_cast<unsigned>(sig);
    do {
        digits[d++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && d < sizeof digits);
    put("[VemoScanSDK] I got a signal ");
    while (d > 0 && n < sizeof line)
        line[n++] = digits[--d];
    put("\nI'm quitting.\n");
    FILE* log = VemoInfoLog();
    if (log && VemoLogHasRoom(fileno(log), n)) {
        ssize_t written = write(fileno(log), line, n);
        (void)written;
    }
    flag = 0;
}

bool installQuitHandler()
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(SIGQUIT, &action, nullptr) == 0;
}

void watchChildren()
{
    struct sigaction action {};
    action.sa_handler = onChildEnded;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NOCLDSTOP;
    sigaction(SIGCHLD, &action, nullptr);
}
