// The printer programs' log: one line per call, rolling over to a new file
// once the current one passes 1 MiB.
#pragma once

#include <QString>

// Where the log goes: <directory>/<baseName>_<yyyyMMdd>_<hhmmss>_<index>.log.
// Takes effect at the next SetLogEnable(true).
void SetLogTarget(const QString& directory, const QString& baseName);
void SetLogEnable(bool on);
// Path of the current log file; empty while the log is off.
QString CurrentLogFile();

// `format` is printf-style; callers pass outside texts as arguments, never
// as part of the format.
void WriteStringLog(const char* file, int line, const char* function, QString format, ...);

#define LOG_WRITE(...) WriteStringLog(__FILE__, __LINE__, __FUNCTION__, __VA_ARGS__)

// Roll-over threshold in bytes: a file strictly larger moves to the next index.
constexpr qint64 c_iLogRollSize = 1048576;
