#pragma once

// The path helpers that finding the settings file relies on, on bytes: no
// locale, no code page.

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

// Splits a path into drive, directory, name and extension; both '/' and '\'
// separate directories.
PathParts splitPath(std::string_view path);

// Lower-cases the letters A to Z and leaves every other byte as it is,
// whatever the locale (accented letters keep their case).
void lowerCaseAscii(char *text);

// Compares two names without regard to case for the letters A to Z, as
// settings and register names are matched; all other bytes must be equal.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace platform
