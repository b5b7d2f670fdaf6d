/*
 * The exception carries an errno value; its what() text is built once, at construction, from the
 * system's text, with "Serial port error N" when the system has none. Both GetErrorMessage forms
 * look the text up again on each call.
 */
#include "serial/SerialException.h"

#include "platform/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{

// The longest text the string form hands out, as a buffer of 4096 characters
// with its terminating NUL would hold.
constexpr unsigned MessageBufferSize = 4096;

} // namespace

CSerialException::CSerialException(uint32_t error) : m_dwError(error)
{
    m_strWhat = GetErrorMessage();
    if (m_strWhat.empty())
        m_strWhat = "Serial port error " + std::to_string(error);
}

bool CSerialException::GetErrorMessage(char *buffer, unsigned size, unsigned *helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    const std::optional<std::string> text = platform::systemErrorText(m_dwError);
    if (buffer && size > 0) {
        // The text is truncated to size - 1 characters: with size 4, "Busy" is copied as "Bus"
        // plus the NUL.
        const size_t length = text ? std::min<size_t>(text->size(), size - 1) : 0;
        if (length > 0)
            std::memcpy(buffer, text->data(), length);
        // The terminator is written whenever a buffer is given, so an unknown code leaves an empty
        // string; a null buffer or a size of 0 only sets the return value.
        buffer[length] = '\0';
    }
    return text.has_value();
}

std::string CSerialException::GetErrorMessage() const
{
    char buffer[MessageBufferSize];
    GetErrorMessage(buffer, sizeof buffer);
    return buffer;
}

const char *CSerialException::what() const noexcept
{
    return m_strWhat.c_str();
}

void ThrowSerialException(uint32_t error)
{
    // An error of 0 means "use the errno of the call that just failed".
    if (error == 0)
        error = uint32_t(errno);
    throw CSerialException(error);
}
