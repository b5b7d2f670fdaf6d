/*
 * Splits paths and folds case byte by byte, ASCII only. splitPath peels the drive, then the
 * directory, then the extension off a string_view, and whatever is left is the name.
 */
#include "platform/PathSplit.h"

namespace platform
{

namespace
{
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

PathParts splitPath(std::string_view path)
{
    PathParts parts;
    // For example, "C:\a\b.txt" gives drive "C:", dir "\a\", ext ".txt" and fname "b".
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const auto lastSeparator = path.find_last_of("/\\");
    if (lastSeparator != std::string_view::npos) {
        parts.dir = path.substr(0, lastSeparator + 1);
        path.remove_prefix(lastSeparator + 1);
    }
    // The search covers only the text after the last separator, so a dot in a folder name is not
    // taken. "x.tar.gz" gives ext ".gz", and ".profile" gives an empty fname.
    const auto lastDot = path.rfind('.');
    if (lastDot != std::string_view::npos) {
        parts.ext = path.substr(lastDot);
        path = path.substr(0, lastDot);
    }
    parts.fname = path;
    return parts;
}

void lowerCaseAscii(char *text)
{
    // The text must end with a zero byte.
    for (; *text; ++text)
        *text = lowerAscii(*text);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace platform
