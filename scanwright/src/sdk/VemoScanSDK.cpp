/*
 * Wraps a SANE scanner backend that is loaded at run time, for a Qt application. InitContext opens
 * the backend library, binds its entry points into process-wide function pointers and calls its
 * init. GetAllDevice, OpenDev, StartScan, CancelScan and CloseDev then drive the device through
 * those pointers under one global mutex. The scan itself runs in the QThread's run, which reads
 * blocks from the backend and splits them into raw page files named after the prefix given to
 * StartScan. It reports progress, finished pages, errors and the end of the job through signals;
 * createBMPFile writes a 24-bit BMP header for turning raw pages into images.
 */
#include "sdk/VemoScanSDK.h"

#include "InstallLayout.h"
#include "UniqueHandles.h"

#include <QMutexLocker>

#include <dlfcn.h>

#include <cstdarg>
#include <cstring>

// Process-wide pointers into the loaded backend, shared by every VemoScanSDK. InitContext sets
// them only all together, and callers check `bound` before using them.
sane_init_fn sane_vemo_init = nullptr;
sane_get_devices_fn sane_vemo_get_devices = nullptr;
sane_open_fn sane_vemo_open = nullptr;
sane_get_option_descriptor_fn sane_vemo_get_option_descriptor = nullptr;
sane_control_option_fn sane_vemo_control_option = nullptr;
sane_get_parameters_fn sane_vemo_get_parameters = nullptr;
sane_start_fn sane_vemo_start = nullptr;
sane_read_fn sane_vemo_read = nullptr;
sane_set_io_mode_fn sane_vemo_set_io_mode = nullptr;
sane_get_select_fd_fn sane_vemo_get_select_fd = nullptr;
sane_cancel_fn sane_vemo_cancel = nullptr;
sane_close_fn sane_vemo_close = nullptr;
sane_exit_fn sane_vemo_exit = nullptr;

// Serialises backend calls between the scan thread's reads and calls such as CancelScan made from
// other threads.
QMutex g_mutex;

const char* const VemoScanSDK::kBackendPath = VEMO_INSTALL_ROOT "/scan/sane-vemo-t580.so";

namespace {

void logTo(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

void logTo(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    // Flushed after each message, so log lines appear at once even when the stream is redirected
    // and buffered.
    std::fflush(stream);
}

void logEntry(const char* operation)
{
    logTo(stdout, "[ScanSDK] -----%s-----\n", operation);
}

// A negative width or line count is no page size; any other pair gives a
// page size that fits 64-bit arithmetic (0 when either is 0).
bool pageSizeRepresentable(const SANE_Parameters& params)
{
    return params.pixels_per_line >= 0 && params.lines >= 0;
}

int pageProgress(uint64_t pageBytes, uint64_t expectedBytes)
{
    // A zero expected size (zero width or height) gives 0 rather than dividing by zero. 150 of 300
    // bytes gives 50, and more bytes than expected give 100.
    if (expectedBytes == 0)
        return 0;
    const uint64_t percent = pageBytes * 100 / expectedBytes;
    return percent > 100 ? 100 : static_cast<int>(percent);
}

// One raw page file being written by the scan thread.
class PageFile {
public:
    bool isOpen() const { return file != nullptr; }

    bool open(const char* path)
    {
        file.reset(std::fopen(path, "wb"));
        return file != nullptr;
    }

    // Writes the whole block in at most 11 calls.
    bool write(const SANE_Byte* data, size_t length)
    {
        size_t written = 0;
        for (int call = 0; call < 11 && written < length; ++call)
            written += std::fwrite(data + written, 1, length - written, file.get());
        return written == length;
    }

    // Flushes and closes; false when buffered data could not be written.
    bool close()
    {
        if (!file)
            return true;
        // Flushing separately keeps a flush error from being hidden. release hands the pointer to
        // fclose so the holder never closes it twice, and it leaves the file closed, so a second
        // close returns true.
        const bool flushed = std::fflush(file.get()) == 0;
        const bool closed = std::fclose(file.release()) == 0;
        return flushed && closed;
    }

private:
    vemo::UniqueFile file;
};

// Multi-byte BMP fields are little-endian, lowest byte first.
void putLe16(unsigned char* out, uint16_t value)
{
    out[0] = value & 0xff;
    out[1] = value >> 8;
}

void putLe32(unsigned char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = (value >> (8 * i)) & 0xff;
}

} // namespace

const char* SaneStatusText(SANE_Status status)
{
    // Switching on the int lets codes 12 and 13, which the named statuses here do not cover, still
    // get a text.
    switch (static_cast<int>(status)) {
    case SANE_STATUS_GOOD: return "Success";
    case SANE_STATUS_UNSUPPORTED: return "Operation not supported";
    case SANE_STATUS_CANCELLED: return "Operation was cancelled";
    case SANE_STATUS_DEVICE_BUSY: return "Device busy";
    case SANE_STATUS_INVAL: return "Invalid argument";
    case SANE_STATUS_EOF: return "End of file reached";
    case SANE_STATUS_JAMMED: return "Document feeder jammed";
    case SANE_STATUS_NO_DOCS: return "Document feeder out of documents";
    case SANE_STATUS_COVER_OPEN: return "Scanner cover is open";
    case SANE_STATUS_IO_ERROR: return "Error during device I/O";
    case SANE_STATUS_NO_MEM: return "Out of memory";
    case SANE_STATUS_ACCESS_DENIED: return "Access to resource has been denied";
    case 12: return "Lamp not ready, please retry";
    case 13: return "Scanner mechanism locked for transport";
    }
    // thread_local gives each thread its own buffer. The returned text stays valid until the same
    // thread formats another unknown code.
    thread_local char unknown[48];
    std::snprintf(unknown, sizeof unknown, "Unknown SANE status code %d", static_cast<int>(status));
    return unknown;
}

bool LibraryHandle::open(const std::string& path)
{
    // Any library held before is closed first. RTLD_NOW resolves every symbol at load time, so a
    // library with unresolved dependencies fails here rather than at a later call.
    reset();
    handle = dlopen(path.c_str(), RTLD_NOW);
    return handle != nullptr;
}

void LibraryHandle::reset()
{
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

VemoScanSDK::VemoScanSDK(QObject* parent)
    : QThread(parent)
{
}

VemoScanSDK::~VemoScanSDK()
{
    logEntry("~VemoScanSDK");
    if (bound)
        sane_vemo_exit();
}

SANE_Status VemoScanSDK::InitContext()
{
    return InitContext(kBackendPath);
}

SANE_Status VemoScanSDK::InitContext(const std::string& libraryPath)
{
    // A binding from before is shut down and its library closed. The device list and handle it
    // gave are forgotten, since they belong to that library.
    if (bound)
        sane_vemo_exit();
    libHandle.reset();
    bound = false;
    deviceList = nullptr;
    deviceHandle = nullptr;

    if (!libHandle.open(libraryPath)) {
        logTo(stderr, "dlopen err\n");
        return SANE_STATUS_IO_ERROR;
    }

    static const char* const names[13] = {
        "sane_vemo_t580_init", "sane_vemo_t580_get_devices", "sane_vemo_t580_open",
        "sane_vemo_t580_get_option_descriptor", "sane_vemo_t580_control_option",
        "sane_vemo_t580_get_parameters", "sane_vemo_t580_start", "sane_vemo_t580_read",
        "sane_vemo_t580_set_io_mode", "sane_vemo_t580_get_select_fd", "sane_vemo_t580_cancel",
        "sane_vemo_t580_close", "sane_vemo_t580_exit"};
    void* symbols[13] = {};
    // dlerror is cleared first and read after each lookup, so a failure is judged by the reported
    // error and not by a null symbol.
    dlerror();
    for (int i = 0; i < 13; ++i) {
        symbols[i] = dlsym(libHandle.get(), names[i]);
        if (const char* error = dlerror()) {
            logTo(stderr, "dlsym:%s\n", error);
            return SANE_STATUS_IO_ERROR;
        }
    }
    // Bound as a whole, so a library that lacks an entry point leaves the
    // pointers of an earlier binding untouched.
    sane_vemo_init = reinterpret_cast<sane_init_fn>(symbols[0]);
    sane_vemo_get_devices = reinterpret_cast<sane_get_devices_fn>(symbols[1]);
    sane_vemo_open = reinterpret_cast<sane_open_fn>(symbols[2]);
    sane_vemo_get_option_descriptor = reinterpret_cast<sane_get_option_descriptor_fn>(symbols[3]);
    sane_vemo_control_option = reinterpret_cast<sane_control_option_fn>(symbols[4]);
    sane_vemo_get_parameters = reinterpret_cast<sane_get_parameters_fn>(symbols[5]);
    sane_vemo_start = reinterpret_cast<sane_start_fn>(symbols[6]);
    sane_vemo_read = reinterpret_cast<sane_read_fn>(symbols[7]);
    sane_vemo_set_io_mode = reinterpret_cast<sane_set_io_mode_fn>(symbols[8]);
    sane_vemo_get_select_fd = reinterpret_cast<sane_get_select_fd_fn>(symbols[9]);
    sane_vemo_cancel = reinterpret_cast<sane_cancel_fn>(symbols[10]);
    sane_vemo_close = reinterpret_cast<sane_close_fn>(symbols[11]);
    sane_vemo_exit = reinterpret_cast<sane_exit_fn>(symbols[12]);
    bound = true;

    logEntry("InitContext");
    SANE_Int versionCode = 0;
    // Called with no authorisation callback, and the version code the backend reports is not used.
    return sane_vemo_init(&versionCode, nullptr);
}

SANE_Status VemoScanSDK::GetAllDevice(std::vector<SANE_Device>& devices)
{
    logEntry("GetAllDevice");
    if (!bound)
        return SANE_STATUS_IO_ERROR;
    QMutexLocker lock(&g_mutex);
    // SANE_FALSE asks for remote devices as well as local ones. Each entry is copied by value and
    // appended to `devices`, and its text fields still point into the backend's list.
    const SANE_Status status = sane_vemo_get_devices(&deviceList, SANE_FALSE);
    if (status == SANE_STATUS_GOOD && deviceList) {
        for (const SANE_Device** entry = deviceList; *entry; ++entry)
            devices.push_back(**entry);
    }
    return status;
}

SANE_Status VemoScanSDK::OpenDev(SANE_Device device)
{
    logEntry("OpenDev");
    if (!bound)
        return SANE_STATUS_IO_ERROR;
    QMutexLocker lock(&g_mutex);
    if (!device.name) {
        logTo(stdout, "[ScanSDK] devname inval\n");
        return SANE_STATUS_INVAL;
    }
    logTo(stdout, "[ScanSDK] open dev:%s\n", device.name);
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_vemo_open(device.name, &handle);
    logTo(stdout, "[ScanSDK] open result:%s\n", SaneStatusText(status));
    // Only a successful open replaces deviceHandle, so a failed open leaves any earlier handle in
    // place.
    if (status == SANE_STATUS_GOOD)
        deviceHandle = handle;
    return status;
}

bool VemoScanSDK::IsDevHasADF()
{
    if (!bound)
        return false;
    QMutexLocker lock(&g_mutex);
    if (!deviceHandle)
        return false;
    SANE_Int info = 0;
    // The answer comes back through the info argument. Anything but exactly 1, including the
    // result of a failed call, means no feeder.
    sane_vemo_control_option(deviceHandle, OPT_HAS_ADF, SANE_ACTION_GET_VALUE, nullptr, &info);
    return info == 1;
}

void VemoScanSDK::CloseDev()
{
    logEntry("CloseDev");
    if (!bound)
        return;
    QMutexLocker lock(&g_mutex);
    if (deviceHandle) {
        sane_vemo_close(deviceHandle);
        // Cleared under the lock, so later calls see no device.
        deviceHandle = nullptr;
    }
}

SANE_Status VemoScanSDK::StartScan(tagSettingInfo info, std::string prefix)
{
    logEntry("StartScan");
    if (!bound || !deviceHandle)
        return SANE_STATUS_INVAL;
    // Kept for run, which names each page file after it.
    pagePrefix = prefix;

    // Writable buffers sized for the longest choice plus its terminator: 7 bytes for "BINARY", 26
    // for "Automatic Document Feeder". A colorMode other than 0 or 1 gives COLOR, and a
    // feederEnabled other than 0 or 1 gives Auto Select.
    char mode[8];
    std::strcpy(mode, info.colorMode == 0 ? "BINARY" : info.colorMode == 1 ? "GRAY" : "COLOR");
    char source[32];
    std::strcpy(source, info.feederEnabled == 1   ? "Automatic Document Feeder"
                        : info.feederEnabled == 0 ? "Flatbed"
                                                  : "Auto Select");
    // Options are set in the order listed, the mode and source as texts and the rest as integers.
    // The first that fails stops the sequence, and its status is returned without starting the
    // scan.
    SANE_Int values[7] = {info.resolution, info.option5Value, info.option6Value,
                          info.xStart, info.yStart, info.xEnd, info.yEnd};
    const struct {
        SANE_Int option;
        void* value;
    } steps[] = {{3, mode},       {OPT_BUTTON_1000, nullptr}, {13, source},    {4, &values[0]},
                 {5, &values[1]}, {6, &values[2]},            {8, &values[3]}, {9, &values[4]},
                 {10, &values[5]}, {11, &values[6]}};

    // The lock covers every option and the start, so no other backend call can come between them.
    QMutexLocker lock(&g_mutex);
    for (const auto& step : steps) {
        SANE_Int optionInfo = 0;
        const SANE_Status status = sane_vemo_control_option(
            deviceHandle, step.option, SANE_ACTION_SET_VALUE, step.value, &optionInfo);
        if (status != SANE_STATUS_GOOD)
            return status;
    }
    return sane_vemo_start(deviceHandle);
}

void VemoScanSDK::CancelScan()
{
    logEntry("CancelScan");
    if (!bound)
        return;
    QMutexLocker lock(&g_mutex);
    if (deviceHandle)
        sane_vemo_cancel(deviceHandle);
}

void VemoScanSDK::run()
{
    logEntry("run");
    // Every path through run ends with sigJobCompleteBack, so a listener can wait for that signal
    // alone.
    if (!bound || !deviceHandle) {
        // Started without a device: nothing to read.
        emit sigErrCallBack(SANE_STATUS_INVAL);
        emit sigJobCompleteBack();
        return;
    }

    SANE_Parameters params{};
    const SANE_Status paramStatus = sane_vemo_get_parameters(deviceHandle, &params);
    if (paramStatus != SANE_STATUS_GOOD) {
        logTo(stderr, "[ScanSDK] sane_start err:%s %d\n", SaneStatusText(paramStatus), 0);
        emit sigErrCallBack(paramStatus);
        emit sigJobCompleteBack();
        return;
    }
    const int width = params.pixels_per_line;
    const int height = params.lines;
    logTo(stdout, "[ScanSDK] parameters width:%d,height:%d\n", width, height);
    if (!pageSizeRepresentable(params)) {
        logTo(stderr, "[ScanSDK] page size out of range:%d x %d\n", width, height);
        emit sigErrCallBack(SANE_STATUS_IO_ERROR);
        emit sigJobCompleteBack();
        return;
    }
    // Three bytes per pixel are expected, so 2480 by 3508 pixels give 26099520 bytes. The check
    // above keeps the casts from turning a negative int into a huge value.
    const uint64_t expectedBytes = uint64_t(width) * uint64_t(height) * 3;
    emit sigPageProgressBack(0);

    std::vector<SANE_Byte> buffer(kReadBlockSize);
    PageFile file;
    std::string fileName;
    int pageCount = 0;
    uint64_t pageBytes = 0;
    SANE_Status status = SANE_STATUS_GOOD;

    for (;;) {
        SANE_Int length = 0;
        try {
            // Only the read is locked, so CancelScan can reach the backend between two blocks.
            QMutexLocker lock(&g_mutex);
            status = sane_vemo_read(deviceHandle, buffer.data(), kReadBlockSize, &length);
        } catch (...) {
            // An exception from the read is reported as a cancel and then treated as an empty
            // block. The loop goes on and still asks for the page state.
            emit sigErrCallBack(SANE_STATUS_CANCELLED);
            length = 0;
            status = SANE_STATUS_GOOD;
        }
        if (status != SANE_STATUS_GOOD)
            break;

        SANE_Int pageState = 0;
        status = sane_vemo_control_option(deviceHandle, OPT_PAGE_STATE, SANE_ACTION_GET_VALUE,
                                          nullptr, &pageState);
        if (status != SANE_STATUS_GOOD)
            break;

        // The page state is asked for after the read, so a block read together with the new-page
        // state goes into the new file.
        if (pageState == PAGE_STATE_NEW_PAGE) {
            // The finished page is on disk before anybody is told about it.
            if (!file.close()) {
                logTo(stderr, "[ScanSDK] fwrite err:%s\n", fileName.c_str());
                status = SANE_STATUS_ACCESS_DENIED;
                break;
            }
            // The first new-page state has no finished page before it.
            if (pageCount > 0)
                emit sigPageCompleteBack(QString::fromLocal8Bit(fileName.c_str()), width, height);
            char name[1024];
            // For the prefix "/tmp/scan", the first page is "/tmp/scan_0.rgb". A name cut short by
            // the buffer is refused rather than opening a different file.
            const int nameLength =
                std::snprintf(name, sizeof name, "%s_%d.rgb", pagePrefix.c_str(), pageCount);
            fileName = name;
            if (nameLength < 0 || nameLength >= int(sizeof name) || !file.open(name)) {
                logTo(stderr, "[ScanSDK] file create err:%s\n", name);
                status = SANE_STATUS_ACCESS_DENIED;
                break;
            }
            ++pageCount;
            pageBytes = 0;
        }

        // Empty reads have still had their page state checked above.
        if (length <= 0)
            continue;
        if (!file.isOpen()) {
            // Bytes that arrive before any new-page state have no file and are dropped.
            logTo(stderr, "[ScanSDK] data before the first page dropped:%d\n", length);
            continue;
        }
        if (!file.write(buffer.data(), size_t(length))) {
            logTo(stderr, "[ScanSDK] fwrite err:%s\n", fileName.c_str());
            file.close();
            status = SANE_STATUS_ACCESS_DENIED;
            break;
        }
        pageBytes += uint64_t(length);
        emit sigPageProgressBack(pageProgress(pageBytes, expectedBytes));
    }

    // Closing again after a loop that already closed the file returns true.
    if (!file.close()) {
        logTo(stderr, "[ScanSDK] fwrite err:%s\n", fileName.c_str());
        status = SANE_STATUS_ACCESS_DENIED;
    }
    logTo(stderr, "[ScanSDK] result:%s %s\n", SaneStatusText(status), fileName.c_str());
    // EOF is the normal end of the job, and the last open page is reported as finished. Any other
    // status, including a create or write failure, becomes an error signal.
    if (status == SANE_STATUS_EOF) {
        if (pageCount > 0)
            emit sigPageCompleteBack(QString::fromLocal8Bit(fileName.c_str()), width, height);
    } else {
        emit sigErrCallBack(status);
    }
    emit sigJobCompleteBack();
}

// Writes the 54-byte header ("BM", 12 file-header bytes, 40 info bytes) of an uncompressed 24-bit
// image. It returns the open file positioned for the pixel data, and the caller writes the rows
// and closes it. For 100 by 50 pixels the image size is 15000 and the file size 15054.
FILE* createBMPFile(const char* path, int width, int height)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return nullptr;
    const uint32_t imageSize = uint32_t(width) * uint32_t(height) * 3u;

    unsigned char fileHeader[12] = {};
    putLe32(fileHeader, imageSize + 54u);
    // Pixel data starts right after the 54 header bytes.
    putLe32(fileHeader + 8, 54);

    unsigned char infoHeader[40] = {};
    putLe32(infoHeader, 40);
    putLe32(infoHeader + 4, uint32_t(width));
    // A negative height marks top-down rows, so the first row written is the top of the image.
    putLe32(infoHeader + 8, uint32_t(0) - uint32_t(height));
    putLe16(infoHeader + 12, 1);
    putLe16(infoHeader + 14, 24);
    putLe32(infoHeader + 20, imageSize);

    if (std::fwrite("BM", 1, 2, file) != 2 || std::fwrite(fileHeader, 1, 12, file) != 12
        || std::fwrite(infoHeader, 1, 40, file) != 40) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}
