// Scanner access: loads the maker's SANE backend, drives one device and, on
// its own thread, reads a scan job into raw page files "<prefix>_<n>.rgb".
#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <sane/sane.h>

// Backend-specific option numbers.
#define OPT_BUTTON_1000 1000
#define OPT_PAGE_STATE 1001
#define OPT_HAS_ADF 1002
// Page state answered with the first block of every page.
#define PAGE_STATE_NEW_PAGE 9

// Scan settings of one job, filled by the main window.
struct tagSettingInfo {
    int32_t xStart = 0;        // scan area in mm
    int32_t yStart = 0;
    int32_t xEnd = 0;
    int32_t yEnd = 0;
    int32_t resolution = 0;    // dpi
    uint8_t colorMode = 2;     // 0 black-and-white, 1 gray, other colour
    uint8_t feederEnabled = 0; // 0 flatbed, 1 feeder, other automatic
    int32_t option5Value = 3;
    int32_t option6Value = 3;
};

// The thirteen backend entry points, bound by InitContext.
typedef SANE_Status (*sane_init_fn)(SANE_Int*, SANE_Auth_Callback);
typedef SANE_Status (*sane_get_devices_fn)(const SANE_Device***, SANE_Bool);
typedef SANE_Status (*sane_open_fn)(SANE_String_Const, SANE_Handle*);
typedef const SANE_Option_Descriptor* (*sane_get_option_descriptor_fn)(SANE_Handle, SANE_Int);
typedef SANE_Status (*sane_control_option_fn)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
typedef SANE_Status (*sane_get_parameters_fn)(SANE_Handle, SANE_Parameters*);
typedef SANE_Status (*sane_start_fn)(SANE_Handle);
typedef SANE_Status (*sane_read_fn)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
typedef SANE_Status (*sane_set_io_mode_fn)(SANE_Handle, SANE_Bool);
typedef SANE_Status (*sane_get_select_fd_fn)(SANE_Handle, SANE_Int*);
typedef void (*sane_cancel_fn)(SANE_Handle);
typedef void (*sane_close_fn)(SANE_Handle);
typedef void (*sane_exit_fn)();

extern sane_init_fn sane_vemo_init;
extern sane_get_devices_fn sane_vemo_get_devices;
extern sane_open_fn sane_vemo_open;
extern sane_get_option_descriptor_fn sane_vemo_get_option_descriptor;
extern sane_control_option_fn sane_vemo_control_option;
extern sane_get_parameters_fn sane_vemo_get_parameters;
extern sane_start_fn sane_vemo_start;
extern sane_read_fn sane_vemo_read;
extern sane_set_io_mode_fn sane_vemo_set_io_mode;
extern sane_get_select_fd_fn sane_vemo_get_select_fd;
extern sane_cancel_fn sane_vemo_cancel;
extern sane_close_fn sane_vemo_close;
extern sane_exit_fn sane_vemo_exit;

// Serialises the calls into the backend between the GUI and the scan thread.
extern QMutex g_mutex;

// The text of a SANE status, as used in the log lines.
const char* SaneStatusText(SANE_Status status);

// An owned handle of a library loaded at run time; unloaded when dropped.
class LibraryHandle {
public:
    LibraryHandle() = default;
    ~LibraryHandle() { reset(); }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;

    // Loads `path` with every symbol bound now; false (and none held) on failure.
    bool open(const std::string& path);
    void* get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }
    void reset();

private:
    void* handle = nullptr;
};

class VemoScanSDK : public QThread {
    Q_OBJECT
public:
    // Where the maker installs the backend.
    static const char* const kBackendPath;
    // Bytes asked for with each read.
    static const int kReadBlockSize = 524288;

    explicit VemoScanSDK(QObject* parent = nullptr);
    ~VemoScanSDK() override;

    SANE_Status InitContext();
    // Same, with the backend loaded from another path.
    SANE_Status InitContext(const std::string& libraryPath);

    SANE_Status GetAllDevice(std::vector<SANE_Device>& devices);
    SANE_Status OpenDev(SANE_Device device);
    bool IsDevHasADF();
    void CloseDev();
    SANE_Status StartScan(tagSettingInfo info, std::string prefix);
    void CancelScan();

signals:
    void sigErrCallBack(int errCode);
    void sigPageCompleteBack(QString fileName, int width, int height);
    void sigPageProgressBack(int progress);
    void sigJobCompleteBack();
    void explains();

protected:
    void run() override;

private:
    const SANE_Device** deviceList = nullptr;
    SANE_Handle deviceHandle = nullptr;
    std::string pagePrefix;
    LibraryHandle libHandle;
    bool bound = false;
};

// Creates a 24-bit top-down BMP file with its headers written; the caller
// writes the pixel rows and closes it. Null on failure.
FILE* createBMPFile(const char* path, int width, int height);
