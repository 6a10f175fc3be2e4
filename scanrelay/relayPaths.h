// The daemon's fixed folder, log files and port.
#pragma once

#include <cstdint>

constexpr const char* kScanDir = "/opt/vemo/vemo-printer-t580/scan";
constexpr const char* kInfoLogPath = "/opt/vemo/vemo-printer-t580/scan/vemo_scan_info.log";
constexpr const char* kErrLogPath = "/opt/vemo/vemo-printer-t580/scan/vemo_scan_err.log";
constexpr uint16_t kRelayPort = 7003;
