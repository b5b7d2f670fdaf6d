#pragma once

// Where Quorvel keeps its own data, and making the folder a file goes into,
// saying why when it cannot be made.

#include <QString>
#include <sys/types.h>

namespace platform
{

// Makes every missing folder of the path with `mode` (before the umask);
// folders that exist are left as they are. Empty when the path is a folder
// (a link to one counts), otherwise why not, with the system's reason:
// "cannot create /data/quorvel: Read-only file system".
QString makeFolders(const QString &path, mode_t mode);

// The folder of Quorvel's own data, which holds the download archive
// ("downloads") and the notebook beside it: $XDG_DATA_HOME/quorvel, or
// ~/.local/share/quorvel when XDG_DATA_HOME is unset, empty or not an
// absolute path. Empty when HOME is not an absolute path either: there is
// no place for the data then (not "/", not the working folder).
QString dataFolder();

} // namespace platform
