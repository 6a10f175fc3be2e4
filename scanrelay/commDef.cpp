/*
 * Defines encode and decode for every wire record declared in the header. Each record has one
 * field function, templated on the I/O object, that names every field with its byte offset. The
 * codec macro calls that function once with WireOut, to write a record into a buffer, and once
 * with WireIn, to read one back, so both directions share the same offsets. Nested records are
 * placed with record<> at their offset, and fixed-size character arrays with text<>. Bytes that no
 * field names are padding; toWire zero-fills them before encoding.
 */
#include "commDef.h"

// One field list per record serves encoding (WireOut) and decoding (WireIn).
#define VEMO_WIRE_CODEC(Rec, fieldsFn)                                  \
    void encode(const Rec& r, uint8_t* p)                               \
    {                                                                   \
        WireOut<WireSize<Rec>::value> io(p);                            \
        fieldsFn(io, r);                                                \
    }                                                                   \
    void decode(const uint8_t* p, Rec& r)                               \
    {                                                                   \
        WireIn<WireSize<Rec>::value> io(p);                             \
        fieldsFn(io, r);                                                \
    }

namespace {

template <class IO, class R> void resCommonFields(IO& io, R& r)
{
    // The common reply header takes bytes 0 to 7: four command bytes, a 16-bit data size at 4,
    // then flags and a reserved byte.
    io.template u8<0>(r.cmdStart);
    io.template u8<1>(r.cmdClass);
    io.template u8<2>(r.cmdCode);
    io.template u8<3>(r.subCmdCode);
    io.template u16<4>(r.dataSize);
    io.template u8<6>(r.flags);
    io.template u8<7>(r.reserved);
}

template <class IO, class R> void devicePropertiesFields(IO& io, R& r)
{
    // The common header fills bytes 0 to 7, so the properties start at 8. Bytes 14 and 15 are
    // skipped so that supportProcessing sits at offset 16, and deviceCaps takes bytes 20 and 21.
    io.template record<0>(r.common);
    io.template u8<8>(r.majorVersion);
    io.template u8<9>(r.minorVersion);
    io.template u8<10>(r.customStr);
    io.template u8<11>(r.compression);
    io.template u8<12>(r.boundery24);
    io.template u8<13>(r.boundery8);
    io.template u32<16>(r.supportProcessing);
    io.template u16<20>(r.deviceCaps);
    io.template u8<22>(r.sources);
}

template <class IO, class R> void settingInfoFields(IO& io, R& r)
{
    // bitDepth uses byte 0 and bytes 1 to 3 are padding, so compType starts at 4. The last field
    // is at 33, so bytes 34 and 35 pad the record to its 36-byte wire size.
    io.template u8<0>(r.bitDepth);
    io.template u32<4>(r.compType);
    io.template u32<8>(r.width);
    io.template u32<12>(r.height);
    io.template u32<16>(r.xStart);
    io.template u32<20>(r.yStart);
    io.template u16<24>(r.xResolution);
    io.template u16<26>(r.yResolution);
    // The bool is carried as a single byte.
    io.template u8<28>(r.feederEnabled);
    io.template u8<29>(r.backgroundRemoval);
    io.template u8<30>(r.backgroundRemovalParam);
    io.template u8<31>(r.BrightnessParam);
    io.template u8<32>(r.ContrastParam);
    io.template u8<33>(r.isClient);
}

template <class IO, class R> void vemoSocketFields(IO& io, R& r)
{
    // The handle takes bytes 0 to 3 and the 16-byte address bytes 4 to 19, which makes up the
    // 20-byte VemoSocket.
    io.template i32<0>(r.tcpFromScanner);
    io.template text<4>(r.szScannerIP);
}

template <class IO, class R> void capabilitiesFields(IO& io, R& r)
{
    // Both bools are single bytes and bytes 2 and 3 are padding. basicres at 32 ends the record at
    // byte 35, so the wire size is 36.
    io.template u8<0>(r.duplex);
    io.template u8<1>(r.color);
    io.template u32<4>(r.minres);
    io.template u32<8>(r.maxres);
    io.template u32<12>(r.width_format);
    io.template u32<16>(r.family);
    io.template u8<20>(r.permprofiles);
    io.template u8<21>(r.profile);
    io.template u32<24>(r.maxWidth);
    io.template u32<28>(r.maxHeight);
    io.template u32<32>(r.basicres);
}

template <class IO, class R> void findDevReqFields(IO& io, R& r)
{
    // The flag byte at 8 is followed by three padding bytes, which makes 12 in all.
    io.template i32<0>(r.vid);
    io.template i32<4>(r.pid);
    io.template u8<8>(r.compareWithPID);
}

template <class IO, class R> void usbCommonReqFields(IO& io, R& r)
{
    io.template i32<0>(r.devfd);
}

template <class IO, class R> void clearDevEpReqFields(IO& io, R& r)
{
    io.template i32<0>(r.devfd);
    io.template u32<4>(r.ep);
}

template <class IO, class R> void scanLockReqFields(IO& io, R& r)
{
    io.template i32<0>(r.devfd);
    // The 36-byte SettingInfo starts right after devfd, so the record ends at 4 + 36 = 40.
    io.template record<4>(r.info);
}

template <class IO, class R> void usbScanAbortReqFields(IO& io, R& r)
{
    io.template i32<0>(r.devfd);
    // The 256-byte name follows the handle, giving 260 bytes.
    io.template text<4>(r.fileName);
}

template <class IO, class R> void reopenDevReqFields(IO& io, R& r)
{
    io.template i32<0>(r.devfd);
    io.template i32<4>(r.vid);
    io.template i32<8>(r.pid);
    // Three 32-bit fields take bytes 0 to 11, so the serial text starts at 12 and fills the rest
    // of the 1036 bytes.
    io.template text<12>(r.SerialNumber);
}

template <class IO, class R> void tcpCommonReqFields(IO& io, R& r)
{
    io.template record<0>(r.socket);
}

template <class IO, class R> void tcpOslReqFields(IO& io, R& r)
{
    io.template record<0>(r.socket);
    // A VemoSocket is 20 bytes on the wire, so every TCP request puts its next field at offset 20.
    io.template u32<20>(r.type);
}

template <class IO, class R> void tcpScanStartReqFields(IO& io, R& r)
{
    io.template record<0>(r.socket);
    // SettingInfo at 20 plus its 36 bytes gives 56.
    io.template record<20>(r.info);
}

template <class IO, class R> void tcpScanAbortReqFields(IO& io, R& r)
{
    io.template record<0>(r.socket);
    // 20 bytes of socket plus a 256-byte name gives 276.
    io.template text<20>(r.fileName);
}

template <class IO, class R> void deleteFileReqFields(IO& io, R& r)
{
    io.template text<0>(r.fileName);
}

template <class IO, class R> void findDevResFields(IO& io, R& r)
{
    // The three 1024-byte strings sit back to back at 12, 1036 and 2060, ending at 3084.
    io.template i32<0>(r.fd);
    io.template i32<4>(r.vid);
    io.template i32<8>(r.pid);
    io.template text<12>(r.Manufacturer);
    io.template text<1036>(r.Product);
    io.template text<2060>(r.SerialNumber);
}

template <class IO, class R> void reopenDevResFields(IO& io, R& r)
{
    io.template i32<0>(r.ret);
    io.template i32<4>(r.fd);
}

template <class IO, class R> void usbScanStartResFields(IO& io, R& r)
{
    io.template i32<0>(r.result);
    io.template text<4>(r.fileName);
}

template <class IO, class R> void usbScanRecordResFields(IO& io, R& r)
{
    // Four 32-bit fields with no gaps give the 16 bytes per record that the data processes send in
    // batches.
    io.template u32<0>(r.st);
    io.template i32<4>(r.fileIndex);
    io.template i32<8>(r.dataSize);
    io.template i32<12>(r.result);
}

template <class IO, class R> void usbAdfStatusResFields(IO& io, R& r)
{
    io.template u32<0>(r.st);
    io.template i32<4>(r.result);
}

template <class IO, class R> void usbDevicePropertiesResFields(IO& io, R& r)
{
    // The device-property record takes bytes 0 to 23, and the result follows at 24.
    io.template record<0>(r.st);
    io.template i32<24>(r.result);
}

template <class IO, class R> void tcpScanStartResFields(IO& io, R& r)
{
    io.template i32<0>(r.result);
    io.template i32<4>(r.socketDataFd);
    // Two ints, then the 256-byte name at 8, give 264 bytes.
    io.template text<8>(r.fileName);
}

template <class IO, class R> void tcpOslResFields(IO& io, R& r)
{
    io.template i32<0>(r.result);
    io.template i32<4>(r.bufferLen);
}

template <class IO, class R> void tcpRecordResFields(IO& io, R& r)
{
    io.template i32<0>(r.result);
    io.template i32<4>(r.bufferLen);
    io.template i32<8>(r.fileIndex);
    io.template u32<12>(r.st);
}

template <class IO, class R> void tcpAdfStatusResFields(IO& io, R& r)
{
    io.template i32<0>(r.result);
    io.template u32<4>(r.st);
}

template <class IO, class R> void tcpDevPropertiesResFields(IO& io, R& r)
{
    io.template i32<0>(r.result);
    // The capabilities follow the result at 4, ending at 4 + 36 = 40.
    io.template record<4>(r.devPro);
}

} // namespace

// Each line defines encode and decode for one record. The buffer size comes from the WireSize
// declared in the header, so every offset above has to stay inside it.
VEMO_WIRE_CODEC(ResCommon, resCommonFields)
VEMO_WIRE_CODEC(ResScanDeviceProperties, devicePropertiesFields)
VEMO_WIRE_CODEC(SettingInfo, settingInfoFields)
VEMO_WIRE_CODEC(VemoSocket, vemoSocketFields)
VEMO_WIRE_CODEC(ScannerCapabilities, capabilitiesFields)
VEMO_WIRE_CODEC(USBFindDevReq, findDevReqFields)
VEMO_WIRE_CODEC(USBCommonReq, usbCommonReqFields)
VEMO_WIRE_CODEC(USBClearDevEpReq, clearDevEpReqFields)
VEMO_WIRE_CODEC(USBScanLockReq, scanLockReqFields)
VEMO_WIRE_CODEC(USBScanAbortReq, usbScanAbortReqFields)
VEMO_WIRE_CODEC(USBReopenDevReq, reopenDevReqFields)
VEMO_WIRE_CODEC(TCPCommonReq, tcpCommonReqFields)
VEMO_WIRE_CODEC(TCPOSLReq, tcpOslReqFields)
VEMO_WIRE_CODEC(TCPScanStartReq, tcpScanStartReqFields)
VEMO_WIRE_CODEC(TCPScanAbortReq, tcpScanAbortReqFields)
VEMO_WIRE_CODEC(CmdDeleteFileReq, deleteFileReqFields)
VEMO_WIRE_CODEC(USBFindDevRes, findDevResFields)
VEMO_WIRE_CODEC(USBReopenDevRes, reopenDevResFields)
VEMO_WIRE_CODEC(USBScanStartRes, usbScanStartResFields)
VEMO_WIRE_CODEC(USBScanRecordRes, usbScanRecordResFields)
VEMO_WIRE_CODEC(USBScanAdfStatusRes, usbAdfStatusResFields)
VEMO_WIRE_CODEC(USBScanDevicePropertiesRes, usbDevicePropertiesResFields)
VEMO_WIRE_CODEC(TCPScanStartRes, tcpScanStartResFields)
VEMO_WIRE_CODEC(TCPOSLRes, tcpOslResFields)
VEMO_WIRE_CODEC(TCPRecordRes, tcpRecordResFields)
VEMO_WIRE_CODEC(TCPADFStatusRes, tcpAdfStatusResFields)
VEMO_WIRE_CODEC(TCPDevPropertiesRes, tcpDevPropertiesResFields)
