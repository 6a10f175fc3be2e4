// Simulated scanner backend: the thirteen sane_vemo_t580_* entry points with
// SANE's signatures, for machines without the maker's library.
//
// Behaviour:
// - One job is one read stream over all its pages; a block never spans two
//   pages; after the last page one read answers end of data (5).
// - Option 1001 (get) answers 9 in the info word for a block that begins a
//   page, else 0; option 1002 (get) answers 1 when a feeder is present.
// - Options set: 3 mode "BINARY" | "GRAY" | "COLOR"; 1000 (no value);
//   13 source "Flatbed" | "Automatic Document Feeder" | "Auto Select";
//   4 resolution 50..1200 dpi; 5 and 6 levels 1..5; 8/10 left/right edge
//   0..216 mm; 9/11 top/bottom edge 0..356 mm (flatbed bed: 216 x 297 mm).
//   Other values answer 4; setting options or starting during a job answers 3.
// - Parameters: RGB, 8 bits, (edge distance in mm x dpi / 25.4) pixels per
//   line and lines; every mode sends three bytes per pixel.
// - Cancel (from any thread) makes the next read answer cancelled (2).
// - Settings: see standin_config.h (VEMO_SANE_STANDIN_CONFIG).
// - Call log: when VEMO_SANE_STANDIN_LOG names a file, every call appends one
//   line "tid=<thread id> <entry point> <arguments> -> <result>".
#include "page_render.h"
#include "standin_config.h"

#include <sane/sane.h>

#include <QImage>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// C linkage and default visibility keep the entry-point names unmangled and exported even when the
// library hides its symbols by default.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using standin::ColorMode;
using standin::Config;
using standin::PageRenderer;
using standin::ScanArea;

// Option indices match the descriptor table, 0 to 13; 1000 to 1002 are handled by control_option
// alone and have no descriptor.
constexpr int kOptionCount = 14;
constexpr int kOptMode = 3;
constexpr int kOptResolution = 4;
constexpr int kOptLevel5 = 5;
constexpr int kOptLevel6 = 6;
constexpr int kOptLeft = 8;
constexpr int kOptTop = 9;
constexpr int kOptRight = 10;
constexpr int kOptBottom = 11;
constexpr int kOptSource = 13;
constexpr int kOptButton = 1000;
constexpr int kOptPageState = 1001;
constexpr int kOptHasFeeder = 1002;
// Info value for option 1001 when the latest read began a page.
constexpr int kPageStateNewPage = 9;

// Bed sizes in mm. Both sources share the width limit, top and bottom accept up to the feeder
// length, and start narrows the flatbed to 297.
constexpr int kBedWidth = 216;
constexpr int kFlatbedLength = 297;
constexpr int kFeederLength = 356;

const char* const kSourceFlatbed = "Flatbed";
const char* const kSourceFeeder = "Automatic Document Feeder";
const char* const kSourceAuto = "Auto Select";

// ---- call log -------------------------------------------------------------

std::mutex g_logMutex;

// The format attribute lets the compiler check the printf arguments of each logCall.
void logCall(const char* format, ...) __attribute__((format(printf, 1, 2)));

void logCall(const char* format, ...)
{
    // The variable is read on every call, so logging starts or stops without a new init.
    const char* path = std::getenv("VEMO_SANE_STANDIN_LOG");
    if (!path || !*path)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    // A line longer than 1023 characters is cut by vsnprintf.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The mutex keeps lines from concurrent threads whole; opening and closing per line flushes
    // each finished line before the call returns.
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (FILE* file = std::fopen(path, "a")) {
        // The kernel thread id names the calling thread in each line.
        std::fprintf(file, "tid=%ld %s\n", long(syscall(SYS_gettid)), line);
        std::fclose(file);
    }
}

// ---- scanner state --------------------------------------------------------

struct Job {
    // Taken from the backend's job counter and used in dump file names.
    int number = 0;
    // 1 for the flatbed, the configured feeder page count otherwise.
    int pages = 0;
    int page = 0;               // page being sent
    // Width x height x 3 bytes of one page.
    uint64_t pageBytes = 0;
    uint64_t offset = 0;        // bytes of the current page already sent
    bool markerSent = false;    // empty marker of the current page
    // Filler bytes still to send before the first page.
    long long leadingLeft = 0;
    // Reads counted for the configured read failure, filler and marker reads included.
    int reads = 0;
    ScanArea area;
    ColorMode mode = ColorMode::Color;
    // Renderer of the current page; it is reset after each page and built again on that page's
    // first read.
    std::unique_ptr<PageRenderer> renderer;
    // Row index held in row, -1 when none, so a row split across two reads is rendered once.
    int cachedRow = -1;
    std::vector<uint8_t> row;
};

// One open handle. mutex guards options and job state; running and cancelRequested are atomic
// because cancel reads and sets them without that lock.
struct Scanner {
    int id = 0;
    std::string deviceName;
    std::mutex mutex;
    std::atomic<bool> running{false};
    std::atomic<bool> cancelRequested{false};
    std::string mode = "COLOR";
    std::string source = kSourceFlatbed;
    SANE_Int resolution = 300;
    SANE_Int level5 = 3;
    SANE_Int level6 = 3;
    SANE_Int left = 0;
    SANE_Int top = 0;
    SANE_Int right = 210;
    SANE_Int bottom = 297;
    // Value answered for option 1001; each read sets it.
    int pageState = 0;
    Job job;
};

// Process-wide state behind its own mutex. devices hold pointers into config's strings and
// deviceList points into devices, so init replaces all three together.
struct Backend {
    std::mutex mutex;
    bool initialised = false;
    Config config;
    std::vector<SANE_Device> devices;
    std::vector<const SANE_Device*> deviceList;
    // Every handle handed out and not yet closed; a handle is valid only while it is in this set.
    std::set<Scanner*> scanners;
    int nextScannerId = 1;
    // Counts jobs since the last init, giving each job its number.
    int jobsStarted = 0;
    std::vector<QImage> images;
};

Backend& backend()
{
    // Function-local static, built on first use.
    static Backend instance;
    return instance;
}

// Looks a handle up; null for a handle this backend did not hand out.
Scanner* findScanner(SANE_Handle handle)
{
    // Only the lookup is locked; the caller then uses the scanner under its own mutex.
    Backend& b = backend();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto found = b.scanners.find(static_cast<Scanner*>(handle));
    return found == b.scanners.end() ? nullptr : *found;
}

// A copy taken under the lock, so entry points can use it without holding the backend mutex.
Config currentConfig()
{
    Backend& b = backend();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.config;
}

// 0 for an unknown handle, which is what the log then shows.
int scannerId(SANE_Handle handle)
{
    Scanner* scanner = findScanner(handle);
    return scanner ? scanner->id : 0;
}

// Anything but BINARY or GRAY counts as colour; setOption stores only these three.
ColorMode colorModeOf(const std::string& mode)
{
    if (mode == "BINARY")
        return ColorMode::Binary;
    if (mode == "GRAY")
        return ColorMode::Gray;
    return ColorMode::Color;
}

ScanArea areaOf(const Scanner& scanner)
{
    ScanArea area;
    area.xStart = scanner.left;
    area.yStart = scanner.top;
    area.xEnd = scanner.right;
    area.yEnd = scanner.bottom;
    area.resolution = scanner.resolution;
    return area;
}

bool stringOption(int option)
{
    return option == kOptMode || option == kOptSource;
}

// Maps an integer option to the field it reads and writes, so setOption and getOption share one
// mapping; null for string, group and unknown options.
SANE_Int* intOption(Scanner& s, int option)
{
    switch (option) {
    case kOptResolution: return &s.resolution;
    case kOptLevel5: return &s.level5;
    case kOptLevel6: return &s.level6;
    case kOptLeft: return &s.left;
    case kOptTop: return &s.top;
    case kOptRight: return &s.right;
    case kOptBottom: return &s.bottom;
    }
    return nullptr;
}

// Range per option. Each edge is checked alone; their order (left below right, top below bottom)
// is checked only in start.
bool intValueValid(int option, SANE_Int value)
{
    switch (option) {
    case kOptResolution: return value >= 50 && value <= 1200;
    case kOptLevel5:
    case kOptLevel6: return value >= 1 && value <= 5;
    case kOptLeft:
    case kOptRight: return value >= 0 && value <= kBedWidth;
    case kOptTop:
    case kOptBottom: return value >= 0 && value <= kFeederLength;
    }
    return false;
}

// Text of a set value for the log: strings quoted, the button as set, other options as an integer.
std::string describeValue(int option, void* value)
{
    if (!value)
        return "null";
    if (stringOption(option))
        return std::string("\"") + static_cast<const char*>(value) + "\"";
    if (option == kOptButton)
        return "set";
    return std::to_string(*static_cast<SANE_Int*>(value));
}

// A job is over when it was cancelled, even before a read reported it.
bool jobRunning(Scanner& s)
{
    // A pending cancel ends the job here too, so a set or start after a cancel that no read has
    // seen is not refused as busy.
    if (s.running && s.cancelRequested) {
        s.running = false;
        s.cancelRequested = false;
        s.pageState = 0;
    }
    return s.running;
}

SANE_Status setOption(Scanner& s, int option, void* value, const Config& config)
{
    // Every set, the button included, is refused while a job runs.
    if (jobRunning(s))
        return SANE_STATUS_DEVICE_BUSY;
    if (option == kOptButton)
        return SANE_STATUS_GOOD;
    if (!value)
        return SANE_STATUS_INVAL;
    if (option == kOptMode) {
        const std::string mode = static_cast<const char*>(value);
        if (mode != "BINARY" && mode != "GRAY" && mode != "COLOR")
            return SANE_STATUS_INVAL;
        s.mode = mode;
        return SANE_STATUS_GOOD;
    }
    if (option == kOptSource) {
        const std::string source = static_cast<const char*>(value);
        if (source != kSourceFlatbed && source != kSourceFeeder && source != kSourceAuto)
            return SANE_STATUS_INVAL;
        // The feeder source needs a configured feeder; Auto Select is accepted either way and
        // decided in start.
        if (source == kSourceFeeder && !config.feeder)
            return SANE_STATUS_INVAL;
        s.source = source;
        return SANE_STATUS_GOOD;
    }
    SANE_Int* target = intOption(s, option);
    if (!target)
        return SANE_STATUS_INVAL;
    // The value is range-checked before it is stored, so a rejected set keeps the old value.
    const SANE_Int number = *static_cast<SANE_Int*>(value);
    if (!intValueValid(option, number))
        return SANE_STATUS_INVAL;
    *target = number;
    return SANE_STATUS_GOOD;
}

SANE_Status getOption(Scanner& s, int option, void* value, SANE_Int* info, const Config& config)
{
    // These two answer in info rather than value, work during a job and accept a null value.
    if (option == kOptPageState || option == kOptHasFeeder) {
        if (!info)
            return SANE_STATUS_INVAL;
        *info = option == kOptPageState ? s.pageState : (config.feeder ? 1 : 0);
        return SANE_STATUS_GOOD;
    }
    if (!value)
        return SANE_STATUS_INVAL;
    // Option 0 answers the option count, 14.
    if (option == 0) {
        *static_cast<SANE_Int*>(value) = kOptionCount;
        return SANE_STATUS_GOOD;
    }
    if (stringOption(option)) {
        const std::string& text = option == kOptMode ? s.mode : s.source;
        // The terminator is copied too; the descriptors give string options a size of 32.
        std::memcpy(value, text.c_str(), text.size() + 1);
        return SANE_STATUS_GOOD;
    }
    SANE_Int* source = intOption(s, option);
    if (!source)
        return SANE_STATUS_INVAL;
    *static_cast<SANE_Int*>(value) = *source;
    return SANE_STATUS_GOOD;
}

// ---- option descriptors ---------------------------------------------------

const SANE_String_Const kModeList[] = {"BINARY", "GRAY", "COLOR", nullptr};
const SANE_String_Const kSourceList[] = {kSourceFlatbed, kSourceFeeder, kSourceAuto, nullptr};
// Ranges the descriptors advertise; intValueValid enforces the same bounds.
const SANE_Range kResolutionRange = {50, 1200, 1};
const SANE_Range kLevelRange = {1, 5, 1};
const SANE_Range kWidthRange = {0, kBedWidth, 1};
const SANE_Range kLengthRange = {0, kFeederLength, 1};

// A group entry only titles the options after it and carries no value.
SANE_Option_Descriptor makeGroup(const char* title)
{
    SANE_Option_Descriptor d{};
    d.name = "";
    d.title = title;
    d.desc = "";
    d.type = SANE_TYPE_GROUP;
    return d;
}

SANE_Option_Descriptor makeInt(const char* name, const char* title, SANE_Unit unit,
                               const SANE_Range* range)
{
    SANE_Option_Descriptor d{};
    d.name = name;
    d.title = title;
    d.desc = title;
    d.type = SANE_TYPE_INT;
    d.unit = unit;
    d.size = sizeof(SANE_Int);
    d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    d.constraint_type = SANE_CONSTRAINT_RANGE;
    d.constraint.range = range;
    return d;
}

SANE_Option_Descriptor makeString(const char* name, const char* title, const SANE_String_Const* list)
{
    SANE_Option_Descriptor d{};
    d.name = name;
    d.title = title;
    d.desc = title;
    d.type = SANE_TYPE_STRING;
    d.size = 32;
    d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    d.constraint.string_list = list;
    return d;
}

const SANE_Option_Descriptor* descriptor(int option)
{
    // Built once on the first call. Index i describes option i, so entries must keep the order of
    // the kOpt constants: 3 mode, 4 resolution, 5 and 6 levels, 8 to 11 edges, 13 source.
    static const SANE_Option_Descriptor table[kOptionCount] = {
        [] {
            SANE_Option_Descriptor d{};
            d.name = "";
            d.title = "Number of options";
            d.desc = "Number of options";
            d.type = SANE_TYPE_INT;
            d.size = sizeof(SANE_Int);
            d.cap = SANE_CAP_SOFT_DETECT;
            return d;
        }(),
        makeGroup("Standard"),
        makeGroup("Scan mode"),
        makeString("mode", "Scan mode", kModeList),
        makeInt("resolution", "Scan resolution", SANE_UNIT_DPI, &kResolutionRange),
        makeInt("brightness-level", "Brightness level", SANE_UNIT_NONE, &kLevelRange),
        makeInt("contrast-level", "Contrast level", SANE_UNIT_NONE, &kLevelRange),
        makeGroup("Geometry"),
        makeInt("tl-x", "Top-left x", SANE_UNIT_MM, &kWidthRange),
        makeInt("tl-y", "Top-left y", SANE_UNIT_MM, &kLengthRange),
        makeInt("br-x", "Bottom-right x", SANE_UNIT_MM, &kWidthRange),
        makeInt("br-y", "Bottom-right y", SANE_UNIT_MM, &kLengthRange),
        makeGroup("Source"),
        makeString("source", "Scan source", kSourceList),
    };
    // Options out of range, 1000 to 1002 among them, have no descriptor.
    return option >= 0 && option < kOptionCount ? &table[option] : nullptr;
}

// ---- the data stream ------------------------------------------------------

void dumpBlock(const Config& config, const Job& job, const uint8_t* data, size_t length)
{
    // An empty dump directory turns dumping off.
    if (config.dumpDir.empty())
        return;
    char path[1024];
    std::snprintf(path, sizeof path, "%s/job%d_page%d.rgb", config.dumpDir.c_str(), job.number,
                  job.page);
    // Called before offset advances, so a page's first block truncates the file and later blocks
    // append; the page in the name counts from 0.
    if (FILE* file = std::fopen(path, job.offset == 0 ? "wb" : "ab")) {
        std::fwrite(data, 1, length, file);
        std::fclose(file);
    }
}

void beginPage(Job& job, const Config& config, const std::vector<QImage>& images)
{
    // Images cycle by page: with two images, pages 0, 1, 2 use images 0, 1, 0. A null QImage lets
    // the renderer draw its generated page.
    const QImage image = images.empty() ? QImage() : images[size_t(job.page) % images.size()];
    // Renderer page numbers start at 1.
    job.renderer = std::make_unique<PageRenderer>(job.area, job.mode, job.page + 1,
                                                  config.skewDegrees, image);
    job.cachedRow = -1;
    // One row buffer of width x 3 bytes; cachedRow -1 forces the first render.
    job.row.assign(size_t(job.renderer->width()) * 3, 0);
}

// Copies the next bytes of the current page into out.
void renderBytes(Job& job, uint8_t* out, size_t length)
{
    // The byte position becomes a row and an offset in it: with 7440-byte rows, position 10000 is
    // row 1, byte 2560, and at most 4880 bytes come from that row.
    const uint64_t rowBytes = job.row.size();
    uint64_t position = job.offset;
    while (length > 0) {
        const int row = int(position / rowBytes);
        // A row is rendered only when the position first enters it.
        if (row != job.cachedRow) {
            job.renderer->renderRow(row, job.row.data());
            job.cachedRow = row;
        }
        const uint64_t within = position % rowBytes;
        const size_t take = size_t(std::min<uint64_t>(length, rowBytes - within));
        std::memcpy(out, job.row.data() + within, take);
        out += take;
        length -= take;
        position += take;
    }
}

SANE_Status readBlock(Scanner& s, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length,
                      const Config& config, const std::vector<QImage>& images)
{
    Job& job = s.job;
    // Cleared on every read, so option 1001 reports only the block just read.
    s.pageState = 0;
    // Filler bytes of 0xA5 come before any page and never carry the page flag.
    if (job.leadingLeft > 0) {
        const long long n = std::min<long long>({job.leadingLeft, maxLength, config.blockSize});
        std::memset(data, 0xA5, size_t(n));
        job.leadingLeft -= n;
        *length = SANE_Int(n);
        return SANE_STATUS_GOOD;
    }
    // Reached only after all pages; this read ends the job.
    if (job.page >= job.pages) {
        s.running = false;
        return SANE_STATUS_EOF;
    }
    // The renderer is built once per page: the marker read returns before any bytes, and the read
    // after it must not build it again.
    if (job.offset == 0 && !job.renderer)
        beginPage(job, config, images);
    // With the marker on, each page starts with a read of zero bytes and page flag 9;
    // sane_vemo_t580_read has already set length to 0.
    if (job.offset == 0 && config.emptyPageMarker && !job.markerSent) {
        job.markerSent = true;
        s.pageState = kPageStateNewPage;
        return SANE_STATUS_GOOD;
    }
    const uint64_t left = job.pageBytes - job.offset;
    // Capped by what is left of the page, so a block never crosses into the next page.
    const size_t n = size_t(std::min<uint64_t>({left, uint64_t(maxLength), uint64_t(config.blockSize)}));
    renderBytes(job, data, n);
    dumpBlock(config, job, data, n);
    // Without the marker, the first data block of a page carries the flag.
    if (job.offset == 0 && !config.emptyPageMarker)
        s.pageState = kPageStateNewPage;
    job.offset += n;
    *length = SANE_Int(n);
    // A finished page moves on; the next read builds the next renderer, or ends the job when no
    // page is left.
    if (job.offset >= job.pageBytes) {
        ++job.page;
        job.offset = 0;
        job.markerSent = false;
        job.renderer.reset();
    }
    return SANE_STATUS_GOOD;
}

} // namespace

// ---- entry points ---------------------------------------------------------

STANDIN_EXPORT SANE_Status sane_vemo_t580_init(SANE_Int* version_code, SANE_Auth_Callback authorize)
{
    Backend& b = backend();
    // Config and images load before the lock is taken; an image that fails to load stays null and
    // its pages fall back to generated content.
    Config config = standin::loadConfig();
    std::vector<QImage> images;
    for (const std::string& path : config.images)
        images.emplace_back(QString::fromLocal8Bit(path.c_str()));
    // A configured init failure is returned as is and leaves the backend uninitialised, so
    // get_devices and open then answer INVAL.
    const SANE_Status status = SANE_Status(config.failure("init"));
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        b.config = config;
        b.images = images;
        b.devices.clear();
        // SANE_Device fields point into b.config's strings, so they are built only after b.config
        // is assigned.
        for (const standin::DeviceEntry& entry : b.config.devices)
            b.devices.push_back({entry.name.c_str(), entry.vendor.c_str(), entry.model.c_str(),
                                 entry.type.c_str()});
        b.deviceList.clear();
        for (const SANE_Device& device : b.devices)
            b.deviceList.push_back(&device);
        // SANE expects a null-terminated device array.
        b.deviceList.push_back(nullptr);
        b.initialised = status == SANE_STATUS_GOOD;
        // Job numbers restart at 0 with each init.
        b.jobsStarted = 0;
    }
    if (version_code && status == SANE_STATUS_GOOD)
        *version_code = SANE_VERSION_CODE(1, 0, 1);
    logCall("init authorize=%s -> %d", authorize ? "set" : "null", int(status));
    return status;
}

STANDIN_EXPORT void sane_vemo_t580_exit(void)
{
    Backend& b = backend();
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        // Deletes every open scanner; their handles then count as unknown.
        for (Scanner* scanner : b.scanners)
            delete scanner;
        b.scanners.clear();
        b.initialised = false;
    }
    logCall("exit");
}

STANDIN_EXPORT SANE_Status sane_vemo_t580_get_devices(const SANE_Device*** device_list,
                                                      SANE_Bool local_only)
{
    Backend& b = backend();
    SANE_Status status = SANE_STATUS_GOOD;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        // Status is decided under the lock and logged after it, so logging never holds the backend
        // mutex.
        if (!device_list || !b.initialised)
            status = SANE_STATUS_INVAL;
        else if (int failure = b.config.failure("get_devices"))
            status = SANE_Status(failure);
        else {
            *device_list = b.deviceList.data();
            count = b.devices.size();
        }
    }
    logCall("get_devices local_only=%d -> %d count=%zu", int(local_only), int(status), count);
    return status;
}

STANDIN_EXPORT SANE_Status sane_vemo_t580_open(SANE_String_Const devicename, SANE_Handle* handle)
{
    Backend& b = backend();
    SANE_Status status = SANE_STATUS_INVAL;
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        // A null name is treated as empty and opens the first device.
        const std::string name = devicename ? devicename : "";
        if (!handle || !b.initialised) {
            status = SANE_STATUS_INVAL;
        } else if (int failure = b.config.failure("open")) {
            status = SANE_Status(failure);
        } else {
            // Handles are heap Scanner objects; an unknown name leaves status INVAL. Ids rise and
            // are not reused within the process.
            for (const SANE_Device& device : b.devices) {
                // An empty name means the first device.
                if (name.empty() || name == device.name) {
                    auto* scanner = new Scanner;
                    scanner->id = id = b.nextScannerId++;
                    scanner->deviceName = device.name;
                    b.scanners.insert(scanner);
                    *handle = scanner;
                    status = SANE_STATUS_GOOD;
                    break;
                }
            }
        }
    }
    logCall("open name=\"%s\" -> %d handle=%d", devicename ? devicename : "(null)", int(status), id);
    return status;
}

STANDIN_EXPORT void sane_vemo_t580_close(SANE_Handle handle)
{
    Backend& b = backend();
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        // An unknown or already closed handle does nothing and logs id 0.
        auto found = b.scanners.find(static_cast<Scanner*>(handle));
        if (found != b.scanners.end()) {
            id = (*found)->id;
            delete *found;
            b.scanners.erase(found);
        }
    }
    logCall("close handle=%d", id);
}

STANDIN_EXPORT const SANE_Option_Descriptor* sane_vemo_t580_get_option_descriptor(SANE_Handle handle,
                                                                                  SANE_Int option)
{
    const Config config = currentConfig();
    const SANE_Option_Descriptor* result = nullptr;
    // Null for an unknown handle, a configured failure or an option without a descriptor.
    if (findScanner(handle) && config.failure("get_option_descriptor") == 0)
        result = descriptor(option);
    logCall("get_option_descriptor handle=%d option=%d -> %s", scannerId(handle), int(option),
            result ? "descriptor" : "null");
    return result;
}

STANDIN_EXPORT SANE_Status sane_vemo_t580_control_option(SANE_Handle handle, SANE_Int option,
                                                         SANE_Action action, void* value,
                                                         SANE_Int* info)
{
    const Config config = currentConfig();
    Scanner* scanner = findScanner(handle);
    // Described before the call, so the log shows what the caller passed.
    const std::string valueText =
        action == SANE_ACTION_SET_VALUE ? describeValue(option, value) : (value ? "buffer" : "null");
    // Actions other than set and get stay INVAL.
    SANE_Status status = SANE_STATUS_INVAL;
    if (scanner) {
        std::lock_guard<std::mutex> lock(scanner->mutex);
        // A failure keyed to this option number wins over the general one, such as
        // control_option.4 for resolution.
        if (int failure = config.failure("control_option." + std::to_string(option)))
            status = SANE_Status(failure);
        else if (int failure = config.failure("control_option"))
            status = SANE_Status(failure);
        else if (action == SANE_ACTION_SET_VALUE)
            status = setOption(*scanner, option, value, config);
        else if (action == SANE_ACTION_GET_VALUE)
            status = getOption(*scanner, option, value, info, config);
    }
    // info is logged as -1 when null; only options 1001 and 1002 write it.
    logCall("control_option handle=%d option=%d action=%d value=%s -> %d info=%d",
            scanner ? scanner->id : 0, int(option), int(action), valueText.c_str(), int(status),
            info ? int(*info) : -1);
    return status;
}

STANDIN_EXPORT SANE_Status sane_vemo_t580_get_parameters(SANE_Handle handle, SANE_Parameters* params)
{
    const Config config = currentConfig();
    Scanner* scanner = findScanner(handle);
    SANE_Status status = SANE_STATUS_INVAL;
    if (scanner && params) {
        std::lock_guard<std::mutex> lock(scanner->mutex);
        if (int failure = config.failure("get_parameters")) {
            status = SANE_Status(failure);
        } else {
            // During a job its stored area is reported, matching the bytes the job sends.
            const ScanArea area = scanner->running ? scanner->job.area : areaOf(*scanner);
            params->format = SANE_FRAME_RGB;
            params->last_frame = SANE_TRUE;
            params->depth = 8;
            // Overrides report sizes that can differ from what read delivers; the data stream
            // still follows the job's area.
            params->pixels_per_line = config.overridePixelsPerLine
                ? config.pixelsPerLine
                : PageRenderer::pixelsFor(area.xEnd - area.xStart, area.resolution);
            params->lines = config.overrideLines
                ? config.lines
                : PageRenderer::pixelsFor(area.yEnd - area.yStart, area.resolution);
            // Three bytes per pixel in every mode, clamped so an override cannot overflow
            // SANE_Int.
            const int64_t bytesPerLine = int64_t(params->pixels_per_line) * 3;
            params->bytes_per_line = bytesPerLine > INT32_MAX ? INT32_MAX : SANE_Int(bytesPerLine);
            status = SANE_STATUS_GOOD;
        }
    }
    logCall("get_parameters handle=%d -> %d pixels_per_line=%d lines=%d",
            scanner ? scanner->id : 0, int(status),
            status == SANE_STATUS_GOOD ? int(params->pixels_per_line) : 0,
            status == SANE_STATUS_GOOD ? int(params->lines) : 0);
    return status;
}

STANDIN_EXPORT SANE_Status sane_vemo_t580_start(SANE_Handle handle)
{
    Backend& b = backend();
    const Config config = currentConfig();
    Scanner* scanner = findScanner(handle);
    SANE_Status status = SANE_STATUS_INVAL;
    int pages = 0;
    if (scanner) {
        std::lock_guard<std::mutex> lock(scanner->mutex);
        // The feeder is used when chosen, or under Auto Select when the config has a feeder with
        // pages; otherwise the flatbed, which limits the bottom edge to 297 mm.
        const bool feeder = scanner->source == kSourceFeeder
            || (scanner->source == kSourceAuto && config.feeder && config.feederPages > 0);
        const int length = feeder ? kFeederLength : kFlatbedLength;
        // Checks run in this order: busy, configured failure, geometry, then an empty feeder.
        if (jobRunning(*scanner)) {
            status = SANE_STATUS_DEVICE_BUSY;
        } else if (int failure = config.failure("start")) {
            status = SANE_Status(failure);
        } else if (scanner->left >= scanner->right || scanner->top >= scanner->bottom
                   || scanner->bottom > length
                   || PageRenderer::pixelsFor(scanner->right - scanner->left, scanner->resolution) < 1
                   || PageRenderer::pixelsFor(scanner->bottom - scanner->top, scanner->resolution) < 1) {
            status = SANE_STATUS_INVAL;
        } else if (feeder && config.feederPages <= 0) {
            status = SANE_STATUS_NO_DOCS;
        } else {
            Job& job = scanner->job;
            // A fresh job drops any earlier renderer and counters.
            job = Job();
            {
                // The backend mutex is taken while the scanner mutex is held.
                std::lock_guard<std::mutex> backendLock(b.mutex);
                job.number = b.jobsStarted++;
            }
            job.pages = pages = feeder ? config.feederPages : 1;
            job.area = areaOf(*scanner);
            job.mode = colorModeOf(scanner->mode);
            // Same size formula as get_parameters: the full A4 area at 300 dpi gives 2480 x 3507 x
            // 3 = 26092080 bytes per page.
            job.pageBytes = uint64_t(PageRenderer::pixelsFor(job.area.xEnd - job.area.xStart,
                                                             job.area.resolution))
                * uint64_t(PageRenderer::pixelsFor(job.area.yEnd - job.area.yStart,
                                                   job.area.resolution))
                * 3;
            job.leadingLeft = config.leadingBytes;
            scanner->pageState = 0;
            // Clears a stale cancel from before this start.
            scanner->cancelRequested = false;
            scanner->running = true;
            status = SANE_STATUS_GOOD;
        }
    }
    logCall("start handle=%d -> %d pages=%d", scanner ? scanner->id : 0, int(status), pages);
    return status;
}

STANDIN_EXPORT SANE_Status sane_vemo_t580_read(SANE_Handle handle, SANE_Byte* data,
                                               SANE_Int max_length, SANE_Int* length)
{
    Backend& b = backend();
    // Config and images are copied, so the backend mutex is not held during the read.
    const Config config = currentConfig();
    std::vector<QImage> images;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        images = b.images;
    }
    Scanner* scanner = findScanner(handle);
    if (length)
        *length = 0;
    SANE_Status status = SANE_STATUS_INVAL;
    // A read outside a job, or with no buffer, answers INVAL with length 0.
    if (scanner && data && length && max_length > 0 && scanner->running) {
        // The delay runs before the scanner lock is taken, so other calls on the handle are not
        // held up by it.
        if (config.blockDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(config.blockDelayMs));
        std::lock_guard<std::mutex> lock(scanner->mutex);
        const int failure = config.failure("read");
        // Checked again under the lock, since the job may have ended during the delay.
        if (!scanner->running) {
            status = SANE_STATUS_INVAL;
        } else if (scanner->cancelRequested.exchange(false)) {
            scanner->running = false;
            scanner->pageState = 0;
            status = SANE_STATUS_CANCELLED;
        } else if (failure && scanner->job.reads >= config.failReadAfter) {
            scanner->running = false;
            scanner->pageState = 0;
            status = SANE_Status(failure);
        } else {
            ++scanner->job.reads;
            status = readBlock(*scanner, data, max_length, length, config, images);
        }
    }
    logCall("read handle=%d max_length=%d -> %d length=%d", scanner ? scanner->id : 0,
            int(max_length), int(status), length ? int(*length) : -1);
    return status;
}

STANDIN_EXPORT void sane_vemo_t580_cancel(SANE_Handle handle)
{
    // Lock-free, so a cancel from another thread never waits for a read.
    Scanner* scanner = findScanner(handle);
    // Only a running job is flagged; the next read, set or start acts on the flag.
    if (scanner && scanner->running)
        scanner->cancelRequested = true;
    logCall("cancel handle=%d", scanner ? scanner->id : 0);
}

STANDIN_EXPORT SANE_Status sane_vemo_t580_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking)
{
    const Config config = currentConfig();
    Scanner* scanner = findScanner(handle);
    SANE_Status status = SANE_STATUS_INVAL;
    // Only blocking I/O is offered.
    if (scanner) {
        if (int failure = config.failure("set_io_mode"))
            status = SANE_Status(failure);
        else
            status = non_blocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
    }
    logCall("set_io_mode handle=%d non_blocking=%d -> %d", scanner ? scanner->id : 0,
            int(non_blocking), int(status));
    return status;
}

STANDIN_EXPORT SANE_Status sane_vemo_t580_get_select_fd(SANE_Handle handle, SANE_Int* fd)
{
    const Config config = currentConfig();
    Scanner* scanner = findScanner(handle);
    SANE_Status status = SANE_STATUS_INVAL;
    if (scanner) {
        const int failure = config.failure("get_select_fd");
        // There is no select descriptor; a configured failure still comes first.
        status = failure ? SANE_Status(failure) : SANE_STATUS_UNSUPPORTED;
    }
    logCall("get_select_fd handle=%d -> %d", scanner ? scanner->id : 0, int(status));
    return status;
}
