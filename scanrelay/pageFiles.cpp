/*
 * Builds and recognizes scan file names: a base "<scanDir>/vemoscandata_<pid>_<counter>" and its
 * pages "<base>_<page>.tmp". Deletion touches only paths that match these patterns exactly and are
 * regular files. The matchers move one position through the string with skipText and skipDigits,
 * each either consuming its part or failing, and succeed only when the whole string is used.
 * writeBlocks writes a block list to a descriptor and resumes after short writes.
 */
#include "pageFiles.h"

#include "vemoLog.h"

#include "UniqueHandles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kBasePrefix = "/vemoscandata_";

// Consumes one or more decimal digits at `pos`.
bool skipDigits(const std::string& s, size_t& pos)
{
    // Needs at least one digit: in "_12", pos 1 moves to 3 and returns true, while pos 0 returns
    // false.
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
        ++pos;
    return pos > start;
}

bool skipText(const std::string& s, size_t& pos, const std::string& text)
{
    if (s.compare(pos, text.size(), text) != 0)
        return false;
    pos += text.size();
    return true;
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a symlink named like a page file is never counted as regular
    // and never unlinked.
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string scanBaseName(const char* scanDir, int pid, int counter)
{
    return std::string(scanDir) + kBasePrefix + std::to_string(pid) + "_" + std::to_string(counter);
}

std::string pageFileName(const std::string& baseName, int pageIndex)
{
    return baseName + "_" + std::to_string(pageIndex) + ".tmp";
}

bool isScanBaseName(const char* scanDir, const std::string& name)
{
    size_t pos = 0;
    return skipText(name, pos, scanDir) && skipText(name, pos, kBasePrefix) &&
           skipDigits(name, pos) && skipText(name, pos, "_") && skipDigits(name, pos) &&
           pos == name.size();
}

bool isPageFileOf(const std::string& baseName, const std::string& path)
{
    size_t pos = 0;
    return skipText(path, pos, baseName) && skipText(path, pos, "_") && skipDigits(path, pos) &&
           skipText(path, pos, ".tmp") && pos == path.size();
}

bool isDaemonPageFile(const char* scanDir, const std::string& path)
{
    size_t pos = 0;
    return skipText(path, pos, scanDir) && skipText(path, pos, kBasePrefix) &&
           skipDigits(path, pos) && skipText(path, pos, "_") && skipDigits(path, pos) &&
           skipText(path, pos, "_") && skipDigits(path, pos) && skipText(path, pos, ".tmp") &&
           pos == path.size();
}

int deleteFileList(const char* basePath, const char* subStr)
{
    if (!subStr || !*subStr) {
        VemoLogInfo("subStr isEmpty\n");
        return 0;
    }
    const vemo::UniqueDir dir(opendir(basePath));
    if (!dir)
        return -1;
    const std::string baseName = subStr;
    // When subStr is not a base name under basePath, the loop is skipped and 0 is returned, the
    // same as after a deletion.
    const bool valid = isScanBaseName(basePath, baseName);
    while (valid) {
        dirent* entry = readdir(dir.get());
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string path = std::string(basePath) + "/" + entry->d_name;
        // For base ".../vemoscandata_42_3", ".../vemoscandata_42_3_0.tmp" matches, but
        // "..._42_31_0.tmp" does not, because '1' follows the base where '_' is required.
        if (isPageFileOf(baseName, path) && isRegularFile(path)) {
            VemoLogInfo("delete file:%s\n", path.c_str());
            unlink(path.c_str());
        }
    }
    return 0;
}

bool deletePageFile(const char* scanDir, const std::string& path)
{
    if (!isDaemonPageFile(scanDir, path) || !isRegularFile(path))
        return false;
    return unlink(path.c_str()) == 0;
}

// Returns how many blocks were written whole; a partly written block is advanced in place, so the
// caller's array is changed.
size_t writeBlocks(int fd, iovec* blocks, size_t count)
{
    size_t done = 0;
    while (done < count) {
        if (blocks[done].iov_len == 0) {
            ++done;
            continue;
        }
        // writev takes at most IOV_MAX entries, so a longer list goes out over several calls.
        const int pieces = static_cast<int>(std::min<size_t>(count - done, IOV_MAX));
        const ssize_t n = writev(fd, blocks + done, pieces);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero write or any error other than EINTR stops the loop, so the result is below count.
        if (n <= 0)
            break;
        size_t left = static_cast<size_t>(n);
        while (done < count && left >= blocks[done].iov_len) {
            left -= blocks[done].iov_len;
            ++done;
        }
        // With block lengths 4 and 6 and n = 7, the first block is done, and the second now starts
        // 3 bytes in with length 3.
        if (left > 0) {
            blocks[done].iov_base = static_cast<char*>(blocks[done].iov_base) + left;
            blocks[done].iov_len -= left;
        }
    }
    return done;
}
