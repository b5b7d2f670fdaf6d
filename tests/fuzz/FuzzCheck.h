#pragma once

// What the fuzz targets share: a check that stops the run with a readable
// message (the fuzzer then saves the input), and the small text matchers the
// targets use to say what a well-formed line is.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fuzzcheck
{

// Bytes as C escapes, so that a line with a CR or a NUL in it shows as such.
inline std::string escaped(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        }
    }
    return text;
}

[[noreturn]] inline void fail(const char *file, int line, const char *condition,
                              std::string_view detail)
{
    std::fprintf(stderr, "%s:%d: broken: %s\n    %s\n", file, line, condition,
                 escaped(detail).c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// Bytes from the front of the fuzz input, zero once it is used up.
class InputReader
{
public:
    InputReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    size_t remaining() const { return m_size - m_pos; }
    uint32_t u32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | byte();
        return value;
    }
    std::string_view rest()
    {
        const size_t pos = m_pos < m_size ? m_pos : m_size;
        m_pos = m_size;
        return {reinterpret_cast<const char *>(m_data) + pos, m_size - pos};
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool allDigits(std::string_view text)
{
    for (const char c : text) {
        if (!isDigit(c))
            return false;
    }
    return !text.empty();
}

// A line that a file with CR LF line ends can hold without changing its
// line count, and that no C string cuts short.
inline bool isSingleLine(std::string_view line)
{
    return line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// What printf("%.<decimals>f") prints for a finite number: an optional minus
// sign, digits, a point and exactly that many digits.
inline bool isFixedPoint(std::string_view text, size_t decimals)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    const size_t point = text.find('.');
    if (point == std::string_view::npos)
        return false;
    return allDigits(text.substr(0, point)) && text.size() - point - 1 == decimals &&
           allDigits(text.substr(point + 1));
}

// What printf("%<width>.<decimals>f") prints for a finite number: the
// number, right-aligned with blanks to at least width characters.
inline bool isPaddedFixedPoint(std::string_view field, size_t width, size_t decimals)
{
    const size_t start = field.find_first_not_of(' ');
    if (start == std::string_view::npos || field.size() < width)
        return false;
    if (start > 0 && field.size() != width)
        return false; // blanks only pad up to the width
    return isFixedPoint(field.substr(start), decimals);
}

// The number with its padding removed.
inline std::string_view withoutPadding(std::string_view field)
{
    const size_t start = field.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : field.substr(start);
}

// A number of exactly digits digits with leading zeros, as "%.<digits>d" or
// "%0<digits>u" print a number below 10^digits; its value, or -1.
inline long zeroPaddedNumber(std::string_view text, size_t digits)
{
    if (text.size() != digits || !allDigits(text))
        return -1;
    long value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace fuzzcheck

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzzcheck::fail(__FILE__, __LINE__, #condition, (detail));                           \
    } while (false)
