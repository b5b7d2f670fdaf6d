#include "platform/SystemErrorText.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform
{

namespace
{

// strerror_r comes in two forms; glibc with _GNU_SOURCE (which g++ defines)
// has the one that returns the text, others fill the buffer and return an int.
[[maybe_unused]] const char *errorText(char *result, const char *)
{
    return result;
}

[[maybe_unused]] const char *errorText(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

const char *adviceFor(uint32_t code)
{
    switch (code) {
    case EACCES:
        return "The serial device belongs to a group you are not in (usually dialout): ask to be "
               "added to it, then log out and in again.";
    case EBUSY:
        return "Another program is using this serial port: close it, then try again.";
    default:
        return nullptr;
    }
}

} // namespace

std::optional<std::string> systemErrorText(uint32_t code)
{
    if (code > uint32_t(INT_MAX))
        return std::nullopt;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // A code without a symbolic name is one the C library has no text for;
    // this test holds in every language, unlike the text below.
    if (code != 0 && !strerrorname_np(int(code)))
        return std::nullopt;
#endif
    char buffer[1024] = {};
    const char *text = errorText(strerror_r(int(code), buffer, sizeof buffer), buffer);
    // glibc answers a code it does not know with "Unknown error N": that is
    // no text, not a description.
    if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0)
        return std::nullopt;
    std::string result(text);
    if (const char *advice = adviceFor(code)) {
        result += ". ";
        result += advice;
    }
    return result;
}

} // namespace platform
