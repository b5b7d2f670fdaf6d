#pragma once

// Making the folder a file goes into, saying why when it cannot be made.

#include <QString>
#include <sys/types.h>

namespace platform
{

// Makes every missing folder of the path with `mode` (before the umask);
// folders that exist are left as they are. Empty when the path is a folder
// (a link to one counts), otherwise why not, with the system's reason:
// "cannot create /data/quorvel: Read-only file system".
QString makeFolders(const QString &path, mode_t mode);

} // namespace platform
