// A backend that lacks one entry point: OMIT_ENTRY numbers it (0 init ...
// 12 exit, in binding order). Every other entry point does nothing.
#include <sane/sane.h>

// C linkage keeps the names unmangled and default visibility exports them, so a loader can find
// each entry point by its name.
#define ENTRY extern "C" __attribute__((visibility("default")))

#if OMIT_ENTRY != 0
// OMIT_ENTRY must be defined at compile time. Each block drops out only for its own number, so a
// value from 0 to 12 removes exactly one entry point.
ENTRY SANE_Status sane_vemo_t580_init(SANE_Int*, SANE_Auth_Callback) { return SANE_STATUS_GOOD; }
#endif
#if OMIT_ENTRY != 1
ENTRY SANE_Status sane_vemo_t580_get_devices(const SANE_Device***, SANE_Bool) { return SANE_STATUS_GOOD; }
#endif
#if OMIT_ENTRY != 2
// Opening fails with SANE_STATUS_INVAL and never sets the handle.
ENTRY SANE_Status sane_vemo_t580_open(SANE_String_Const, SANE_Handle*) { return SANE_STATUS_INVAL; }
#endif
#if OMIT_ENTRY != 3
ENTRY const SANE_Option_Descriptor* sane_vemo_t580_get_option_descriptor(SANE_Handle, SANE_Int) { return nullptr; }
#endif
#if OMIT_ENTRY != 4
ENTRY SANE_Status sane_vemo_t580_control_option(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) { return SANE_STATUS_INVAL; }
#endif
#if OMIT_ENTRY != 5
ENTRY SANE_Status sane_vemo_t580_get_parameters(SANE_Handle, SANE_Parameters*) { return SANE_STATUS_INVAL; }
#endif
#if OMIT_ENTRY != 6
ENTRY SANE_Status sane_vemo_t580_start(SANE_Handle) { return SANE_STATUS_INVAL; }
#endif
#if OMIT_ENTRY != 7
ENTRY SANE_Status sane_vemo_t580_read(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) { return SANE_STATUS_INVAL; }
#endif
#if OMIT_ENTRY != 8
ENTRY SANE_Status sane_vemo_t580_set_io_mode(SANE_Handle, SANE_Bool) { return SANE_STATUS_INVAL; }
#endif
#if OMIT_ENTRY != 9
ENTRY SANE_Status sane_vemo_t580_get_select_fd(SANE_Handle, SANE_Int*) { return SANE_STATUS_INVAL; }
#endif
#if OMIT_ENTRY != 10
// The three void entry points only return.
ENTRY void sane_vemo_t580_cancel(SANE_Handle) {}
#endif
#if OMIT_ENTRY != 11
ENTRY void sane_vemo_t580_close(SANE_Handle) {}
#endif
#if OMIT_ENTRY != 12
ENTRY void sane_vemo_t580_exit(void) {}
#endif
