// Log lines of the USB path: info log and error log of the daemon.
#pragma once

void usbLogInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void usbLogErr(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
