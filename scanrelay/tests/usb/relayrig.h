// The real daemon in the sandbox (started by the daemon harness) with a
// simulated USB scanner behind "/proc/bus/usb", and a client that speaks the
// daemon's wire records.
#pragma once

#include "daemon_harness.h"
#include "testkit.h"
#include "usbscanner_sim.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace usbrelaytest {

using usbsim::Bytes;

// Appends v as four bytes, least significant first; 0x0580 becomes 80 05 00 00.
inline void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads that byte order back with no bounds check, so the buffer needs at least at + 4 bytes; the
// top byte is widened before its 24-bit shift so values of 0x80 and up stay unsigned.
inline uint32_t get32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Stops at the first zero byte, or after len bytes when there is none, so a field filled to the
// end still yields len characters.
inline std::string text(const Bytes& b, size_t at, size_t len)
{
    const auto* p = reinterpret_cast<const char*>(b.data() + at);
    return std::string(p, strnlen(p, len));
}

// The daemon, started from its binary with the ioctl shim preloaded; every
// process it left is ended with the test.
class Daemon {
public:
    Daemon()
    {
        std::string error;
        started_ = harness_.start(VEMO_SCANRELAY_BIN, &error,
                                  {std::string("LD_PRELOAD=") + VEMO_USBSIM_PRELOAD});
        if (!started_)
            ADD_FAILURE() << error;
    }
    ~Daemon()
    {
        // Processes are ended before the report directory is listed, so reports written while they
        // exit are counted; any file there fails the test.
        harness_.killAll();
        EXPECT_TRUE(relaytest::listDir(harness_.reportDir()).empty()) << "sanitizer reports";
    }
    bool started() const { return started_; }

private:
    relaytest::DaemonHarness harness_;
    bool started_ = false;
};

class Client {
public:
    Client()
    {
        // Retries every 20 ms for up to 60 s while the daemon may not be listening yet; a failed
        // attempt closes its socket, and fd_ stays -1 if none connects.
        testkit::waitFor([this] {
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(7003);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                return true;
            close(fd_);
            fd_ = -1;
            return false;
        }, std::chrono::seconds(60), std::chrono::milliseconds(20));
        // Bounds each recv, so a daemon that stops answering gives a short read instead of hanging
        // the test.
        timeval tv{static_cast<time_t>(testkit::scaled(std::chrono::seconds(30)).count() / 1000), 0};
        if (fd_ >= 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Client()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool connected() const { return fd_ >= 0; }

    void send(int32_t command, const Bytes& request)
    {
        Bytes wire;
        put32(wire, static_cast<uint32_t>(command));
        wire.insert(wire.end(), request.begin(), request.end());
        ASSERT_EQ(::send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(wire.size()));
    }
    Bytes receive(size_t n)
    {
        Bytes b(n);
        // A short or failed read is reported, then the buffer is padded back to n zero bytes so
        // callers can still index it; got = -1 yields n zeros.
        const ssize_t got = recv(fd_, b.data(), n, MSG_WAITALL);
        b.resize(got > 0 ? static_cast<size_t>(got) : 0);
        EXPECT_EQ(b.size(), n) << "reply cut short";
        b.resize(n);
        return b;
    }
    int32_t receiveInt() { return static_cast<int32_t>(get32(receive(4), 0)); }

private:
    int fd_ = -1;
};

// A scanner node under "/proc/bus/usb" of this mount namespace.
class UsbBus {
public:
    // dir_ is declared before sim_, so the temporary directory exists when the simulator's socket
    // path is taken from it.
    UsbBus() : sim_(std::make_unique<usbsim::Scanner>(dir_.file("sim.sock")))
    {
        // Only the mount result is kept for ready(); the mkdir calls below are not checked.
        mounted_ = mount("vemo-usb", "/proc/bus", "tmpfs", 0, "mode=0755") == 0;
        mkdir("/proc/bus/usb", 0755);
        mkdir("/proc/bus/usb/001", 0755);
    }
    ~UsbBus()
    {
        sim_.reset();
        if (mounted_)
            umount2("/proc/bus", MNT_DETACH);
    }
    bool ready() const { return mounted_; }
    usbsim::Scanner& sim() { return *sim_; }

    int plug(const usbsim::DeviceInfo& info, const std::string& node)
    {
        // Returns the simulator's id, which the later simulator calls take.
        const int device = sim_->addDevice(info);
        sim_->writeNode(device, "/proc/bus/usb/001/" + node);
        return device;
    }

private:
    testkit::TempDir dir_{"usb-bus"};
    std::unique_ptr<usbsim::Scanner> sim_;
    bool mounted_ = false;
};

} // namespace usbrelaytest
