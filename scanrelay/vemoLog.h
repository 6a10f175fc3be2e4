// The daemon's info log and error log. Every line starts with the prefix and
// is flushed at once, unless lines are held; a log that could not be opened
// drops its lines.
#pragma once

#include <cstdio>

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
