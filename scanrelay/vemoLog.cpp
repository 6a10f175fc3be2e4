#include "vemoLog.h"

#include "relayPaths.h"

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

} // namespace

// The logs are truncated here but written in append mode: the connection
// and data processes append to the same files, and a stream with its own
// position would write over their lines.
void VemoInitDbg()
{
    outFile = std::fopen(kInfoLogPath, "w+");
    if (!outFile)
        return;
    outFile = std::freopen(nullptr, "a+", outFile);
    if (!outFile)
        return;
    errFile = std::fopen(kErrLogPath, "w+");
    if (errFile)
        errFile = std::freopen(nullptr, "a+", errFile);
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
    outFile = std::fopen(kInfoLogPath, "a+");
    errFile = std::fopen(kErrLogPath, "a+");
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
