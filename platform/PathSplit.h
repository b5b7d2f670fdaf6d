#pragma once

// The path helpers of the Windows run-time library that the settings file
// relies on, rebuilt for bytes: no locale, no code page.

#include <string>
#include <string_view>

namespace platform
{

struct PathParts {
    std::string drive; // "C:" when the second character is a colon, else empty
    std::string dir;   // up to and including the last '/' or '\', else empty
    std::string fname; // what follows, up to its last dot
    std::string ext;   // from that last dot (included) to the end, else empty
};

// Splits a path as _splitpath does; both '/' and '\' separate directories.
PathParts splitPath(std::string_view path);

// Lower-cases the letters A to Z and leaves every other byte as it is, as
// _strlwr does in the "C" locale (accented letters keep their case).
void lowerCaseAscii(char *text);

// Compares two names as the Windows file system and registry do for the
// letters A to Z: without regard to case; all other bytes must be equal.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace platform
