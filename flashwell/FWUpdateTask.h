// Streams a firmware file to a USB printer's bulk OUT endpoint.
#pragma once

#include <QString>

// Bytes per bulk transfer.
constexpr int c_iFirmwareChunk = 1048576;

// Opens the printer of `port` (refusing a serial that fits several printers
// only by prefix) and sends `data` in chunks of 1 MiB without a time-out.
// Returns 0 (all sent; nothing to send is 0 too), -1 library, -2 no single
// device with the ids and the port's serial, -3 no printer-class interface,
// -4 open, -5 claim, -7 a chunk failed or went out short.
int FWUpdateTask(int vid, int pid, const QString& port, const char* data, int length);
