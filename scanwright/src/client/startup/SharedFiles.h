// The files under the install root that every user's scanner backend writes,
// and the removal of the temporary page files.
#pragma once

#include <string>
#include <vector>

namespace sharedfiles {

// The five files that the program creates when missing and opens to every
// user at each start, in that order.
const std::vector<std::string>& sharedFilePaths();

// Creates `path` empty when it is missing and gives it mode 0777. Never
// follows a link and touches only regular files. The file behind
// `heldDescriptor` (the instance lock, -1 for none) is changed through that
// descriptor, since opening and closing the file again would drop the lock.
bool makeWorldWritable(const std::string& path, int heldDescriptor);

// Removes every file below `dir` (and in it); the folders stay. Hidden
// entries are left alone; a link is removed itself and never followed.
bool removeFilesBelow(const std::string& dir);

} // namespace sharedfiles
