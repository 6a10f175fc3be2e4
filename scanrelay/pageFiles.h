// Page files of a scan: "<base>_<page>.tmp" with the base
// "<scan dir>/vemoscandata_<pid>_<counter>".
#pragma once

#include <cstddef>
#include <string>
#include <sys/uio.h>

// The base name of a connection process's scan.
std::string scanBaseName(const char* scanDir, int pid, int counter);
// The file of one page of a scan.
std::string pageFileName(const std::string& baseName, int pageIndex);

// True when `name` is "<scanDir>/vemoscandata_<digits>_<digits>".
bool isScanBaseName(const char* scanDir, const std::string& name);
// True when `path` is "<baseName>_<digits>.tmp".
bool isPageFileOf(const std::string& baseName, const std::string& path);
// True when `path` is a page file of any scan in `scanDir`.
bool isDaemonPageFile(const char* scanDir, const std::string& path);

// Removes every regular file of `basePath` that is a page file of the scan
// named by `subStr`; 0, or -1 when the folder cannot be opened. An empty
// name, or one that is not a scan base name, removes nothing.
int deleteFileList(const char* basePath, const char* subStr);

// Removes `path` when it is an existing regular page file of `scanDir`.
// True when it was removed.
bool deletePageFile(const char* scanDir, const std::string& path);

// Writes the blocks in order with as few writes as it takes. The number of
// blocks written whole: all of them, or the next one could not be (its
// bytes may be partly written); `blocks` is changed on the way.
size_t writeBlocks(int fd, iovec* blocks, size_t count);
