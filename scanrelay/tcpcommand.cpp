/*
 * Drives a network scanner over TCP. Short exchanges open a connection per request: HTTP-style
 * posts and gets for starting and aborting a scan, reading capabilities and reading ADF status,
 * plus a length-prefixed XML exchange on a separate port. vemo_http_ScanStart posts the form built
 * by vemo_fill_scan_form and vemo_build_form_body, checks the reply's RESULT line, connects the
 * data port with retries, skips the stream's preamble and leaves socket->tcpFromScanner open.
 * vemo_tcp_ScanRecord or vemo_tcp_ScanRecordView is then called once per unit until job end,
 * cancel or an error, each of which closes that socket. StreamBuffer keeps bytes received ahead of
 * need in one 2 MiB buffer, so several units can come from a single receive.
 */
#include "tcpcommanddef.h"

#include "vemoLog.h"

#include "SafeOpen.h"
#include "UniqueHandles.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// Used as both the send and the receive time-out of every socket vemo_init_tcp opens, so a blocked
// send or recv gives up after 5 s with an error or a partial count.
constexpr int kTimeoutSeconds = 5;
// The pause also follows the last failed attempt, so a scanner that never accepts costs 11
// connects and 11 × 0.5 s = 5.5 s of sleep before vemo_http_ScanStart gives up.
constexpr int kDataConnectAttempts = 11;
constexpr useconds_t kDataConnectPauseUs = 500000;
// Each unit of the data stream starts with an 18-byte header. A data block's header carries its
// six-digit size at offset 6, and the preamble's larger header carries it at offset 8.
constexpr size_t kStreamHeaderSize = 18;
constexpr size_t kPreambleSize = 20;
// The markers are compared over all 18 bytes, so the padding spaces and the final newline are part
// of the match.
constexpr const char kNewFile[] = "NEWFILE          \n";
constexpr const char kJobDone[] = "JOBDONE          \n";
constexpr const char kJobCancel[] = "JOBCANCEL        \n";
// Bytes a stream buffer holds: one huge page, so that filling it the first
// time costs one page fault, not hundreds.
constexpr size_t kStreamAhead = size_t(2) << 20;
// The literals hold 19 bytes with the terminator. Comparing 18 bytes against them never reads past
// their ends.
static_assert(sizeof kNewFile - 1 == kStreamHeaderSize, "unit header size");
static_assert(sizeof kJobDone - 1 == kStreamHeaderSize, "unit header size");
static_assert(sizeof kJobCancel - 1 == kStreamHeaderSize, "unit header size");

// One %s takes the path. formPost gives it 64 spare bytes, so a path of up to 66 characters is
// kept whole.
constexpr const char kPostHead[] =
    "POST %s HTTP/1.1\r\nConnection: Keep-Alive\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Accept: text/html, image/gif, image/jpeg, *;q=.2, */*; q=.2\r\n"
    "User-Agent: HttpScanConnection\r\n";
// The Host line goes between head and tail; vemo_http_DeviceProperties inserts it.
constexpr const char kCapabilitiesHead[] =
    "GET /netscan/capabilites HTTP/1.1\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
    "User-Agent: Jav/1.6.0_18\r\n";
constexpr const char kCapabilitiesTail[] =
    "\r\nConnection: Keep-Alive\r\n"
    "Accept: text/html, image/gif, image/jpeg, *;q=.2, */*; q=.2\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n\n";
constexpr const char kPostPath[] = "/netscan/post";
constexpr const char kAdfStatusPath[] = "/cgi-bin/dynamic/printer/netscan/adfStatus.html";

// A short-lived connection, closed through vemo_close_tcp when it goes out
// of scope.
struct ScannerSocketTraits : vemo::FdTraits {
    // vemo_close_tcp skips negative descriptors, so releasing an invalid handle does nothing.
    static bool close(int fd)
    {
        vemo_close_tcp(fd);
        return true;
    }
};
using ScannerSocket = vemo::UniqueHandle<ScannerSocketTraits>;

// The -1 left behind makes a later close of the same VemoSocket, by vemo_http_ScanStart or
// vemo_http_ScanAbort, a no-op instead of closing whatever descriptor reuses the number.
void closeDataSocket(VemoSocket* socket)
{
    vemo_close_tcp(socket->tcpFromScanner);
    socket->tcpFromScanner = -1;
}

// A size field of exactly six ASCII decimal digits.
bool parseSizeField(const char* p, int* size)
{
    // Six digits cap the value at 999999, so it cannot overflow an int. A space, sign or other
    // character fails, for example "0012 4" is rejected and "001234" gives 1234.
    int value = 0;
    for (int i = 0; i < 6; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        value = value * 10 + (p[i] - '0');
    }
    *size = value;
    return true;
}

// peekBlocks uses this to stop at a unit that is not a data block.
bool isEndOrPageHeader(const char* header)
{
    return std::memcmp(header, kNewFile, kStreamHeaderSize) == 0 ||
           std::memcmp(header, kJobDone, kStreamHeaderSize) == 0 ||
           std::memcmp(header, kJobCancel, kStreamHeaderSize) == 0;
}

// vemo_tcp_recv_with_retry without its log line: up to four receives, each
// waiting for the whole rest. 0 when nothing remains, else -1.
int receiveAll(int socket, char* p, size_t rest)
{
    // Every call uses an attempt, even one that returns 0 because the peer closed or -1 because
    // the time-out passed. The wait is therefore bounded to four receive time-outs. Example: rest
    // 1000, first recv times out after 600 bytes, second brings 400, result 0.
    for (int attempt = 0; attempt < 4 && rest > 0; ++attempt) {
        ssize_t n = recv(socket, p, rest, MSG_WAITALL);
        if (n > 0) {
            p += n;
            rest -= static_cast<size_t>(n);
        }
    }
    return rest == 0 ? 0 : -1;
}

// Keeps allocation failure apart from receive failure, so scanRecord can return STATUS_NO_MEM for
// one and STATUS_IO_ERROR for the other, and vemo_http_ScanStart can log them differently.
enum class Discard { Done, NoMemory, Failed };

// Exactly `length` bytes of the data stream, through `ahead` when given.
int readStream(int socket, StreamBuffer* ahead, void* out, int length)
{
    // With a buffer, held bytes are used before the socket is read, so the two paths must not be
    // mixed within one stream.
    return ahead ? ahead->read(socket, out, length) : vemo_tcp_recv_with_retry(socket, out, length);
}

// Receives a block of `size` bytes in one go (the usual four receives) and
// drops it.
Discard discardBlock(int socket, int size, StreamBuffer* ahead = nullptr)
{
    // At least one byte is requested, so a zero-size block is not mistaken for NoMemory when
    // malloc(0) returns null. Reading zero bytes then succeeds on either path.
    std::unique_ptr<char, decltype(&std::free)> block(
        static_cast<char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1)), &std::free);
    if (!block)
        return Discard::NoMemory;
    return readStream(socket, ahead, block.get(), size) == 0 ? Discard::Done : Discard::Failed;
}

bool sendAll(int socket, const std::string& text)
{
    size_t sent = 0;
    // Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
    // SIGPIPE, and the socket's send time-out ends a stalled send with n <= 0.
    while (sent < text.size()) {
        ssize_t n = send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string formPost(const char* path, const char* host, const std::string& body)
{
    // The result is the filled head, then Content-Length from the body's byte count, the Host
    // line, the empty line and the body.
    char head[sizeof kPostHead + 64];
    std::snprintf(head, sizeof head, kPostHead, path);
    return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
           "Host: " + host + "\r\n" + "\r\n" + body;
}

std::string hostAddress()
{
    // If no usable interface is found, the host is empty and the request goes out with an empty
    // Host value.
    char host[INET_ADDRSTRLEN] = {};
    if (GetHostIPAddress(host, sizeof host) != 0)
        host[0] = '\0';
    return host;
}

// One short exchange on port 80: connect, send, one receive that waits for
// the full buffer (it ends when the scanner closes or the receive time-out
// passes), close. 0 and the terminated reply, or 9.
int httpExchange(const char* address, const std::string& request, std::vector<char>& reply)
{
    // One byte of the buffer is kept back for the terminator added after the receive.
    reply.assign(kReplyBufferSize, '\0');
    ssize_t n = 0;
    {
        // The inner scope closes the connection before the result is checked or logged.
        ScannerSocket s(vemo_init_tcp(address, kScannerHttpPort));
        if (!s.valid())
            return STATUS_IO_ERROR;
        if (!sendAll(s.get(), request)) {
            VemoLogErr("send msg error: %s(errno: %d)\n", std::strerror(errno), errno);
            return STATUS_IO_ERROR;
        }
        // With MSG_WAITALL this returns when the buffer is full, the scanner closes, or the
        // receive time-out passes with part of the reply. A reply of 0 bytes yields an empty
        // string.
        n = recv(s.get(), reply.data(), kReplyBufferSize - 1, MSG_WAITALL);
    }
    if (n < 0) {
        VemoLogErr("recv error\n");
        return STATUS_IO_ERROR;
    }
    reply[static_cast<size_t>(n)] = '\0';
    // The size becomes n + 1, so reply.size() - 1 is the text length; vemo_http_adfstatus depends
    // on this.
    reply.resize(static_cast<size_t>(n) + 1);
    return STATUS_GOOD;
}

// The body of an HTTP reply: after the first empty line, or empty.
const char* replyBody(const char* text)
{
    // A reply without the blank line after its headers gives an empty body, so nothing is parsed
    // from it.
    const char* end = std::strstr(text, "\r\n\r\n");
    return end ? end + 4 : "";
}

// Calls `onLine(key, value)` for each line of `body` (split at CR and LF,
// key and value split at the first '='). Stops when it returns false.
template <class F> void forEachKeyValue(const char* body, F onLine)
{
    // Empty stretches are skipped, so CR LF acts as one break. A line without '=' becomes a key
    // with an empty value. Example: "A=1\r\nB=x=y" gives (A, 1) and (B, x=y).
    const char* p = body;
    while (*p) {
        size_t len = std::strcspn(p, "\r\n");
        if (len > 0) {
            std::string line(p, len);
            size_t eq = line.find('=');
            std::string key = eq == std::string::npos ? line : line.substr(0, eq);
            std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            if (!onLine(key, value))
                return;
        }
        p += len;
        if (*p)
            ++p;
    }
}

// Reads leading digits and stops at the first other character, saturating at UINT32_MAX. For
// example "600dpi" gives 600, "" gives 0, and "99999999999" gives UINT32_MAX.
uint32_t decimalValue(const char* text)
{
    uint64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
        ++text;
    }
    return static_cast<uint32_t>(value);
}

// Empty when getlogin_r fails. The last byte is forced to the terminator in case the name filled
// the buffer.
std::string loginName()
{
    char name[256] = {};
    if (getlogin_r(name, sizeof name) != 0)
        return std::string();
    name[sizeof name - 1] = '\0';
    return name;
}

// snprintf cuts a value that does not fit row.value and always terminates it.
void setValue(LSP_POST_CMD& row, const char* value)
{
    std::snprintf(row.value, sizeof row.value, "%s", value);
}

void setNumber(LSP_POST_CMD& row, unsigned long value)
{
    std::snprintf(row.value, sizeof row.value, "%lu", value);
}

} // namespace

bool parseDottedIPv4(const char* text, uint32_t* addressNetworkOrder)
{
    uint32_t address = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        if (*p < '0' || *p > '9')
            return false;
        if (*p == '0' && p[1] >= '0' && p[1] <= '9')
            return false; // no leading zeros
        unsigned value = 0;
        int digits = 0;
        // Reading stops after four digits, so a fourth digit is seen and rejected by the check
        // below without the value growing without bound.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
            ++digits;
        }
        if (digits > 3 || value > 255)
            return false;
        address = (address << 8) | value;
    }
    if (*p != '\0')
        return false;
    *addressNetworkOrder = htonl(address);
    return true;
}

int vemo_init_tcp(const char* address, int port)
{
    VemoLogInfo("** %s\n", __func__);
    // The UniqueFd closes the socket on every early return; release() hands it to the caller only
    // after connect succeeds.
    safeopen::UniqueFd s(socket(AF_INET, SOCK_STREAM, 0));
    if (!s) {
        VemoLogErr("create socket error: %s(errno: %d)\n", std::strerror(errno), errno);
        return -1;
    }
    timeval timeout{kTimeoutSeconds, 0};
    if (setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
        VemoLogErr("setsockopt SO_SNDTIMEO error: %s(errno: %d)\n", std::strerror(errno), errno);
        return -1;
    }
    if (setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
        VemoLogErr("setsockopt SO_RCVTIMEO error: %s(errno: %d)\n", std::strerror(errno), errno);
        return -1;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    // EINVAL stands for an address the parser rejected, since no connect was tried and errno says
    // nothing about it.
    int err = EINVAL;
    if (parseDottedIPv4(address, &peer.sin_addr.s_addr)) {
        if (connect(s.get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
            return s.release();
        err = errno;
    }
    VemoLogErr("connect error: %s(errno: %d)\n", std::strerror(err), err);
    return -1;
}

void vemo_close_tcp(int socket)
{
    VemoLogInfo("** %s\n", __func__);
    // The negative check lets callers pass the -1 marker left by closeDataSocket.
    if (socket >= 0)
        close(socket);
}

int vemo_tcp_recv_with_retry(int socket, void* buffer, int length)
{
    VemoLogInfo("** %s\n", __func__);
    // A negative length fails at once instead of being turned into a huge size_t.
    if (length < 0)
        return -1;
    return receiveAll(socket, static_cast<char*>(buffer), static_cast<size_t>(length));
}

// Allocates once and keeps the buffer. It is aligned to its own 2 MiB size, so it can lie on one
// huge page. The madvise hint is advisory; if it is not applied, the buffer still works.
bool StreamBuffer::allocate()
{
    if (bytes_)
        return true;
    bytes_.reset(static_cast<char*>(std::aligned_alloc(kStreamAhead, kStreamAhead)));
    if (!bytes_)
        return false;
    madvise(bytes_.get(), kStreamAhead, MADV_HUGEPAGE);
    return true;
}

// Copies min(rest, held bytes) and advances the buffer start, the output pointer and the remaining
// count together. Nothing happens when either side is empty.
void StreamBuffer::take(char** out, size_t* rest)
{
    const size_t n = std::min(*rest, end_ - begin_);
    if (n == 0)
        return;
    std::memcpy(*out, bytes_.get() + begin_, n);
    begin_ += n;
    *out += n;
    *rest -= n;
}

// Moves the bytes held to the front, so that the room behind them is whole.
void StreamBuffer::compact()
{
    // Example: begin_ at 1.5 MiB and end_ at 1.9 MiB moves the 0.4 MiB held to the front, leaving
    // 1.6 MiB of room behind it. When nothing is held, only the indices reset.
    if (begin_ > 0 && end_ > begin_)
        std::memmove(bytes_.get(), bytes_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
}

size_t StreamBuffer::receiveArrived(int socket, char* at, size_t room)
{
    // MSG_DONTWAIT returns only what is already queued. EAGAIN, other errors and a closed peer all
    // count as zero bytes.
    const ssize_t n = room > 0 ? recv(socket, at, room, MSG_DONTWAIT) : 0;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Does nothing if the buffer cannot be allocated. A later blocking receive still gets the data.
void StreamBuffer::topUp(int socket)
{
    if (!allocate())
        return;
    compact();
    end_ += receiveArrived(socket, bytes_.get() + end_, kStreamAhead - end_);
}

// The order is held bytes, then one non-waiting refill for requests smaller than the buffer, then
// a blocking receive of the rest straight into `out`. Example: 100 held, 1000 asked, 5000 arrived:
// take 100, refill 5000, take 900, and 4100 stay held. Requests of 2 MiB or more skip the refill.
int StreamBuffer::read(int socket, void* out, int length)
{
    VemoLogInfo("** %s\n", "vemo_tcp_recv_with_retry");
    if (length < 0)
        return -1;
    char* p = static_cast<char*>(out);
    size_t rest = static_cast<size_t>(length);
    take(&p, &rest);
    if (rest > 0 && rest < kStreamAhead && allocate()) {
        // Empty now: refill it with whatever has arrived, without waiting.
        begin_ = end_ = 0;
        end_ = receiveArrived(socket, bytes_.get(), kStreamAhead);
        take(&p, &rest);
    }
    if (rest == 0)
        return 0;
    // The rest straight into place, as vemo_tcp_recv_with_retry receives
    // it; the held log lines go out before the wait.
    VemoFlushDbg();
    // Bytes received here bypass the buffer, so it stays empty afterwards.
    return receiveAll(socket, p, rest);
}

// Hands out a pointer into the buffer instead of copying. It stays valid only until the next read,
// view or top-up moves or refills the bytes. Blocks over 2 MiB are refused, because they could not
// be held in one piece.
int StreamBuffer::view(int socket, int length, const char** data)
{
    VemoLogInfo("** %s\n", "vemo_tcp_recv_with_retry");
    if (length < 0 || static_cast<size_t>(length) > kStreamAhead || !allocate())
        return -1;
    const size_t size = static_cast<size_t>(length);
    if (end_ - begin_ < size) {
        // The part that has arrived stays; the rest is received behind it.
        topUp(socket);
        // After topUp, begin_ is 0, so end_ is the count held. Example: 300 of a 1000-byte block
        // held means 700 more are received right behind them.
        if (end_ < size) {
            VemoFlushDbg();
            if (receiveAll(socket, bytes_.get() + end_, size - end_) != 0) {
                // After a failed receive, the stream position is unknown, so everything held is
                // dropped.
                begin_ = end_ = 0;
                return -1;
            }
            end_ = size;
        }
    }
    *data = bytes_.get() + begin_;
    // Advancing begin_ marks the block as used. Its bytes stay in place until the next compact or
    // refill.
    begin_ += size;
    return 0;
}

// Walks the held bytes from begin_ without consuming them, listing up to `max` complete data
// blocks as pointers into the buffer. A marker or a bad size ends the walk with incomplete false.
// A header or block that runs past end_ sets it true. Example: 18+100, 18+50, then 10 bytes held
// gives 2 blocks and incomplete true.
size_t StreamBuffer::peekBlocks(iovec* blocks, size_t max, bool* incomplete) const
{
    size_t count = 0;
    size_t at = begin_;
    *incomplete = false;
    while (count < max) {
        if (end_ - at < kStreamHeaderSize) {
            *incomplete = true;
            break;
        }
        const char* header = bytes_.get() + at;
        int size = 0;
        if (isEndOrPageHeader(header) || !parseSizeField(header + 6, &size))
            break;
        // Subtracting the header cannot underflow, because the check above made sure at least 18
        // bytes remain.
        if (end_ - at - kStreamHeaderSize < static_cast<size_t>(size)) {
            *incomplete = true;
            break;
        }
        blocks[count].iov_base = const_cast<char*>(header + kStreamHeaderSize);
        blocks[count].iov_len = static_cast<size_t>(size);
        ++count;
        at += kStreamHeaderSize + static_cast<size_t>(size);
    }
    return count;
}

// Zeroes the buffer first, so the copy below needs no terminator of its own. It takes the first
// IPv4 interface that has all four flags set and is not 127.0.0.1. It stops at that interface even
// when its text does not fit `size`, returning -1, as it does when none qualifies.
int GetHostIPAddress(char* buffer, int size)
{
    VemoLogInfo("** %s\n", __func__);
    if (size > 0)
        std::memset(buffer, 0, static_cast<size_t>(size));
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        VemoLogErr("getifaddrs fail\n");
        return -1;
    }
    const unsigned wanted = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
    int result = -1;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & wanted) != wanted)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        if (std::strcmp(text, "127.0.0.1") == 0)
            continue;
        if (static_cast<int>(std::strlen(text)) >= size) {
            VemoLogErr("szHostIpAddress size over\n");
        } else {
            std::memcpy(buffer, text, std::strlen(text));
            result = 0;
        }
        break;
    }
    freeifaddrs(list);
    return result;
}

// Each key is placed at its index, and each value is set by e* constant. The key list must
// therefore stay in the same order as those constants.
void vemo_fill_scan_form(const SettingInfo& info, LSP_POST_CMD form[eNumPostCmd])
{
    static const char* const keys[eNumPostCmd] = {
        "SCANTYPE", "ADVCONTRAST", "BACKGROUNDREMOVAL", "COMPRESSION", "CONTRAST",
        "DARKNESS", "DEPTH", "DOCSOURCE", "EDGETOEDGE", "IPADDRESS",
        "JPEGQUALITY", "KEEPALIVE", "NAME", "ORIENTATION", "RESOLUTION",
        "SCANSOURCE", "SHARPNESS", "START_NOW", "TCPPORT", "TYPE",
        "SINGLEPAGE", "CUSTOM_WIDTH", "CUSTOM_HEIGHT", "OFFSETX", "OFFSETY"};
    for (int i = 0; i < eNumPostCmd; ++i) {
        form[i].key = keys[i];
        // Every value is cleared first, so rows not set below stay empty, for example
        // BACKGROUNDREMOVAL when removal is off.
        form[i].value[0] = '\0';
    }
    const bool jpeg = info.compType == COMPRESSION_JPEG;
    setValue(form[eScanType], "2");
    setNumber(form[eAdvContrast], info.ContrastParam);
    if (info.backgroundRemoval)
        setNumber(form[eBackgroundRemoval], info.backgroundRemovalParam);
    setValue(form[eCompression], "JPEG");
    setValue(form[eContrast], "MIXED");
    setNumber(form[eDarkness], info.BrightnessParam);
    // A depth of 1 is sent as "other", 8 as "8", and every other depth as "24".
    setValue(form[eDepth], info.bitDepth == 1 ? "other" : info.bitDepth == 8 ? "8" : "24");
    setValue(form[eDocSource], "0");
    setValue(form[eEdgeToEdge], "0");
    setValue(form[eIpAddress], kFormIpAddress);
    setValue(form[eJpegQuality], jpeg ? "70" : "");
    setValue(form[eKeepAlive], "0");
    setValue(form[eName], loginName().c_str());
    setValue(form[eOrientation], "PORTRAIT");
    setNumber(form[eResolution], info.xResolution);
    setNumber(form[eScanSource], info.feederEnabled ? SCAN_SOURCE_ADF : SCAN_SOURCE_FLATBED);
    setValue(form[eSharpness], "0");
    setValue(form[eStartNow], "1");
    setValue(form[eTcpPort], "2080");
    setValue(form[eType], jpeg ? "JPEG" : "RAW");
    setValue(form[eSinglePage], info.feederEnabled && info.isClient == 0 ? "TRUE" : "");
    setNumber(form[eCustomWidth], info.width);
    setNumber(form[eCustomHeight], info.height);
    setNumber(form[eOffsetX], info.xStart);
    setNumber(form[eOffsetY], info.yStart);
}

// Writes "KEY=value&" for each row, keeping the trailing '&', and returns the length. If a pair
// does not fit, the body ends after the last whole pair and -1 is returned. `size` must be at
// least 1.
int vemo_build_form_body(const LSP_POST_CMD form[eNumPostCmd], char* body, size_t size)
{
    size_t used = 0;
    body[0] = '\0';
    for (int i = 0; i < eNumPostCmd; ++i) {
        int n = std::snprintf(body + used, size - used, "%s=%s&", form[i].key, form[i].value);
        if (n < 0 || static_cast<size_t>(n) >= size - used) {
            body[used] = '\0';
            return -1;
        }
        used += static_cast<size_t>(n);
    }
    return static_cast<int>(used);
}

// Sends the XML with its length in four leading bytes, reads a four-byte length and then that many
// reply bytes. The reply is returned in a malloc'd copy that the caller frees. An unlisted type
// sends request ID 0 with empty names.
int vemo_send_osl(VemoSocket* socket, char** out, OSL_CMD_TYPE type, int* outLength)
{
    VemoLogInfo("** %s\n", __func__);
    int requestId = 0;
    const char* objName = "";
    const char* attribName = "";
    switch (type) {
    case OSL_CMD_FAMILYTYPE: requestId = 10001; objName = "system"; attribName = "familyType"; break;
    case OSL_CMD_GETLIST: requestId = 10002; objName = "mfp.profileFactory"; attribName = "getList"; break;
    case OSL_CMD_SUMMARY: requestId = 10003; objName = "mfp.scanner"; attribName = "summary"; break;
    }
    char xml[512];
    int xmlLength = std::snprintf(
        xml, sizeof xml,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<method name=\"getAttribute\" requestID=\"%d\">\r\n"
        "  <arg name=\"objName\">%s</arg>\r\n  <arg name=\"attribName\">%s</arg>\r\n</method>\r\n",
        requestId, objName, attribName);
    std::string request(4, '\0');
    putLe32(reinterpret_cast<uint8_t*>(&request[0]), htonl(static_cast<uint32_t>(xmlLength)));
    request.append(xml, static_cast<size_t>(xmlLength));

    std::vector<char> reply(kReplyBufferSize);
    uint32_t announced = 0;
    size_t received = 0;
    {
        ScannerSocket s(vemo_init_tcp(socket->szScannerIP, kScannerOslPort));
        if (!s.valid())
            return STATUS_IO_ERROR;
        if (send(s.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            VemoLogErr("send vemo_send_osl msg error: %s(errno: %d)\n", std::strerror(errno), errno);
            return STATUS_IO_ERROR;
        }
        uint8_t lengthBytes[4];
        if (recv(s.get(), lengthBytes, sizeof lengthBytes, MSG_WAITALL) != 4) {
            VemoLogErr("recv vemo_send_osl error\n");
            return STATUS_IO_ERROR;
        }
        announced = ntohl(getLe32(lengthBytes));
        // Refusing a length above the buffer size keeps the receives below inside `reply`.
        if (announced > kReplyBufferSize) {
            VemoLogErr("recv vemo_send_osl error\n");
            return STATUS_IO_ERROR;
        }
        // Up to ten plain receives, each taking whatever has arrived. A receive of 0 still uses an
        // attempt, and a shortfall after ten is an I/O error.
        for (int attempt = 0; attempt < 10 && received < announced; ++attempt) {
            ssize_t n = recv(s.get(), reply.data() + received, announced - received, 0);
            if (n < 0) {
                VemoLogErr("recv vemo_send_osl error\n");
                return STATUS_IO_ERROR;
            }
            received += static_cast<size_t>(n);
        }
    }
    if (received < announced)
        return STATUS_IO_ERROR;
    // A zero-length reply still gets a one-byte allocation, so success always returns a pointer to
    // be freed.
    char* copy = static_cast<char*>(std::malloc(announced > 0 ? announced : 1));
    if (!copy)
        return STATUS_IO_ERROR;
    std::memcpy(copy, reply.data(), announced);
    *out = copy;
    *outLength = static_cast<int>(announced);
    return STATUS_GOOD;
}

// The first RESULT line decides. A value that is not 1 to 9 digits is taken as code 1. A body
// without RESULT gives STATUS_GOOD.
int vemo_http_ScanStartResult(const char* text)
{
    int result = STATUS_GOOD;
    forEachKeyValue(replyBody(text), [&](const std::string& key, const std::string& value) {
        if (key != "RESULT")
            return true;
        // Fewer than ten digits keep strtoul's result far below any overflow.
        bool digits = !value.empty() && value.size() < 10 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
        unsigned long code = digits ? std::strtoul(value.c_str(), nullptr, 10) : 1;
        result = code == RESULT_SUCCESS ? STATUS_GOOD
                 : code == RESULT_DEVICEBUSY ? STATUS_DEVICE_BUSY
                                             : STATUS_INVAL;
        return false;
    });
    return result;
}

int vemo_http_ScanStart(VemoSocket* socket, const SettingInfo* info)
{
    VemoLogInfo("** %s\n", __func__);
    LSP_POST_CMD form[eNumPostCmd];
    vemo_fill_scan_form(*info, form);
    char body[kFormBodySize];
    if (vemo_build_form_body(form, body, sizeof body) < 0)
        return STATUS_IO_ERROR;
    const std::string request = formPost(kPostPath, kFormIpAddress, body);

    // Any earlier data connection is closed before a new scan is posted.
    vemo_close_tcp(socket->tcpFromScanner);
    VemoLogInfo("%s\n", request.c_str());

    ScannerSocket http(vemo_init_tcp(socket->szScannerIP, kScannerHttpPort));
    if (!http.valid()) {
        VemoLogErr("vemo_init_tcp 80 ERR\n");
        return STATUS_IO_ERROR;
    }
    if (!sendAll(http.get(), request)) {
        VemoLogErr("send vemo_http_ScanStart msg error: %s(errno: %d)\n", std::strerror(errno), errno);
        return STATUS_IO_ERROR;
    }

    std::vector<char> reply(kReplyBufferSize, '\0');
    size_t used = 0;
    bool sawResult = false;
    // Collects the reply over up to ten receives until "RESULT=" appears or the buffer is full. A
    // failed receive sleeps briefly and uses an attempt. A reply without RESULT is reported as
    // STATUS_DEVICE_BUSY, not as an I/O error.
    for (int attempt = 0; attempt < 10 && !sawResult && used < kReplyBufferSize - 1; ++attempt) {
        ssize_t n = recv(http.get(), reply.data() + used, kReplyBufferSize - 1 - used, 0);
        if (n < 0) {
            usleep(1);
            continue;
        }
        used += static_cast<size_t>(n);
        // Terminating after every receive lets strstr search the text gathered so far.
        reply[used] = '\0';
        VemoLogErr("%s\n", reply.data());
        sawResult = std::strstr(reply.data(), "RESULT=") != nullptr;
    }
    if (!sawResult) {
        VemoLogErr("recv vemo_http_ScanStart error\n");
        return STATUS_DEVICE_BUSY;
    }
    int result = vemo_http_ScanStartResult(reply.data());
    if (result != STATUS_GOOD) {
        VemoLogErr("parse vemo_http_ScanStartResult error\n");
        return result;
    }

    // The -1 marks the data socket as absent if every connection attempt fails.
    socket->tcpFromScanner = -1;
    for (int attempt = 0; attempt < kDataConnectAttempts; ++attempt) {
        socket->tcpFromScanner = vemo_init_tcp(socket->szScannerIP, kScannerDataPort);
        if (socket->tcpFromScanner >= 0)
            break;
        usleep(kDataConnectPauseUs);
    }
    if (socket->tcpFromScanner < 0) {
        VemoLogErr("vemo_init_tcp 2080 error\n");
        return STATUS_IO_ERROR;
    }

    // The stream's preamble: a header with the size of a block to skip.
    char preamble[kPreambleSize];
    // The preamble carries the size at offset 8, unlike units, which carry it at 6. The block it
    // announces is read without a stream buffer and dropped.
    int size = 0;
    if (vemo_tcp_recv_with_retry(socket->tcpFromScanner, preamble, sizeof preamble) != 0 ||
        !parseSizeField(preamble + 8, &size)) {
        closeDataSocket(socket);
        VemoLogErr("recv record scan data err\n");
        return STATUS_IO_ERROR;
    }
    const Discard preambleBlock = discardBlock(socket->tcpFromScanner, size);
    if (preambleBlock != Discard::Done) {
        VemoLogErr(preambleBlock == Discard::NoMemory ? "realloc record headerBuffer error\n"
                                                      : "recv record header data error\n");
        closeDataSocket(socket);
        return STATUS_IO_ERROR;
    }
    return STATUS_GOOD; // the data socket stays open for the data process
}

namespace {

// One unit of the scan-data stream; a data block of `size` bytes is handed
// to `readBlock(size)`, which returns its result.
template <class ReadBlock>
int scanRecord(VemoSocket* socket, ScanStatus* status, StreamBuffer* ahead, ReadBlock readBlock)
{
    // Reads one header and dispatches on it. Every result other than STATUS_GOOD closes the data
    // socket, including job end and cancel, so the caller must start a new scan before reading
    // again.
    VemoLogInfo("** %s\n", "vemo_tcp_ScanRecord");
    *status = SCAN_STATUS_OPERATION_CONTINUOUS;
    char header[kStreamHeaderSize];
    if (readStream(socket->tcpFromScanner, ahead, header, sizeof header) != 0) {
        VemoLogErr("vemo_tcp_recv_with_retry blockdata err\n");
        closeDataSocket(socket);
        return STATUS_IO_ERROR;
    }
    if (std::memcmp(header, kNewFile, kStreamHeaderSize) == 0) {
        VemoLogInfo("newFileFlag\n");
        *status = SCAN_STATUS_BEGIN_OF_PAGE;
        char blockHeader[kStreamHeaderSize];
        int size = 0;
        // A page start is followed by a second header whose block is the page header, which is
        // dropped. The call returns STATUS_GOOD with status BEGIN_OF_PAGE and no data.
        if (readStream(socket->tcpFromScanner, ahead, blockHeader, sizeof blockHeader) != 0 ||
            !parseSizeField(blockHeader + 6, &size)) {
            VemoLogErr("recv record scan data err\n");
            closeDataSocket(socket);
            return STATUS_IO_ERROR;
        }
        const Discard pageHeader = discardBlock(socket->tcpFromScanner, size, ahead);
        if (pageHeader == Discard::NoMemory) {
            VemoLogErr("realloc record headerBuffer error\n");
            closeDataSocket(socket);
            return STATUS_NO_MEM;
        }
        if (pageHeader == Discard::Failed) {
            VemoLogErr("recv record header data error\n");
            closeDataSocket(socket);
            return STATUS_IO_ERROR;
        }
        return STATUS_GOOD;
    }
    if (std::memcmp(header, kJobDone, kStreamHeaderSize) == 0) {
        VemoLogInfo("jobDoneFlag\n");
        *status = SCAN_STATUS_END_OF_DATA;
        closeDataSocket(socket);
        return STATUS_EOF;
    }
    if (std::memcmp(header, kJobCancel, kStreamHeaderSize) == 0) {
        VemoLogInfo("jobCancelFlag\n");
        *status = SCAN_STATUS_ABORTED_BY_DEVICE;
        closeDataSocket(socket);
        return STATUS_CANCELLED;
    }
    // Any other header is taken as a data block. One without six digits at offset 6 ends the
    // stream as an I/O error.
    int size = 0;
    if (!parseSizeField(header + 6, &size)) {
        VemoLogErr("bad data block size\n");
        closeDataSocket(socket);
        return STATUS_IO_ERROR;
    }
    const int result = readBlock(size);
    if (result != STATUS_GOOD)
        closeDataSocket(socket);
    return result;
}

} // namespace

// Copies each data block into the caller's malloc'd buffer. The buffer only grows, to exactly the
// block size; for example, capacity 4096 and a 10000-byte block become 10000. If realloc fails,
// the old buffer stays with the caller.
int vemo_tcp_ScanRecord(VemoSocket* socket, ScanStatus* status, char** buffer, int* capacity,
                        int* length, StreamBuffer* ahead)
{
    return scanRecord(socket, status, ahead, [&](int size) {
        if (*capacity < size) {
            char* grown = static_cast<char*>(std::realloc(*buffer, static_cast<size_t>(size)));
            if (!grown) {
                VemoLogErr("realloc bufSize err\n");
                return STATUS_NO_MEM;
            }
            *buffer = grown;
            *capacity = size;
        }
        if (readStream(socket->tcpFromScanner, ahead, *buffer, size) != 0) {
            VemoLogErr("vemo_tcp_recv_with_retry recv err\n");
            return STATUS_IO_ERROR;
        }
        *length = size;
        return STATUS_GOOD;
    });
}

// `data` points into `ahead`'s storage and holds only until the next read from it. A block over 2
// MiB fails through view as an I/O error.
int vemo_tcp_ScanRecordView(VemoSocket* socket, ScanStatus* status, StreamBuffer& ahead,
                            const char** data, int* length)
{
    return scanRecord(socket, status, &ahead, [&](int size) {
        if (!ahead.allocate()) {
            VemoLogErr("realloc bufSize err\n");
            return STATUS_NO_MEM;
        }
        if (ahead.view(socket->tcpFromScanner, size, data) != 0) {
            VemoLogErr("vemo_tcp_recv_with_retry recv err\n");
            return STATUS_IO_ERROR;
        }
        *length = size;
        return STATUS_GOOD;
    });
}

// The data socket is closed before the cancel request. The Host value is this machine's own
// address.
int vemo_http_ScanAbort(VemoSocket* socket)
{
    const std::string request = formPost(kPostPath, hostAddress().c_str(), "SCANTYPE=4");
    closeDataSocket(socket);
    std::vector<char> reply;
    int result = httpExchange(socket->szScannerIP, request, reply);
    if (result == STATUS_GOOD)
        VemoLogInfo("vemo_http_ScanAbort Received : %s \n", reply.data());
    return result;
}

int vemo_http_DeviceProperties(VemoSocket* socket, ScannerCapabilities* capabilities)
{
    const std::string request =
        std::string(kCapabilitiesHead) + "Host: " + hostAddress() + "\r\n" + kCapabilitiesTail;
    std::vector<char> reply;
    int result = httpExchange(socket->szScannerIP, request, reply);
    if (result == STATUS_GOOD)
        vemo_ParseScanCapabilities(capabilities, reply.data());
    return result;
}

// Always returns 0; unknown keys are ignored by vemo_SetScanCapabilities.
int vemo_ParseScanCapabilities(ScannerCapabilities* capabilities, const char* text)
{
    const char* body = replyBody(text);
    VemoLogInfo("vemo_ParseScanCapabilities \n%s\n", body);
    forEachKeyValue(body, [&](const std::string& key, const std::string& value) {
        vemo_SetScanCapabilities(capabilities, key.c_str(), value.c_str());
        VemoLogInfo("%s:%s\n", key.c_str(), value.c_str());
        return true;
    });
    return 0;
}

// Flags compare exact, case-sensitive strings. PROFILE is true for every value but "DISABLED".
// Numbers go through decimalValue, so "1200x1200" gives 1200.
int vemo_SetScanCapabilities(ScannerCapabilities* c, const char* key, const char* value)
{
    auto is = [&](const char* name) { return std::strcmp(key, name) == 0; };
    if (is("DUPLEX"))
        c->duplex = std::strcmp(value, "true") == 0;
    else if (is("COLOR"))
        c->color = std::strcmp(value, "COLOR") == 0;
    else if (is("MINRES"))
        c->minres = decimalValue(value);
    else if (is("MAXRES"))
        c->maxres = decimalValue(value);
    else if (is("WIDTH_FORMAT"))
        c->width_format = decimalValue(value);
    else if (is("FAMILY"))
        c->family = decimalValue(value);
    else if (is("PERMPROFILES"))
        c->permprofiles = std::strcmp(value, "true") == 0;
    else if (is("PROFILE"))
        c->profile = std::strcmp(value, "DISABLED") != 0;
    else if (is("MAX_WIDTH"))
        c->maxWidth = decimalValue(value);
    else if (is("MAX_HEIGHT"))
        c->maxHeight = decimalValue(value);
    else if (is("BASIC_RESOLUTION"))
        c->basicres = decimalValue(value);
    return 0;
}

// The status comes from the reply's last character; for example, a body ending in "2" means
// loaded. Any other character leaves *status unchanged while still returning STATUS_GOOD.
int vemo_http_adfstatus(VemoSocket* socket, ADFStatus* status)
{
    const std::string request = formPost(kAdfStatusPath, hostAddress().c_str(), "GETADFSTATUS");
    std::vector<char> reply;
    int result = httpExchange(socket->szScannerIP, request, reply);
    if (result != STATUS_GOOD)
        return result;
    VemoLogInfo("vemo_http_adfstatus Received : \n%s \n", reply.data());
    // Relies on httpExchange sizing the reply to its text length plus the terminator.
    const size_t length = reply.size() - 1; // without the terminator
    const char last = length > 0 ? reply[length - 1] : '\0';
    switch (last) {
    case '1': *status = ADF_STATUS_EMPTY; VemoLogInfo("ADF_STATUS_EMPTY\n"); break;
    case '2': *status = ADF_STATUS_LOADED; VemoLogInfo("ADF_STATUS_LOADED\n"); break;
    case '3': *status = ADF_STATUS_PAPER_JAM; VemoLogInfo("ADF_STATUS_PAPER_JAM\n"); break;
    default: VemoLogErr("ADF status is invalid or not supported\n"); break;
    }
    return STATUS_GOOD;
}
