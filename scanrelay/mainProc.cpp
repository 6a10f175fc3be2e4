#include "mainProc.h"

#include "connection.h"
#include "daemonHelper.h"
#include "relayPaths.h"
#include "vemoLog.h"

#include "SafeOpen.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kBacklog = 20;
// Connection processes alive at once; a client beyond them is closed at once.
constexpr int kMaxConnections = 128;

// Waits until a client is waiting or a signal arrives. SIGQUIT and SIGCHLD
// stay blocked except inside the wait, so a quit between the flag test and
// the wait is never lost, and an ended child always ends the wait.
bool waitForClient(int listenSocket, const sigset_t& waitMask)
{
    pollfd p{listenSocket, POLLIN, 0};
    childEnded = 0;
    return ppoll(&p, 1, nullptr, &waitMask) > 0;
}

// Reaps the connection processes that have ended; how many.
int reapConnections()
{
    int ended = 0;
    while (waitpid(-1, nullptr, WNOHANG) > 0)
        ++ended;
    return ended;
}

} // namespace

int mainProc()
{
    VemoInitDbg();
    // Closed on every way out, also when bind or listen fails.
    const safeopen::UniqueFd listener(socket(AF_INET, SOCK_STREAM, 0));
    const int listenSocket = listener.get();
    VemoLogErr("bind port:%d\n", kRelayPort);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kRelayPort);
    // Only the local backend is a client.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listenSocket < 0 ||
        bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        VemoLogErr("bind err\n");
        return 1;
    }
    if (listen(listenSocket, kBacklog) != 0) {
        VemoLogErr("listen err\n");
        return 1;
    }

    sigset_t signals, waitMask;
    sigemptyset(&signals);
    sigaddset(&signals, SIGQUIT);
    sigaddset(&signals, SIGCHLD);
    sigprocmask(SIG_BLOCK, &signals, &waitMask);
    sigdelset(&waitMask, SIGQUIT);
    sigdelset(&waitMask, SIGCHLD);
    watchChildren();

    int connections = 0;
    while (true) {
        connections -= reapConnections();
        if (!flag) {
            VemoLogInfo("parent pro exit\n");
            return 0;
        }
        if (!waitForClient(listenSocket, waitMask)) {
            // A quit ends the wait as it would end a waiting accept; an
            // ended connection process only wakes the listener.
            if (!flag || !childEnded)
                VemoLogErr("accept err\n");
            continue;
        }
        int client = accept(listenSocket, nullptr, nullptr);
        if (client < 0) {
            VemoLogErr("accept err\n");
            continue;
        }
        connections -= reapConnections();
        if (connections >= kMaxConnections) {
            VemoLogErr("too many connections, closed\n");
            close(client);
            continue;
        }
        int flags = fcntl(client, F_GETFL);
        if (flags >= 0)
            fcntl(client, F_SETFL, flags & ~O_NONBLOCK);
        pid_t pid = fork();
        if (pid == 0) {
            sigprocmask(SIG_SETMASK, &waitMask, nullptr);
            runConnectionProcess(client, listenSocket);
        }
        if (pid < 0) {
            VemoLogErr("fork pro err\n");
        } else {
            ++connections;
            VemoLogInfo("new conn pid:%d\n", pid);
        }
        close(client);
    }
}
