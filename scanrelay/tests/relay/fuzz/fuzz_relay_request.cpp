// Request records as they arrive from a client: a command word, then bytes
// decoded field by field and checked before any value is used.
#include "commDef.h"
#include "pageFiles.h"
#include "tcpcommanddef.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char* const kDir = "/opt/vemo/vemo-printer-t580/scan";

// A name from a request is used only when it is terminated within its array. A scan base name is
// also checked against its first page name, for example "x" with "x_0.tmp".
template <size_t Len> void checkText(const char (&text)[Len])
{
    if (!isTerminated(text))
        return;
    const std::string name(text);
    isDaemonPageFile(kDir, name);
    if (isScanBaseName(kDir, name))
        isPageFileOf(name, name + "_0.tmp");
}

void checkSocket(const VemoSocket& socket)
{
    // The address is parsed only when it is terminated inside szScannerIP. The result is
    // discarded; the parse itself is what gets exercised.
    uint32_t address = 0;
    if (isTerminated(socket.szScannerIP))
        parseDottedIPv4(socket.szScannerIP, &address);
}

// Decoding, encoding and decoding again gives the same record.
template <class Req> bool roundTrip(const uint8_t* data, Req& req)
{
    req = fromWire<Req>(data);
    const auto bytes = toWire(req);
    const auto again = toWire(fromWire<Req>(bytes.data()));
    // Encodings are compared, not the input, so input bytes may encode differently from how they
    // arrived, but a second pass must give identical bytes.
    if (bytes != again)
        __builtin_trap();
    return true;
}

template <class Req, class Check>
void decodeAs(const uint8_t* data, size_t size, Check check)
{
    // Inputs shorter than the record's wire size are skipped, so fromWire always has WireSize
    // bytes to read.
    if (size < WireSize<Req>::value)
        return;
    Req req;
    roundTrip(data, req);
    check(req);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first four bytes are the command word; the rest is decoded as that command's record.
    const int32_t command = static_cast<int32_t>(getLe32(data));
    data += 4;
    size -= 4;
    auto none = [](const auto&) {};
    switch (command) {
    case USB_FIND_DEV: decodeAs<USBFindDevReq>(data, size, none); break;
    // Clear and reset share one record layout.
    case USB_CLEAR_DEV:
    case USB_RESET_DEVEP: decodeAs<USBClearDevEpReq>(data, size, none); break;
    case USB_SCAN_LOCK: decodeAs<USBScanLockReq>(data, size, none); break;
    case USB_SCAN_ABORT:
        decodeAs<USBScanAbortReq>(data, size, [](const USBScanAbortReq& r) { checkText(r.fileName); });
        break;
    case USB_REOPEN_DEV:
        decodeAs<USBReopenDevReq>(data, size, [](const USBReopenDevReq& r) { checkText(r.SerialNumber); });
        break;
    case TCP_SEND_OSL:
        decodeAs<TCPOSLReq>(data, size, [](const TCPOSLReq& r) { checkSocket(r.socket); });
        break;
    case TCP_SCAN_START:
        decodeAs<TCPScanStartReq>(data, size, [](const TCPScanStartReq& r) {
            checkSocket(r.socket);
            LSP_POST_CMD form[eNumPostCmd];
            vemo_fill_scan_form(r.info, form);
            char body[kFormBodySize];
            // Settings decoded from any input are filled into the form rows and then built into a
            // kFormBodySize body. A negative build result is trapped.
            if (vemo_build_form_body(form, body, sizeof body) < 0)
                __builtin_trap(); // every setting fits the form
        });
        break;
    case TCP_SCAN_ABORT:
        decodeAs<TCPScanAbortReq>(data, size, [](const TCPScanAbortReq& r) {
            checkSocket(r.socket);
            checkText(r.fileName);
        });
        break;
    // Feeder status and device properties share the common TCP record, whose socket fields are
    // checked.
    case TCP_SCAN_ADFST:
    case TCP_SCAN_DEVPROPERTIES:
        decodeAs<TCPCommonReq>(data, size, [](const TCPCommonReq& r) { checkSocket(r.socket); });
        break;
    case CMD_DELETE_FILE:
        decodeAs<CmdDeleteFileReq>(data, size, [](const CmdDeleteFileReq& r) { checkText(r.fileName); });
        break;
    // Every other command word, unknown ones included, is decoded as the common USB record.
    default: decodeAs<USBCommonReq>(data, size, none); break;
    }
    return 0;
}
