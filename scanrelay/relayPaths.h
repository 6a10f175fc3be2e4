// The daemon's fixed folder, log files and port.
#pragma once

#include "InstallLayout.h"

#include <cstdint>

constexpr const char* kScanDir = layout::kScanDir;
constexpr const char* kInfoLogPath = VEMO_INSTALL_ROOT "/scan/vemo_scan_info.log";
constexpr const char* kErrLogPath = VEMO_INSTALL_ROOT "/scan/vemo_scan_err.log";
constexpr uint16_t kRelayPort = 7003;
