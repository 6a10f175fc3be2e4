#include "vemoLog.h"

#include "relayPaths.h"

#include "SafeOpen.h"
#include "UniqueHandles.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

namespace {

vemo::UniqueFile outFile;
vemo::UniqueFile errFile;

constexpr const char* kPrefix = "[VemoScanSDK] ";
bool holdLines = false;

// A line that does not fit under the cap is dropped whole. Held lines count
// as written already.
void writeLine(FILE* file, const char* format, va_list args)
{
    if (!file)
        return;
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0 ||
        !VemoLogHasRoom(fileno(file), __fpending(file) + std::strlen(kPrefix) +
                                          static_cast<size_t>(length)))
        return;
    std::fputs(kPrefix, file);
    std::vfprintf(file, format, args);
    if (!holdLines)
        std::fflush(file);
}

// Opens a log for appending: the connection and data processes append to
// the same files, and a stream with its own position would write over their
// lines. The scan folder is writable by every user, so a link, FIFO or
// another user's file at the log's name is refused: its lines are dropped.
vemo::UniqueFile openLog(const char* path, bool truncate)
{
    safeopen::UniqueFd fd = safeopen::openWrite(path, safeopen::Write::Append, 0666, true);
    if (!fd || (truncate && ftruncate(fd.get(), 0) != 0))
        return nullptr;
    vemo::UniqueFile file(fdopen(fd.get(), "a+"));
    if (file)
        fd.release();
    return file;
}

} // namespace

bool VemoLogHasRoom(int fd, size_t bytes)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size > kVemoLogCap)
        return false;
    return bytes <= static_cast<size_t>(kVemoLogCap - st.st_size);
}

void VemoInitDbg()
{
    outFile = openLog(kInfoLogPath, true);
    if (!outFile)
        return;
    errFile = openLog(kErrLogPath, true);
}

void VemoCloseDbg()
{
    outFile.reset();
    errFile.reset();
}

void VemoReopenDbg()
{
    VemoCloseDbg();
    outFile = openLog(kInfoLogPath, false);
    errFile = openLog(kErrLogPath, false);
}

void VemoHoldLines(bool hold)
{
    holdLines = hold;
    if (!hold)
        VemoFlushDbg();
}

void VemoFlushDbg()
{
    if (outFile)
        std::fflush(outFile.get());
    if (errFile)
        std::fflush(errFile.get());
}

FILE* VemoInfoLog()
{
    return outFile.get();
}

void VemoLogInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(outFile.get(), format, args);
    va_end(args);
}

void VemoLogErr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(errFile.get(), format, args);
    va_end(args);
}
