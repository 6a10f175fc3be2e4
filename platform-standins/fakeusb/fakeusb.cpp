// Simulated USB printers behind the libusb-1.0 API.
//
// The scenario file named by FAKEUSB_SCENARIO is read at every libusb_init,
// so a test can change the devices between two exchanges. Lines:
//
//   fail init|list                       a library-wide failure
//   device vid=HEX pid=HEX serial=TEXT [reply=HEX] [bulkin=HEX]
//          [kernel=1] [outep=HEX] [net=MODE,IP,MASK,GATEWAY,DNS1,DNS2,WINS1,WINS2]
//          [sink=PATH] [vanish=BYTES]
//          [fail=open,reopen,claim,kernel,timeout,gone,descriptor,serial,config,silent,short]
//   vanished serial=TEXT                 the device with that serial is unplugged
//
// `reply` is what the status request (class request 0x33) returns. A bulk IN
// transfer answers the last command frame sent: the network settings read
// request with the packetised settings reply (`net`, defaults otherwise), a
// write request or a maintenance command with an acknowledgement (a write
// also changes the settings for the rest of the exchange); otherwise it
// returns `bulkin`. fail=silent makes every bulk IN transfer time out,
// fail=short sends one byte less than asked, fail=reopen lets the device be
// opened once per exchange only, fail=config makes the
// configuration descriptor unreadable, and `outep` moves the bulk OUT
// endpoint. `sink` appends every byte sent to a file. After `vanish` bytes
// sent the device is unplugged: the transfer fails with
// LIBUSB_ERROR_NO_DEVICE and a "vanished" line is added to the scenario file.
// A device with fail=gone is listed but answers LIBUSB_ERROR_NO_DEVICE.
// Every call is appended as one line to the file named by FAKEUSB_LOG.
#include "hexbytes.h"
#include "printerframes.h"
#include <libusb.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each `device` line becomes one of these, and libusb_init copies it into every libusb_device. A
// network write changes only that copy, so the next init starts again from the file.
struct DeviceSetup {
    int vid = 0;
    int pid = 0;
    std::string serial;
    std::vector<unsigned char> reply;
    std::vector<unsigned char> bulkIn;
    bool kernelActive = false;
    // FakeUsbFiles::sentFrames only collects frames logged with endpoint=0x0001, so moving the OUT
    // endpoint keeps its frames out of that helper.
    int outEndpoint = 0x01;
    standins::NetSettings net;
    std::string sink;
    // A negative value never unplugs the device. With 0, the first OUT transfer that moves at
    // least one byte unplugs it.
    long long vanishAfter = -1;
    // Each word of a fail= list is stored here as it is. A word that no fails() call asks for has
    // no effect.
    std::set<std::string> failures;

    bool fails(const std::string& what) const { return failures.count(what) != 0; }
};

struct Scenario {
    bool failInit = false;
    bool failList = false;
    std::vector<DeviceSetup> devices;
};

// The scenario is read again on every call. With no FAKEUSB_SCENARIO, or a file that cannot be
// opened, the result has no devices and no failures.
Scenario loadScenario()
{
    Scenario s;
    const char* path = getenv("FAKEUSB_SCENARIO");
    if (!path)
        return s;
    std::ifstream in(path);
    std::string line;
    std::set<std::string> vanished;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        // Blank lines are skipped, and so is any line whose first word begins with '#'.
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "fail") {
            std::string what;
            words >> what;
            // The |= lets two `fail` lines (one for init, one for list) both take effect. Any
            // other word after `fail` is ignored.
            s.failInit |= what == "init";
            s.failList |= what == "list";
            continue;
        }
        if (kind == "vanished") {
            std::string item;
            // rfind(..., 0) == 0 is a prefix test, and substr(7) drops the seven characters of
            // "serial=".
            if (words >> item && item.rfind("serial=", 0) == 0)
                vanished.insert(item.substr(7));
            continue;
        }
        if (kind != "device")
            continue;
        DeviceSetup d;
        std::string item;
        while (words >> item) {
            const size_t eq = item.find('=');
            // A word without '=' is skipped, while the other words on the line still count.
            if (eq == std::string::npos)
                continue;
            const std::string key = item.substr(0, eq);
            const std::string value = item.substr(eq + 1);
            // The numbers are read as hex, so vid=04b8 gives 0x04b8. A value with no leading hex
            // digit makes std::stoi throw, and nothing here catches it.
            if (key == "vid")
                d.vid = std::stoi(value, nullptr, 16);
            else if (key == "pid")
                d.pid = std::stoi(value, nullptr, 16);
            else if (key == "serial")
                d.serial = value;
            else if (key == "reply")
                d.reply = standins::hexBytes(value);
            else if (key == "bulkin")
                d.bulkIn = standins::hexBytes(value);
            else if (key == "kernel")
                d.kernelActive = value == "1";
            else if (key == "outep")
                d.outEndpoint = std::stoi(value, nullptr, 16);
            else if (key == "sink")
                d.sink = value;
            else if (key == "vanish")
                d.vanishAfter = std::stoll(value);
            else if (key == "net") {
                // The first field sets the mode, and the rest fill the addresses in order. With
                // net=MODE,IP only the mode and the first address change; the other addresses keep
                // the NetSettings defaults.
                std::stringstream list(value);
                std::string f;
                std::getline(list, d.net.mode, ',');
                for (std::string& a : d.net.addresses) {
                    if (std::getline(list, f, ','))
                        a = f;
                }
            }
            else if (key == "fail") {
                // Repeated names, as in fail=open,open, fold into one entry of the set.
                std::stringstream list(value);
                std::string f;
                while (std::getline(list, f, ','))
                    d.failures.insert(f);
            }
        }
        // A `device` line is kept even without keys; it then has vid and pid 0 and an empty
        // serial.
        s.devices.push_back(d);
    }
    // A device is dropped when its serial appears in any `vanished` line, before or after its
    // `device` line. Devices that share a serial are all dropped. Because unplug() appends such a
    // line, the device is gone from every later libusb_init.
    s.devices.erase(std::remove_if(s.devices.begin(), s.devices.end(),
                                   [&](const DeviceSetup& d) { return vanished.count(d.serial); }),
                    s.devices.end());
    return s;
}

// The log is opened and closed for each line, so nothing is held open or buffered. This lets
// FakeUsbFiles::clearCalls truncate the log between exchanges. If the log cannot be opened, the
// line is lost without a message.
void logCall(const std::string& line)
{
    const char* path = getenv("FAKEUSB_LOG");
    if (!path)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}

// The format pads to at least four digits, so endpoint 0x81 is logged as "0x0081" and endpoint 1
// as "0x0001", the text sentFrames searches for.
std::string hex(unsigned value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04x", value);
    return buf;
}

} // namespace

// The context owns its devices. The raw pointers handed out by libusb_get_device_list stay valid
// until libusb_exit deletes the context.
struct libusb_context {
    Scenario scenario;
    std::vector<std::unique_ptr<libusb_device>> devices;
};

// A new context and new devices are built at each libusb_init, so `sent`, `opens` and
// `lastCommand` count from zero in every exchange.
struct libusb_device {
    libusb_context* ctx = nullptr;
    DeviceSetup setup;
    uint8_t address = 0;
    std::vector<unsigned char> lastCommand;  // the last frame sent
    long long sent = 0;                      // bytes sent in this exchange
    int opens = 0;                           // successful opens in this exchange
    bool vanished = false;
};

// The handle keeps its own copy of kernelActive, so a detach clears it only for this handle; the
// next open starts again from the scenario value.
struct libusb_device_handle {
    libusb_device* dev = nullptr;
    bool kernelActive = false;
    bool claimed = false;
};

static std::string describe(const libusb_device* dev)
{
    return "vid=" + hex(dev->setup.vid) + " pid=" + hex(dev->setup.pid) + " serial=" + dev->setup.serial;
}

int libusb_init(libusb_context** ctx)
{
    Scenario s = loadScenario();
    // fail=init returns before any context exists, and ctx is left untouched.
    if (s.failInit) {
        logCall("init rc=-99");
        return LIBUSB_ERROR_OTHER;
    }
    auto* c = new libusb_context;
    c->scenario = s;
    uint8_t address = 1;
    for (const DeviceSetup& setup : s.devices) {
        auto dev = std::make_unique<libusb_device>();
        dev->ctx = c;
        dev->setup = setup;
        // Addresses are handed out from 1 in scenario order, counting only devices that were not
        // dropped as vanished.
        dev->address = address++;
        c->devices.push_back(std::move(dev));
    }
    if (ctx)
        *ctx = c;
    logCall("init rc=0");
    return 0;
}

void libusb_exit(libusb_context* ctx)
{
    logCall("exit");
    delete ctx;
}

ssize_t libusb_get_device_list(libusb_context* ctx, libusb_device*** list)
{
    // With fail=list, or with no context, no list is written and *list is left as it was.
    if (!ctx || ctx->scenario.failList) {
        logCall("get_device_list rc=-11");
        return LIBUSB_ERROR_NO_MEM;
    }
    // The array has one extra slot for a null terminator after the devices; the return value is
    // the count of devices.
    auto** out = new libusb_device*[ctx->devices.size() + 1];
    for (size_t i = 0; i < ctx->devices.size(); ++i)
        out[i] = ctx->devices[i].get();
    out[ctx->devices.size()] = nullptr;
    *list = out;
    logCall("get_device_list n=" + std::to_string(ctx->devices.size()));
    return static_cast<ssize_t>(ctx->devices.size());
}

// Only the array is deleted. The devices belong to the context, so unref_devices changes nothing.
void libusb_free_device_list(libusb_device** list, int unref_devices)
{
    logCall("free_device_list");
    delete[] list;
}

int libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* desc)
{
    if (dev->setup.fails("descriptor")) {
        logCall("get_device_descriptor " + describe(dev) + " rc=-1");
        return LIBUSB_ERROR_IO;
    }
    std::memset(desc, 0, sizeof *desc);
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 64;
    desc->idVendor = static_cast<uint16_t>(dev->setup.vid);
    desc->idProduct = static_cast<uint16_t>(dev->setup.pid);
    // The string indexes 1, 2 and 3 are the ones libusb_get_string_descriptor_ascii answers; any
    // other index gets INVALID_PARAM.
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->iSerialNumber = 3;
    desc->bNumConfigurations = 1;
    return 0;
}

int libusb_open(libusb_device* dev, libusb_device_handle** handle)
{
    // A gone device fails with NO_DEVICE, and any other refusal fails with ACCESS. Since `opens`
    // counts only successful opens in this exchange, fail=reopen allows the first open and refuses
    // every later one until the next init.
    if (dev->setup.fails("open") || dev->setup.fails("gone")
        || (dev->setup.fails("reopen") && dev->opens > 0)) {
        const int rc = dev->setup.fails("gone") ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_ACCESS;
        logCall("open " + describe(dev) + " rc=" + std::to_string(rc));
        return rc;
    }
    ++dev->opens;
    auto* h = new libusb_device_handle;
    h->dev = dev;
    h->kernelActive = dev->setup.kernelActive;
    *handle = h;
    logCall("open " + describe(dev) + " rc=0");
    return 0;
}

void libusb_close(libusb_device_handle* handle)
{
    if (!handle)
        return;
    logCall("close " + describe(handle->dev));
    delete handle;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                       unsigned char* data, int length)
{
    // A fail=serial device returns PIPE here without writing a log line.
    if (handle->dev->setup.fails("serial"))
        return LIBUSB_ERROR_PIPE;
    std::string text;
    switch (index) {
    case 1: text = "Vemo"; break;
    case 2: text = "Printer"; break;
    case 3: text = handle->dev->setup.serial; break;
    default: return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (length <= 0)
        return LIBUSB_ERROR_INVALID_PARAM;
    // One byte is kept for the terminator. With length 5 and a 10-character serial, 4 characters
    // are copied and 4 is returned.
    const int n = std::min<int>(static_cast<int>(text.size()), length - 1);
    std::memcpy(data, text.data(), static_cast<size_t>(n));
    data[n] = 0;
    return n;
}

int libusb_get_config_descriptor(libusb_device* dev, uint8_t config_index,
                                 struct libusb_config_descriptor** config)
{
    // Only configuration 0 exists. The caller must hand the result to
    // libusb_free_config_descriptor, which frees each array made here with new[].
    if (config_index != 0 || dev->setup.fails("config"))
        return LIBUSB_ERROR_NOT_FOUND;
    // One printer-class interface with a bulk OUT and a bulk IN endpoint.
    auto* endpoints = new libusb_endpoint_descriptor[2]();
    endpoints[0].bLength = LIBUSB_DT_ENDPOINT_SIZE;
    endpoints[0].bDescriptorType = LIBUSB_DT_ENDPOINT;
    endpoints[0].bEndpointAddress = static_cast<uint8_t>(dev->setup.outEndpoint);
    endpoints[0].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    endpoints[0].wMaxPacketSize = 512;
    // The IN endpoint copies the OUT descriptor and then changes only the address, so both share
    // the bulk type and the 512-byte packet size.
    endpoints[1] = endpoints[0];
    endpoints[1].bEndpointAddress = 0x81;
    auto* alt = new libusb_interface_descriptor[1]();
    alt->bLength = LIBUSB_DT_INTERFACE_SIZE;
    alt->bDescriptorType = LIBUSB_DT_INTERFACE;
    alt->bNumEndpoints = 2;
    alt->bInterfaceClass = LIBUSB_CLASS_PRINTER;
    alt->bInterfaceSubClass = 1;
    alt->bInterfaceProtocol = 2;
    alt->endpoint = endpoints;
    auto* iface = new libusb_interface[1]();
    iface->altsetting = alt;
    iface->num_altsetting = 1;
    auto* cfg = new libusb_config_descriptor();
    cfg->bLength = LIBUSB_DT_CONFIG_SIZE;
    cfg->bDescriptorType = LIBUSB_DT_CONFIG;
    cfg->bNumInterfaces = 1;
    cfg->bConfigurationValue = 1;
    cfg->interface = iface;
    *config = cfg;
    return 0;
}

void libusb_free_config_descriptor(struct libusb_config_descriptor* config)
{
    if (!config)
        return;
    // The arrays are freed from the inside out: endpoints, then alternate settings, then
    // interfaces, then the descriptor.
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& iface = config->interface[i];
        for (int a = 0; a < iface.num_altsetting; ++a)
            delete[] iface.altsetting[a].endpoint;
        delete[] iface.altsetting;
    }
    delete[] config->interface;
    delete config;
}

int libusb_kernel_driver_active(libusb_device_handle* handle, int interface_number)
{
    const int rc = handle->kernelActive ? 1 : 0;
    logCall("kernel_driver_active " + describe(handle->dev) + " rc=" + std::to_string(rc));
    return rc;
}

int libusb_detach_kernel_driver(libusb_device_handle* handle, int interface_number)
{
    // Under fail=kernel the detach fails and kernelActive stays set, so a later claim on this
    // handle gets BUSY.
    const int rc = handle->dev->setup.fails("kernel") ? LIBUSB_ERROR_ACCESS : 0;
    if (rc == 0)
        handle->kernelActive = false;
    logCall("detach_kernel_driver " + describe(handle->dev) + " rc=" + std::to_string(rc));
    return rc;
}

int libusb_claim_interface(libusb_device_handle* handle, int interface_number)
{
    int rc = 0;
    // gone is checked first and wins over every other cause. Only interface 0 can be claimed.
    if (handle->dev->setup.fails("gone"))
        rc = LIBUSB_ERROR_NO_DEVICE;
    else if (handle->dev->setup.fails("claim") || handle->kernelActive || interface_number != 0)
        rc = LIBUSB_ERROR_BUSY;
    // The claimed flag is recorded so that control_transfer can log whether the interface was
    // held.
    handle->claimed = rc == 0;
    logCall("claim_interface " + describe(handle->dev) + " if=" + std::to_string(interface_number)
            + " rc=" + std::to_string(rc));
    return rc;
}

int libusb_release_interface(libusb_device_handle* handle, int interface_number)
{
    logCall("release_interface " + describe(handle->dev) + " if=" + std::to_string(interface_number));
    handle->claimed = false;
    return 0;
}

static int transferFailure(const libusb_device_handle* handle)
{
    // control_transfer and bulk_transfer share this check. An unplugged device reports NO_DEVICE
    // even when fail=timeout is also set.
    if (handle->dev->setup.fails("gone") || handle->dev->vanished)
        return LIBUSB_ERROR_NO_DEVICE;
    if (handle->dev->setup.fails("timeout"))
        return LIBUSB_ERROR_TIMEOUT;
    return 0;
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t request_type, uint8_t bRequest,
                            uint16_t wValue, uint16_t wIndex, unsigned char* data,
                            uint16_t wLength, unsigned int timeout)
{
    int rc = transferFailure(handle);
    if (rc == 0) {
        rc = 0;
        // Only an IN request 0x33 returns data; every other request succeeds with 0 bytes. The
        // reply is cut to wLength, so a 10-byte reply with wLength 4 copies 4 bytes and returns 4.
        if (bRequest == 0x33 && (request_type & LIBUSB_ENDPOINT_IN)) {
            rc = static_cast<int>(std::min<size_t>(handle->dev->setup.reply.size(), wLength));
            std::memcpy(data, handle->dev->setup.reply.data(), static_cast<size_t>(rc));
        }
    }
    logCall("control_transfer " + describe(handle->dev) + " type=" + hex(request_type)
            + " request=" + hex(bRequest) + " value=" + std::to_string(wValue)
            + " index=" + std::to_string(wIndex) + " length=" + std::to_string(wLength)
            + " timeout=" + std::to_string(timeout) + " claimed=" + (handle->claimed ? "1" : "0")
            + " rc=" + std::to_string(rc));
    return rc;
}

// Marks the device unplugged for every later exchange of the test.
static void unplug(libusb_device* dev)
{
    // The flag makes the rest of this exchange fail at once. The appended line removes the device
    // at the next loadScenario, and FakeUsbFiles::scenario() shows it.
    dev->vanished = true;
    const char* path = getenv("FAKEUSB_SCENARIO");
    if (!path)
        return;
    std::ofstream out(path, std::ios::app);
    out << "vanished serial=" << dev->setup.serial << "\n";
}

static void appendToSink(const std::string& path, const unsigned char* data, int length)
{
    // Only the bytes the device accepted are appended, so short or failed transfers add less than
    // was asked.
    if (path.empty() || length <= 0)
        return;
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), length);
}

static std::vector<unsigned char> answerTo(libusb_device* dev)
{
    const std::vector<unsigned char>& cmd = dev->lastCommand;
    // The checks run in a fixed order: read request, write request, maintenance command, then the
    // `bulkin` bytes. Before any OUT transfer, lastCommand is empty and the `bulkin` bytes are
    // returned.
    if (standins::isNetReadRequest(cmd.data(), cmd.size()))
        return standins::netSettingsReply(dev->setup.net);
    if (standins::isNetWriteRequest(cmd.data(), cmd.size())) {
        // The written settings replace this device's copy, so a read request later in the same
        // exchange returns them, until the next libusb_init reloads the file.
        dev->setup.net = standins::netSettingsOfWrite(cmd.data());
        return standins::acknowledgement(cmd.data());
    }
    if (standins::isMaintenanceCommand(cmd.data(), cmd.size()))
        return standins::acknowledgement(cmd.data());
    return dev->setup.bulkIn;
}

int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data,
                         int length, int* transferred, unsigned int timeout)
{
    libusb_device* dev = handle->dev;
    // When transferFailure reports an error, both branches are skipped and 0 bytes are reported
    // moved.
    int rc = transferFailure(handle);
    int moved = 0;
    std::string payload;
    if (rc == 0 && (endpoint & LIBUSB_ENDPOINT_IN)) {
        if (dev->setup.fails("silent")) {
            rc = LIBUSB_ERROR_TIMEOUT;
        } else {
            const std::vector<unsigned char> answer = answerTo(dev);
            // An answer longer than the buffer is cut to `length` bytes without an error.
            moved = std::min<int>(static_cast<int>(answer.size()), length);
            std::memcpy(data, answer.data(), static_cast<size_t>(moved));
        }
    } else if (rc == 0) {
        if (endpoint != dev->setup.outEndpoint)
            rc = LIBUSB_ERROR_PIPE;
        else {
            // With fail=short, the device accepts one byte less than asked.
            moved = dev->setup.fails("short") && length > 0 ? length - 1 : length;
            // For example, with vanish=100, 60 bytes already sent and a 64-byte transfer: 60+64 >
            // 100, so 40 bytes move, the call returns NO_DEVICE, the device is unplugged and
            // `sent` becomes 100.
            if (dev->setup.vanishAfter >= 0 && dev->sent + moved > dev->setup.vanishAfter) {
                moved = static_cast<int>(dev->setup.vanishAfter - dev->sent);
                rc = LIBUSB_ERROR_NO_DEVICE;
                unplug(dev);
            }
            dev->sent += moved;
            appendToSink(dev->setup.sink, data, moved);
            // The next bulk IN transfer answers whatever frame is stored here.
            dev->lastCommand.assign(data, data + length);
            // Only transfers of at most 4096 bytes are logged with data=, so larger blocks do not
            // appear in FakeUsbFiles::sentFrames.
            if (length <= 4096) {
                char byte[4];
                for (int i = 0; i < length; ++i) {
                    std::snprintf(byte, sizeof byte, "%02x", data[i]);
                    payload += byte;
                }
            }
        }
    }
    // *transferred is set on failures too, with the count that moved before the error.
    if (transferred)
        *transferred = moved;
    logCall("bulk_transfer " + describe(dev) + " endpoint=" + hex(endpoint)
            + " length=" + std::to_string(length) + " timeout=" + std::to_string(timeout)
            + " rc=" + std::to_string(rc) + " moved=" + std::to_string(moved)
            + (payload.empty() ? "" : " data=" + payload));
    return rc;
}

const char* libusb_error_name(int errcode)
{
    switch (errcode) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    // Codes not listed here, including LIBUSB_ERROR_OTHER itself, get this name.
    default: return "LIBUSB_ERROR_OTHER";
    }
}
