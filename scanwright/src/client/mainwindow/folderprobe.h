// Whether files can be created in a folder: a probe file is created there
// and removed again. An existing file is never opened or removed.
#pragma once

#include <QString>

namespace folderprobe {

bool canWrite(const QString& folder);

} // namespace folderprobe
