#include "platform/ProfileReader.h"

#include "platform/PathSplit.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

// Lines are read in chunks; a line longer than this (a binary file, a
// mistake) is no section and no key and is skipped whole, so that an odd file
// can never make a lookup hold more than this much of it.
constexpr std::size_t kMaxLineLength = 64 * 1024;

bool isBlank(char c)
{
    // 0x1A is the end-of-file mark that old editors leave in text files.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view withoutQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int integerFromText(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Unsigned arithmetic wraps at 32 bits, as the platform's conversion does.
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0 || unsigned(digit) >= base)
            break;
        value = value * base + unsigned(digit);
    }
    if (negative)
        value = 0u - value;
    return static_cast<int>(value); // modular since C++20
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Hands out the lines of a file one by one, reading it in chunks.
class LineReader
{
public:
    explicit LineReader(std::FILE *file) : m_file(file) {}

    // The next line without its line end; false at the end of the file.
    // Lines too long to be settings come back as empty lines.
    bool next(std::string &line)
    {
        line.clear();
        bool tooLong = false;
        bool any = false;
        for (;;) {
            if (m_pos == m_end && !refill())
                return any;
            any = true;
            const char c = m_buffer[m_pos++];
            if (c == '\n' || c == '\r')
                break;
            if (line.size() < kMaxLineLength)
                line.push_back(c);
            else
                tooLong = true;
        }
        if (tooLong)
            line.clear();
        return true;
    }

private:
    bool refill()
    {
        m_pos = 0;
        m_end = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        return m_end > 0;
    }

    std::FILE *m_file;
    char m_buffer[16 * 1024];
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

std::optional<std::string> defaultDirectoryPath(const std::string &name)
{
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return std::string(configHome) + '/' + name;
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/" + name;
    return std::nullopt;
}

// What a path that is not a regular file is.
const char *kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a file";
    return "it is a device or socket, not a file";
}

// Opens a regular file for reading, relative to the folder descriptor
// (AT_FDCWD: as the path says). Anything else (a named pipe, a device, a
// directory) counts as absent: it is opened without waiting for a writer and
// looked at before a single byte is read, so that it can neither hang the
// program nor feed it endless bytes. Why a file that is there is not
// opened goes to problem; a file that is not there says nothing.
int openRegularFileAt(int folder, const std::string &path, std::string *problem)
{
    const int fd = ::openat(folder, path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (problem && errno != ENOENT)
            *problem = std::strerror(errno);
        return -1;
    }
    struct stat info;
    const char *why = nullptr;
    if (::fstat(fd, &info) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = kindOf(info.st_mode);
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        why = std::strerror(errno);
    if (why) {
        if (problem)
            *problem = why;
        ::close(fd);
        return -1;
    }
    return fd;
}

FileHandle handleOf(int fd)
{
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return FileHandle(file);
}

FileHandle openRegularFile(const std::string &path)
{
    return handleOf(openRegularFileAt(AT_FDCWD, path, nullptr));
}

// The entry of the name in the open folder, matched as findFileIgnoringCase
// matches it.
std::optional<std::string> entryIgnoringCaseAt(int folder, const std::string &name)
{
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = own < 0 ? nullptr : ::fdopendir(own);
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (equalsIgnoringAsciiCase(candidate, name) && (!found || candidate < *found))
            found = std::string(candidate);
    }
    ::closedir(dir);
    return found;
}

// The value of the key in the open settings file.
std::optional<std::string> textIn(std::FILE *file, const char *section, const char *key);

} // namespace

std::optional<std::string> findFileIgnoringCase(const std::string &path)
{
    const auto separator = path.rfind('/');
    if (separator == std::string::npos || separator + 1 == path.size())
        return std::nullopt;
    const std::string directory = path.substr(0, separator + 1);
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::nullopt;
    const auto entry = entryIgnoringCaseAt(folder, path.substr(separator + 1));
    ::close(folder);
    if (!entry)
        return std::nullopt;
    return directory + *entry;
}

std::optional<std::string> profileFileOf(const char *path)
{
    if (!path || !path[0])
        return std::nullopt;
    std::optional<std::string> location = path;
    if (std::string_view(path).find('/') == std::string_view::npos)
        location = defaultDirectoryPath(path);
    if (location)
        location = findFileIgnoringCase(*location);
    if (!location || !openRegularFile(*location))
        return std::nullopt;
    return location;
}

int openProfileFileAt(int folder, const std::string &name, std::string *problem)
{
    if (problem)
        problem->clear();
    const std::optional<std::string> entry = entryIgnoringCaseAt(folder, name);
    return entry ? openRegularFileAt(folder, *entry, problem) : -1;
}

std::optional<std::string> profileFileAt(int folder, const std::string &name, std::string *problem)
{
    if (problem)
        problem->clear();
    const std::optional<std::string> entry = entryIgnoringCaseAt(folder, name);
    if (!entry)
        return std::nullopt;
    const int fd = openRegularFileAt(folder, *entry, problem);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return entry;
}

std::optional<std::string> profileTextAt(int folder, const std::string &name, const char *section,
                                         const char *key, std::string *problem)
{
    if (!section || !key)
        return std::nullopt;
    const FileHandle file = handleOf(openProfileFileAt(folder, name, problem));
    return file ? textIn(file.get(), section, key) : std::nullopt;
}

std::optional<std::string> GetPrivateProfileText(const char *section, const char *key,
                                                 const char *path)
{
    if (!section || !key)
        return std::nullopt;
    const std::optional<std::string> location = profileFileOf(path);
    if (!location)
        return std::nullopt;
    const FileHandle file = openRegularFile(*location);
    return file ? textIn(file.get(), section, key) : std::nullopt;
}

namespace
{

std::optional<std::string> textIn(std::FILE *file, const char *section, const char *key)
{
    LineReader reader(file);
    std::string buffer;
    bool inSection = false;
    bool firstLine = true;
    while (reader.next(buffer)) {
        std::string_view line(buffer);
        if (firstLine && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3); // the UTF-8 mark some editors put first
        firstLine = false;
        line = trimmed(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const auto close = line.rfind(']');
            if (close == std::string_view::npos)
                continue;
            // Only the first section of the name counts.
            if (inSection)
                return std::nullopt;
            inSection = equalsIgnoringAsciiCase(trimmed(line.substr(1, close - 1)), section);
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string_view::npos ||
            !equalsIgnoringAsciiCase(trimmed(line.substr(0, equals)), key))
            continue;
        return std::string(withoutQuotes(trimmed(line.substr(equals + 1))));
    }
    return std::nullopt;
}

} // namespace

int profileInteger(const std::string &value)
{
    return integerFromText(value);
}

int GetPrivateProfileIntA(const char *section, const char *key, int defaultValue, const char *path)
{
    const std::optional<std::string> value = GetPrivateProfileText(section, key, path);
    return !value || value->empty() ? defaultValue : integerFromText(*value);
}

} // namespace platform
