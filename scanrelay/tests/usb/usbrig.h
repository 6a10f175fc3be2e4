// A device tree in a temporary folder with a simulated scanner behind it.
#pragma once

#include "testkit.h"
#include "usbdevice.h"
#include "usbscanner_sim.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

class UsbRig {
public:
    UsbRig()
        : devRoot_(dir_.file("dev-bus-usb")), procRoot_(dir_.file("proc-bus-usb")),
          sim_(std::make_unique<usbsim::Scanner>(dir_.file("sim.sock")))
    {
        saved_[0] = usbpath[0];
        saved_[1] = usbpath[1];
        usbpath[0] = devRoot_.c_str();
        usbpath[1] = procRoot_.c_str();
    }
    ~UsbRig()
    {
        sim_.reset();
        usbpath[0] = saved_[0];
        usbpath[1] = saved_[1];
    }

    usbsim::Scanner& sim() { return *sim_; }
    const std::string& devRoot() const { return devRoot_; }
    const std::string& procRoot() const { return procRoot_; }

    static std::string makeDirs(const std::string& root, const std::string& bus)
    {
        mkdir(root.c_str(), 0755);
        const std::string busPath = root + "/" + bus;
        mkdir(busPath.c_str(), 0755);
        return busPath;
    }

    // A simulated scanner with a node under the root; returns its number.
    int plug(const usbsim::DeviceInfo& info, const std::string& bus = "001",
             const std::string& node = "002", bool underDev = true)
    {
        const int device = sim_->addDevice(info);
        const std::string busPath = makeDirs(underDev ? devRoot_ : procRoot_, bus);
        sim_->writeNode(device, busPath + "/" + node);
        nodes_.push_back(busPath + "/" + node);
        return device;
    }

    // A plain node holding these descriptor bytes (no device behind it).
    void plainNode(const std::string& bus, const std::string& node, const usbsim::Bytes& bytes)
    {
        const std::string busPath = makeDirs(devRoot_, bus);
        testkit::writeFile(busPath + "/" + node, std::string(bytes.begin(), bytes.end()));
    }

    // Opens the node of the n-th plugged device as the daemon does.
    int open(int n) const { return ::open(nodes_.at(static_cast<size_t>(n)).c_str(), O_RDWR); }

    static usbsim::DeviceInfo scanner(uint16_t vid = 0xF3A1, uint16_t pid = 0x0580)
    {
        usbsim::DeviceInfo info;
        info.vid = vid;
        info.pid = pid;
        info.manufacturer = u"Vemo";
        info.product = u"T580";
        info.serial = u"SN0001";
        return info;
    }

private:
    testkit::TempDir dir_{"usb-rig"};
    std::string devRoot_;
    std::string procRoot_;
    std::unique_ptr<usbsim::Scanner> sim_;
    std::vector<std::string> nodes_;
    const char* saved_[2] = {nullptr, nullptr};
};

// The device's requests in a readable form: "out 8 t5000", "in 200 t15000",
// "ctl 0300 0409 255 t1000" (value, index, length), "reset".
inline std::vector<std::string> describe(const std::vector<usbsim::Transfer>& transfers)
{
    std::vector<std::string> lines;
    for (const usbsim::Transfer& t : transfers) {
        char line[64];
        if (t.op == USBSIM_OP_BULK)
            std::snprintf(line, sizeof line, "%s %u t%u", (t.ep & 0x80) ? "in" : "out", t.len,
                          t.timeout);
        else if (t.op == USBSIM_OP_CONTROL)
            std::snprintf(line, sizeof line, "ctl %04x %04x %u t%u", t.wValue, t.wIndex,
                          t.wLength, t.timeout);
        else if (t.op == USBSIM_OP_RESET)
            std::snprintf(line, sizeof line, "reset");
        else
            std::snprintf(line, sizeof line, "op %u", t.op);
        lines.push_back(line);
    }
    return lines;
}

// An open descriptor closed at scope end.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};
