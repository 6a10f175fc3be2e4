// Opening files in folders that other users can write.
//
// The programs write logs, page files, status files and captures into
// folders of the install root that every user may write (sticky, like /tmp).
// A file there may be a symbolic link or a FIFO planted by someone else.
// Everything here:
//  - never follows a link at the file itself, and refuses a link in the
//    folder part where the folder holding that link is writable by others;
//  - opens non-blocking and accepts regular files only;
//  - when the process runs as root, refuses a file owned by another user;
//  - refuses to write an existing file that has more than one name (a hard
//    link to a file elsewhere); the other names are left alone;
//  - truncates only after those checks.
// Failures return an invalid handle (or false) with errno set.
#pragma once

#include "UniqueHandles.h"

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace safeopen {

// The owning handles that the functions below return.
using vemo::UniqueFd;
using vemo::UniqueFile;

enum class Write {
    Truncate, // create when missing, empty it
    Append,   // create when missing, write at its end
    Keep,     // create when missing, keep its content
    Exclusive, // create it; fail when anything is at the name
};

// Opens an existing regular file for reading.
UniqueFd openRead(const std::string& path);

// Opens a regular file for writing (read and write with `readable`),
// creating it with `mode` (less the umask) when missing.
UniqueFd openWrite(const std::string& path, Write how, mode_t mode = 0644, bool readable = false);

// A stdio stream over openRead/openWrite. `how` as above; read-only when
// `how` is null.
UniqueFile openStream(const std::string& path, const Write* how, mode_t mode = 0644);

// Writes all of `size` bytes, retrying short writes and interruptions.
bool writeAll(int fd, const void* data, size_t size);

// Reads an open file from its current offset to its end into `out`; false on
// a read error or past `limit` bytes (errno EFBIG).
bool readRest(int fd, std::string& out, size_t limit = 64u << 20);

// Reads a whole regular file into `out`; false when it cannot be opened or read.
bool readAll(const std::string& path, std::string& out, size_t limit = 64u << 20);

// A temporary file made exclusively beside a destination, renamed over it
// by commit(); removed when dropped uncommitted.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. It gets the mode of the file it replaces
    // when that is a regular file, else `mode` (less the umask).
    bool open(const std::string& path, mode_t mode = 0644);
    int fd() const { return file_.get(); }
    // Syncs, closes and renames the temporary file over the destination.
    bool commit();
    // Removes the temporary file.
    void discard();

private:
    UniqueFd dir_;
    UniqueFd file_;
    std::string leaf_;
    std::string tempLeaf_;
};

// Replaces `path` by `size` bytes of `data` through an AtomicFile.
bool replaceFileBytes(const std::string& path, const void* data, size_t size, mode_t mode = 0644);
inline bool replaceFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    return replaceFileBytes(path, text.data(), text.size(), mode);
}

} // namespace safeopen
