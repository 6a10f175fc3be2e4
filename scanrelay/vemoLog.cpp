#include "vemoLog.h"

#include "relayPaths.h"

#include "SafeOpen.h"
#include "UniqueHandles.h"

#include <unistd.h>

#include <cstdarg>

namespace {

vemo::UniqueFile outFile;
vemo::UniqueFile errFile;

constexpr const char* kPrefix = "[VemoScanSDK] ";
bool holdLines = false;

void writeLine(FILE* file, const char* format, va_list args)
{
    if (!file)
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
