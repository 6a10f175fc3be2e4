// Packs a file or a folder tree into a new zip archive: stored entries (no
// compression), no entries for folders, no zip64 extensions.
#pragma once

#include <string>
#include <vector>

#include <minizip/zip.h>

namespace zip {

// Packs `source` (a regular file or a folder; one trailing "/" is ignored)
// into a new archive at `archive`, replacing an existing one. A file becomes
// one entry named by the whole source path. A folder's files are stored under
// their paths relative to the folder's parent ("Doc/a.xml"), or, with
// `dropTopDir`, relative to the folder itself ("a.xml"). Returns 0 on success
// (also when the source is neither a file nor a folder, and nothing is
// written), -1 on failure.
int zip_compress(const char* source, const char* archive, bool dropTopDir);

// Writes the whole file `path` into the entry open in `archive`. Returns 0 on
// success, a negative value when the file cannot be read or written.
int WriteInZipFile(zipFile archive, const char* path);

// Appends to `list` every regular file below base/relative, as paths
// relative to `base`, walking subfolders depth first. Symbolic links and
// special files are skipped; nothing is appended when either part is empty.
void EnumDirFiles(const std::string& base, const std::string& relative,
                  std::vector<std::string>& list);

} // namespace zip
