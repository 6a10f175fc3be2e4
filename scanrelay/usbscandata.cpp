/*
 * Relays one scan job from the scanner to a client. Each pass reads one scan record from the
 * device, appends its image bytes to a temp file for the current page and sends the client a
 * 16-byte little-endian record with status, page index, data size and result. A BEGIN_OF_PAGE
 * status opens the next page file, closing the one before. The loop repeats while the result stays
 * 0 and stops on a failed page file or client send. It then frees the read buffer that ScanRecord
 * grew.
 */
#include "usbscandata.h"

#include "commDef.h"
#include "usbcommanddef.h"
#include "usblog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kWriteRetries = 10;

void putLe32(uint8_t* p, uint32_t v)
{
    // Least significant byte first.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool sendRecord(int clientFd, const USBScanRecordRes& rec)
{
    uint8_t wire[16];
    putLe32(wire + 0, rec.st);
    putLe32(wire + 4, static_cast<uint32_t>(rec.fileIndex));
    putLe32(wire + 8, static_cast<uint32_t>(rec.dataSize));
    putLe32(wire + 12, static_cast<uint32_t>(rec.result));
    // Only a full 16-byte send counts as success.
    return serverTcpSendWithRetry(clientFd, wire, sizeof wire, 0) == static_cast<ssize_t>(sizeof wire);
}

// Appends all bytes, repeating partial writes a few times.
bool appendAll(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    // Allows at most kWriteRetries + 1 write calls, and zero or failed writes use up attempts too.
    for (int attempt = 0; attempt <= kWriteRetries && done < size; ++attempt) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    return done == size;
}

class PageFile {
public:
    ~PageFile() { close(); }
    bool open(const char* baseName, int page)
    {
        close();
        char name[512];
        // Base name "scan" and page 2 give "scan_2.tmp"; a name that would be cut off fails.
        const int n = std::snprintf(name, sizeof name, "%s_%d.tmp", baseName, page);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof name)
            return false;
        fd_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        return fd_ >= 0;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace

int usbScanRecordLoop(int clientFd, int devfd, const char* baseName)
{
    PageFile page;
    uint8_t* buffer = nullptr;
    uint16_t capacity = 0;
    int pageIndex = 0;
    int result = 0;
    do {
        USBScanRecordRes rec;
        std::memset(&rec, 0, sizeof rec);
        // Set before any page bump below: the record that opens page 0 carries 0, and the records
        // after it carry 1.
        rec.fileIndex = pageIndex;
        uint16_t readLen = 0;
        // A record that carries no status is sent as plain data, never
        // with the status of the record before it.
        ScanStatus status = SCAN_STATUS_OPERATION_CONTINUOUS;
        result = ScanRecord(devfd, &status, &buffer, &capacity, &readLen);

        if (status == SCAN_STATUS_BEGIN_OF_PAGE) {
            // When the page file cannot be created, the client gets a record with result 11 and
            // the loop ends.
            if (!page.open(baseName, pageIndex)) {
                USBScanRecordRes failed;
                std::memset(&failed, 0, sizeof failed);
                failed.fileIndex = pageIndex;
                failed.result = 11;
                if (!sendRecord(clientFd, failed))
                    usbLogErr("usb USBScanRecordRes err\n");
                result = 11;
                break;
            }
            ++pageIndex;
        }

        rec.st = status;
        rec.dataSize = readLen;
        rec.result = result;
        // Bytes are stored only with a zero result and an open page. Data arriving before any
        // BEGIN_OF_PAGE is reported to the client but not stored.
        if (result == 0 && readLen > 0 && page.isOpen() && !appendAll(page.fd(), buffer, readLen)) {
            usbLogErr("usb send scan data err\n");
            rec.result = 9;
        }
        // A failed append turns into result 9, which ends the loop once the client has been told.
        result = rec.result;
        if (!sendRecord(clientFd, rec)) {
            usbLogErr("usb send scan data len err\n");
            break;
        }
    } while (result == 0);

    page.close();
    std::free(buffer);
    usbLogInfo("usb scan record process exit:%d pid:%d\n", result, static_cast<int>(getpid()));
    return result;
}
