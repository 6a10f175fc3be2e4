// A client's bytes on port 7003, fed to a connection's command loop as they
// would arrive: command words, request records, short and stray bytes. Runs
// in the sandbox (private install root and network): scanner addresses in
// the requests reach nothing, and the device roots are an empty folder.
#include "connection.h"
#include "usbdevice.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kScanDir = "/opt/vemo/vemo-printer-t580/scan";

bool setUp()
{
    // Requests name scanner addresses and files of the install root: only
    // ever inside the sandbox (testkit/sandbox.sh --net).
    if (!std::getenv("VEMO_SANDBOX_ROOT")) {
        std::fprintf(stderr, "fuzz_connection: run it through testkit/sandbox.sh --net\n");
        std::abort();
    }
    static std::string devices = std::string(kScanDir) + "/../temp/fuzz-usb";
    mkdir(devices.c_str(), 0755);
    usbpath[0] = devices.c_str();
    usbpath[1] = devices.c_str();
    // Data processes end at once (no device, no scanner); nobody waits.
    signal(SIGCHLD, SIG_IGN);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    if (!ready || size > 60000)
        return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    const int buffer = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(pair[0], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    // The client is gone after its bytes: replies fail, the loop reads on
    // until the stream ends.
    close(pair[0]);
    {
        Connection connection(pair[1], kScanDir);
        connection.run();
    }
    close(pair[1]);
    return 0;
}
