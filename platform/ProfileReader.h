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

// The value of the key as it is written, without the blanks around it and
// matching quotes; nothing when the file, the section or the key does not
// exist. Found as GetPrivateProfileIntA finds it.
std::optional<std::string> GetPrivateProfileText(const char *section, const char *key,
                                                 const char *path);

// The regular file that a lookup of the path reads, as it is named on disk;
// nothing when there is none.
std::optional<std::string> profileFileOf(const char *path);

// The existing entry that the path names when its last part, the name, is
// matched without regard to case (the exact name preferred; among several
// others the first in byte order); the directory is taken as it stands.
// Nothing when the name matches nothing there or the path has no directory.
std::optional<std::string> findFileIgnoringCase(const std::string &path);

} // namespace platform
