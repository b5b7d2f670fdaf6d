#pragma once

// Integer lookups in INI files, for the settings file "Quorvel.ini":
// - a line "[name]" opens a section; "key=value" gives a key within it;
//   lines starting with ';' are comments; LF, CR LF and CR line ends;
// - section and key names match without regard to case (A to Z); blanks
//   around names and values do not count; a value in matching quotes loses
//   them;
// - only the first section of a name is searched, and the first key of a name
//   in it wins;
// - the file is read anew at every lookup; nothing is cached.

#include <optional>
#include <string>

namespace platform
{

// The value of the key: leading blanks, an optional sign, then decimal digits
// or "0x" and hexadecimal digits, up to the first other character (" 12" and
// "12abc" give 12, "abc" 0, "-5" -5). Numbers beyond 32 bits wrap around
// (taken modulo 2^32). The default when the file, the section or the key
// does not exist, or the value is empty.
//
// Linux file names tell case apart: the directory is taken exactly as given,
// and only the file's own name is matched without regard to case, an exact
// match first. Only a regular file is read; a named pipe, a device or a
// directory of the name counts as no file. A path without any directory is
// looked up in the user's configuration directory ($XDG_CONFIG_HOME, else
// ~/.config), the place where a user's settings files belong on this desktop.
int GetPrivateProfileIntA(const char *section, const char *key, int defaultValue, const char *path);
// A value's number, read as GetPrivateProfileIntA reads it.
int profileInteger(const std::string &value);

// The value of the key as it is written, without the blanks around it and
// matching quotes; nothing when the file, the section or the key does not
// exist. Found as GetPrivateProfileIntA finds it.
std::optional<std::string> GetPrivateProfileText(const char *section, const char *key,
                                                 const char *path);

// The regular file that a lookup of the path reads, as it is named on disk;
// nothing when there is none.
std::optional<std::string> profileFileOf(const char *path);

// The same lookups of a file named `name` in a folder held open: `folder` is
// a descriptor of it (open(".", O_PATH | O_DIRECTORY) gives one for the
// working directory). The file is found and opened relative to it, so that
// a folder whose path is longer than the system takes whole (PATH_MAX, 4096
// bytes) is read like any other. Never a silent default: `problem`, when
// given, is set to why a file of the name that is there is not read (it
// cannot be opened, or it is a named pipe, a device or a folder), and left
// empty when it was read or there is none.
std::optional<std::string> profileTextAt(int folder, const std::string &name, const char *section,
                                         const char *key, std::string *problem = nullptr);
// The name, as it is on disk, of the regular file a lookup in the folder
// reads; nothing when there is none (problem as above).
std::optional<std::string> profileFileAt(int folder, const std::string &name,
                                         std::string *problem = nullptr);
// That file opened for reading (a regular file, opened without waiting,
// close-on-exec); -1 when there is none (problem as above). The caller
// closes it.
int openProfileFileAt(int folder, const std::string &name, std::string *problem = nullptr);

// The existing entry that the path names when its last part, the name, is
// matched without regard to case (the exact name preferred; among several
// others the first in byte order); the directory is taken as it stands.
// Nothing when the name matches nothing there or the path has no directory.
std::optional<std::string> findFileIgnoringCase(const std::string &path);

} // namespace platform
