// File-system helpers of the scan engine. Paths are byte strings with "/" as
// the only separator; path arguments must not be null.
#pragma once

#include <string>
#include <vector>

namespace helper {

// `dir` + one "/" (unless `dir` is empty or already ends with "/") + `file`
// without its leading blanks and at most one leading "/". A null `file` adds
// nothing.
std::string combine_path_file(const char* dir, const char* file);

// The folder part of `path` by the POSIX dirname rules.
std::string get_file_directory(const char* path);

// Creates the folder `path` with every missing parent (mode 0777 before the
// umask). True when every folder exists afterwards.
bool create_directory(const char* path);

// create_directory(get_file_directory(file)).
bool create_file_directory(const char* file);

// Appends the paths (`dir` + "/" + name) of the entries of `dir` to `out`,
// depth first when `recursive`. Symbolic links are listed but never followed.
// False when `dir` cannot be opened.
bool enum_directory(const char* dir, std::vector<std::string>& out, bool recursive);

// Copies `src` to `dest` (or into `dest` under the source's name when `dest`
// is a folder), creating the target's folders. False when the source cannot be
// read or the target cannot be written completely.
bool copy_file(const char* src, const char* dest, bool removeFirst);

// Replaces `file` with the `size` bytes of `buff`. False when the file cannot
// be created or written completely.
bool write_buffer_to_file(const char* file, const unsigned char* buff, unsigned int size);

// Removes `file` when it exists.
bool delete_file(const char* file);

// Removes the folder `dir` with everything in it. A symbolic link is removed
// itself; what it points to is never touched.
bool delete_directory(const char* dir);

} // namespace helper
