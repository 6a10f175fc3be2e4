// A simulated USB scanner: answers the usbdevfs requests that the preloaded
// shim forwards from device nodes, speaks the scanner's command protocol on
// its bulk endpoints and plays a scripted scan with injectable faults.
#pragma once

#include "usbsim_wire.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace usbsim {

using Bytes = std::vector<uint8_t>;

// One step of a scripted scan, played on the IN endpoint after the start.
struct ScanEvent {
    enum Kind { Record, Packets, Hold, Vanish, Timeout };
    Kind kind = Record;
    uint8_t status = 0;       // record status
    Bytes data;               // image bytes of a data record, or raw packets
    int declaredSize = -1;    // header dataSize when it should lie
    size_t deliver = SIZE_MAX; // image bytes actually sent

    static ScanEvent status_(uint8_t st);
    static ScanEvent image(Bytes bytes);
    // A data record that announces `declared` image bytes and sends `sent`.
    static ScanEvent truncatedImage(Bytes bytes, size_t sent);
    // A record header whose dataSize is `dataSize` and that carries `st`.
    static ScanEvent rawRecord(uint8_t st, int dataSize);
    // The read that gets here waits until an abort arrives (or forever
    // when the scanner ignores aborts); later reads go on after it.
    static ScanEvent hold();
    // The device disappears here.
    static ScanEvent vanish();
    // One read times out here, at once.
    static ScanEvent timeout();
};

// begin of scan, per page: begin of page, data records of `chunk` bytes,
// end of page; end of data.
std::vector<ScanEvent> standardScan(const std::vector<Bytes>& pages, size_t chunk);

// One usbdevfs request as the device saw it.
struct Transfer {
    uint32_t op = 0; // usbsim_op
    uint32_t ep = 0;
    uint32_t len = 0;
    uint32_t timeout = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
};

struct DeviceInfo {
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::u16string manufacturer;
    std::u16string product;
    std::u16string serial;
};

class Scanner {
public:
    // Serves the devices on a Unix socket at socketPath.
    explicit Scanner(std::string socketPath);
    ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    int addDevice(const DeviceInfo& info);
    // Writes a device node file for the device that the shim recognises.
    bool writeNode(int device, const std::string& path) const;

    // Scripting (all take the device number).
    void setScan(int device, std::vector<ScanEvent> events);
    void setFlag(int device, uint8_t cmdCode, uint8_t flag, uint8_t cmdClass = 0x53);
    void setAdfStatus(int device, uint8_t status);
    void setProperties(int device, Bytes sixteenBytes);
    void setRawString(int device, int index, Bytes descriptor);
    // Faults.
    void strayRecordBeforeNextResponse(int device);
    void abortAnswerBeforeNextResponse(int device);
    void oversizedNextResponse(int device, uint16_t dataSize);
    void failNextInReads(int device, int count);
    // Each following IN read delivers at most `limit` bytes (0: no limit).
    void limitInReads(int device, size_t limit);
    void queueIn(int device, Bytes packet);
    void vanish(int device);
    // Aborts are taken but change nothing on the IN endpoint.
    void ignoreAborts(int device);

    // What the device saw.
    std::vector<Bytes> commands(int device) const;
    // Every request the device received, in order, and a way to start over.
    std::vector<Transfer> transfers(int device) const;
    void clearTransfers(int device);
    int resets(int device) const;
    int clearHalts(int device) const;
    int resetEps(int device) const;
    bool waitForCommand(int device, uint8_t cmdCode, int timeoutMs) const;
    // Read requests that found the device holding.
    bool waitForHold(int device, int timeoutMs) const;

    static Bytes descriptor(uint16_t vid, uint16_t pid, uint8_t iManufacturer, uint8_t iProduct,
                            uint8_t iSerial);
    static Bytes recordHeader(uint8_t status, uint16_t dataSize);

private:
    struct Device;
    struct Reply {
        int32_t result = 0;
        int32_t error = 0;
        Bytes in;
    };

    void acceptLoop();
    void serve(int conn);
    Reply handle(uint32_t deviceNo, const ::usbsim_request& req, const Bytes& out);
    Reply control(Device& dev, const ::usbsim_request& req);
    Reply bulkIn(Device& dev, std::unique_lock<std::mutex>& lock, uint32_t len);
    void bulkOut(Device& dev, const Bytes& out);
    void command(Device& dev, const Bytes& cmd);
    void respond(Device& dev, uint8_t cmdClass, uint8_t cmdCode, const Bytes& data,
                 uint8_t reserved = 0);
    void startScan(Device& dev);
    Device& dev(int device) const;

    std::string socketPath_;
    int listenFd_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Device>> devices_;
    std::thread acceptThread_;
    int activeWorkers_ = 0;
};

} // namespace usbsim
