#include "vemoLog.h"

#include "relayPaths.h"

#include "SafeOpen.h"

#include <unistd.h>

#include <cstdarg>

FILE* outFile = nullptr;
FILE* errFile = nullptr;

namespace {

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
FILE* openLog(const char* path, bool truncate)
{
    safeopen::UniqueFd fd = safeopen::openWrite(path, safeopen::Write::Append, 0666, true);
    if (!fd || (truncate && ftruncate(fd.get(), 0) != 0))
        return nullptr;
    FILE* file = fdopen(fd.get(), "a+");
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
    if (outFile)
        std::fclose(outFile);
    if (errFile)
        std::fclose(errFile);
    outFile = nullptr;
    errFile = nullptr;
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
        std::fflush(outFile);
    if (errFile)
        std::fflush(errFile);
}

void VemoLogInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(outFile, format, args);
    va_end(args);
}

void VemoLogErr(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(errFile, format, args);
    va_end(args);
}
