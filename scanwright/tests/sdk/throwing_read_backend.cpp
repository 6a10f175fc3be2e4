// A backend whose first read throws and whose second read ends the data.
// Every other entry point answers as a device with one 10 x 10 page would.
#include <sane/sane.h>

#include <stdexcept>

// ENTRY gives every entry point C linkage and default visibility, so the names stay unmangled and
// exported from the shared object even when the rest is built with hidden visibility.
#define ENTRY extern "C" __attribute__((visibility("default")))

namespace {

SANE_Device device = {"thrower:0", "VEMO", "T580", "scanner"};
const SANE_Device* devices[] = {&device, nullptr};
// Only the address of handle is used, as the opaque SANE_Handle that open hands out; its value is
// never read.
int handle = 0;
// reads counts read calls since the last start. Start sets it back to zero, so every scan throws
// again on its first read.
int reads = 0;

} // namespace

ENTRY SANE_Status sane_vemo_t580_init(SANE_Int*, SANE_Auth_Callback) { return SANE_STATUS_GOOD; }
ENTRY SANE_Status sane_vemo_t580_get_devices(const SANE_Device*** list, SANE_Bool)
{
    *list = devices;
    return SANE_STATUS_GOOD;
}
ENTRY SANE_Status sane_vemo_t580_open(SANE_String_Const, SANE_Handle* h)
{
    *h = &handle;
    return SANE_STATUS_GOOD;
}
ENTRY const SANE_Option_Descriptor* sane_vemo_t580_get_option_descriptor(SANE_Handle, SANE_Int) { return nullptr; }
ENTRY SANE_Status sane_vemo_t580_control_option(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int* info)
{
    if (info)
        *info = 0;
    return SANE_STATUS_GOOD;
}
ENTRY SANE_Status sane_vemo_t580_get_parameters(SANE_Handle, SANE_Parameters* params)
{
    *params = SANE_Parameters{SANE_FRAME_RGB, SANE_TRUE, 30, 10, 10, 8};
    return SANE_STATUS_GOOD;
}
ENTRY SANE_Status sane_vemo_t580_start(SANE_Handle)
{
    reads = 0;
    return SANE_STATUS_GOOD;
}
ENTRY SANE_Status sane_vemo_t580_read(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int* length)
{
    // The post-increment compares the old count. The first read after start sees 0 and throws out
    // through the entry point. Any later read reports end of data with zero bytes.
    if (reads++ == 0)
        throw std::runtime_error("device gone");
    *length = 0;
    return SANE_STATUS_EOF;
}
ENTRY SANE_Status sane_vemo_t580_set_io_mode(SANE_Handle, SANE_Bool) { return SANE_STATUS_UNSUPPORTED; }
ENTRY SANE_Status sane_vemo_t580_get_select_fd(SANE_Handle, SANE_Int*) { return SANE_STATUS_UNSUPPORTED; }
ENTRY void sane_vemo_t580_cancel(SANE_Handle) {}
ENTRY void sane_vemo_t580_close(SANE_Handle) {}
ENTRY void sane_vemo_t580_exit(void) {}
