#pragma once

// The system's own text for an error code, as a Linux user needs it.

#include <cstdint>
#include <optional>
#include <string>

namespace platform
{

// The C library's text for the errno value `code` (strerror_r, in the
// language of the current locale). For EACCES and EBUSY, whose system texts
// alone leave a serial-port user stuck, one sentence saying what to do is
// added. Returns nullopt when the system has no text for the code.
std::optional<std::string> systemErrorText(uint32_t code);

} // namespace platform
