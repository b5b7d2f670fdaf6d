// Fuzz target: the settings reader. The input is the whole of Quorvel.ini;
// the target looks up the keys the program reads and keys named in the file
// itself, through the settings object as the program makes it.
//
// What must hold for any file: a lookup ends and gives either its default or
// the key's value (the value does not depend on the default), names match
// without regard to case, a file without any '=' gives every default, and a
// section appended after the file's own text is found with its value
// whatever came before it (no line of the file can swallow the lines after it).

#include "FuzzCheck.h"

#include "app/IniFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// A directory of this process's own for the settings file, removed at exit.
// Kept in a never-freed string: the exit handler runs after static objects
// made later than its registration are gone.
const std::string &settingsDirectory()
{
    static const std::string *const directory = [] {
        const char *tmp = std::getenv("TMPDIR");
        auto *path = new std::string(std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") +
                                     "/quorvel-fuzz-ini-" + std::to_string(::getpid()));
        ::mkdir(path->c_str(), 0700);
        std::atexit([] {
            ::unlink((settingsDirectory() + "/Quorvel.ini").c_str());
            ::rmdir(settingsDirectory().c_str());
        });
        return path;
    }();
    return *directory;
}

// Replaces the file's contents. The file stays open and is never cut to
// nothing first: ext4 flushes a file to disk on close after it was truncated
// to zero, which would slow the fuzzer to a crawl.
void writeFile(const std::string &path, std::string_view bytes)
{
    static const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0, "cannot open " + path);
    FUZZ_CHECK(::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()) &&
                   ::ftruncate(fd, off_t(bytes.size())) == 0,
               "cannot write " + path);
}

std::string swappedCase(std::string_view text)
{
    std::string swapped(text);
    for (char &c : swapped) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return swapped;
}

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == text.npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Up to two section names and two key names that the file itself uses
// (roughly: "[name]" and "name=" lines), so that lookups find something.
void namesInFile(std::string_view text, std::vector<std::string> &sections,
                 std::vector<std::string> &keys)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == text.npos)
            end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.size() > 200)
            continue;
        if (line.size() >= 2 && line.front() == '[') {
            const size_t close = line.find(']');
            if (close != line.npos && sections.size() < 2)
                sections.emplace_back(trimmed(line.substr(1, close - 1)));
        } else if (const size_t equals = line.find('='); equals != line.npos) {
            if (keys.size() < 2)
                keys.emplace_back(trimmed(line.substr(0, equals)));
        }
    }
}

uint32_t fnv1a(std::string_view bytes)
{
    uint32_t hash = 2166136261u;
    for (const char c : bytes)
        hash = (hash ^ uint8_t(c)) * 16777619u;
    return hash;
}

// A value as someone may write it, and what it must read as.
std::string valueText(int32_t value, uint32_t form)
{
    char text[64];
    const auto magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    switch (form % 7) {
    case 0:
        std::snprintf(text, sizeof text, "%d", value);
        break;
    case 1:
        std::snprintf(text, sizeof text, " \t%d  ", value);
        break;
    case 2:
        std::snprintf(text, sizeof text, "\"%d\"", value);
        break;
    case 3:
        std::snprintf(text, sizeof text, "'%d'", value);
        break;
    case 4:
        std::snprintf(text, sizeof text, "0x%X", unsigned(value)); // wraps to the value
        break;
    case 5:
        std::snprintf(text, sizeof text, "%s0x%x", value < 0 ? "-" : "+", magnitude);
        break;
    default:
        std::snprintf(text, sizeof text, "%d ms ; a comment", value);
        break;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::string path = settingsDirectory() + "/Quorvel.ini";
    // The program names its file in mixed case and composes the path in
    // lower case: the lookups find the file through the case-blind match.
    static const CIniFile settings(path.c_str());
    writeFile(path, bytes);

    struct Lookup {
        std::string section, key;
    };
    std::vector<Lookup> lookups = {{"Browser", "BrowserType"},
                                   {"Browser", "DisplayMode"},
                                   {"General", "EE_READ_TIMER"},
                                   {"Charts", "Gallery"},
                                   {"Charts", "Format"}};
    std::vector<std::string> sections, keys;
    namesInFile(bytes, sections, keys);
    for (const std::string &section : sections) {
        for (const std::string &key : keys)
            lookups.push_back({section, key});
    }

    const bool anyKey = bytes.find('=') != bytes.npos;
    for (const Lookup &lookup : lookups) {
        const char *section = lookup.section.c_str(), *key = lookup.key.c_str();
        const int a = settings.GetInt(section, key, 625);
        const int b = settings.GetInt(section, key, -4169);
        FUZZ_CHECK((a == 625 && b == -4169) || a == b,
                   lookup.section + "/" + lookup.key + ": the value depends on the default");
        if (!anyKey)
            FUZZ_CHECK(a == 625, "a value from a file without any key");
        const int c = settings.GetInt(swappedCase(lookup.section).c_str(),
                                      swappedCase(lookup.key).c_str(), 625);
        FUZZ_CHECK(c == a, lookup.section + "/" + lookup.key + ": names are case-blind");
    }

    // A section after the file's own text.
    if (lowerCase(bytes).find("fuzzprobe") == std::string::npos) {
        const uint32_t hash = fnv1a(bytes);
        const auto value = int32_t(hash * 2654435761u);
        const std::string probe =
            "\n[FuzzProbe]\r\nProbe = " + valueText(value, hash >> 8) + "\r\n";
        writeFile(path, std::string(bytes) + probe);
        const int read = settings.GetInt("FuzzProbe", "Probe", value == 1 ? 2 : 1);
        FUZZ_CHECK(read == value, "appended value read as " + std::to_string(read) + ", not " +
                                      std::to_string(value) + probe);
    }
    return 0;
}
