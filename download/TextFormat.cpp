#include "download/TextFormat.h"

#include <array>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace
{

// One "C" locale object for the whole process; it is never freed.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Makes the "C" locale the calling thread's locale for its lifetime.
class CLocaleScope
{
public:
    CLocaleScope() : m_previous(cLocale() ? uselocale(cLocale()) : locale_t(nullptr)) {}
    ~CLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    locale_t m_previous;
};

// The characters of bytes 0x80 to 0x9F in Windows-1252. The unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own value as control characters.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

char16_t cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControlRange[byte - 0x80];
    return byte;
}

// The byte for one code point, or '?' when the code page has none.
char unicodeToCp1252(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return char(codePoint);
    for (size_t i = 0; i < kHighControlRange.size(); ++i) {
        if (kHighControlRange[i] == codePoint)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

std::string cformat(const char *format, ...)
{
    CLocaleScope scope;
    std::array<char, 256> small;
    va_list args;
    va_start(args, format);
    va_list retry;
    va_copy(retry, args);
    const int length = std::vsnprintf(small.data(), small.size(), format, args);
    va_end(args);
    std::string result;
    if (length > 0 && size_t(length) < small.size()) {
        result.assign(small.data(), size_t(length));
    } else if (length > 0) {
        std::vector<char> large(size_t(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, retry);
        result.assign(large.data(), size_t(length));
    }
    va_end(retry);
    return result;
}

std::string cstrftime(const char *format, const std::tm &time)
{
    if (format == nullptr || *format == '\0')
        return {};
    CLocaleScope scope;
    // strftime returns 0 both for "did not fit" and for an empty result, so
    // grow the buffer a few times and settle for empty after that.
    for (size_t size = 256; size <= 65536; size *= 4) {
        std::vector<char> buffer(size);
        const size_t length = cLocale() ? strftime_l(buffer.data(), size, format, &time, cLocale())
                                        : std::strftime(buffer.data(), size, format, &time);
        if (length > 0)
            return std::string(buffer.data(), length);
    }
    return {};
}

QString fromCp1252(std::string_view bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (const char byte : bytes)
        text.append(QChar(cp1252ToUnicode(static_cast<unsigned char>(byte))));
    return text;
}

std::string toCp1252(const QString &text)
{
    std::string bytes;
    bytes.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the Basic Multilingual Plane: one '?'
            bytes.push_back('?');
        } else if (unit.isSurrogate()) {
            bytes.push_back('?');
        } else {
            bytes.push_back(unicodeToCp1252(unit.unicode()));
        }
    }
    return bytes;
}
