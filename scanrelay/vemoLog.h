// The daemon's info log and error log. Every line starts with the prefix and
// is flushed at once, unless lines are held; a log that could not be opened
// drops its lines, and so does a log that has reached its cap.
#pragma once

#include <cstddef>
#include <cstdio>

// Size at which each log stops growing: a line that would take the file past
// it is dropped. Every process of the daemon appends to the same files, so
// the file's own size decides, looked at before each line (processes that
// write at the same moment may each add their line).
constexpr long kVemoLogCap = 32L * 1024 * 1024;

// True when `bytes` more fit into the log open on `fd` under the cap. Only
// async-signal-safe calls.
bool VemoLogHasRoom(int fd, size_t bytes);

// Opens both logs truncated (the listener).
void VemoInitDbg();
// Closes what is open and reopens both logs for appending (forked processes).
void VemoReopenDbg();
// Closes both logs.
void VemoCloseDbg();
// Holds the lines in the streams' buffers until VemoFlushDbg (or a full
// buffer), or flushes each line again. A process that holds lines flushes
// them before every wait and before it ends.
void VemoHoldLines(bool hold);
void VemoFlushDbg();
// The info log's stream, or null when it is not open.
FILE* VemoInfoLog();

// Texts that come from outside (scanner replies, client names) go in as "%s"
// arguments, never as the format.
void VemoLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VemoLogErr(const char* format, ...) __attribute__((format(printf, 1, 2)));
