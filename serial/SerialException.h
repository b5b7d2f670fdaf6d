#pragma once

// The error that every failing serial port operation throws: the system's
// error code (an errno value) and the system's text for it.

#include <cstdint>
#include <exception>
#include <string>

class CSerialException : public std::exception
{
public:
    explicit CSerialException(uint32_t error);

    // The errno value of the failed call.
    uint32_t m_dwError;

    // Copies the system's text for m_dwError into the buffer: at most
    // size - 1 characters and a terminating NUL. Sets *helpContext to 0 when
    // it is given. Returns false, with an empty text in the buffer, when the
    // system has no text for the code.
    bool GetErrorMessage(char *buffer, unsigned size, unsigned *helpContext = nullptr) const;

    // The same text, at most 4095 characters; empty when the system has none.
    std::string GetErrorMessage() const;

    // The text, or "Serial port error N" when the system has none.
    const char *what() const noexcept override;

private:
    std::string m_strWhat;
};

// Throws a CSerialException with the error code. An error of 0 stands for
// "the error of the call that just failed": errno is read at once, before
// anything else can change it.
[[noreturn]] void ThrowSerialException(uint32_t error = 0);
