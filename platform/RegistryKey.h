#pragma once

// A registry key opened for reading (or with full access), its values
// enumerated by name and read as text. One object at a time, local to the
// function that uses it; the key closes with the object.

#include "platform/Registry.h"

#include <cstdint>
#include <string>

using platform::HKEY;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_LOCAL_MACHINE;

class CRegistryKey
{
public:
    // Opens the subkey for reading; m_hKey stays null when that fails.
    CRegistryKey(HKEY root, const char *subKey);
    virtual ~CRegistryKey();

    CRegistryKey(const CRegistryKey &) = delete;
    CRegistryKey &operator=(const CRegistryKey &) = delete;

    // Closes the key held, then opens the subkey for reading, or with the
    // create flag with full access; true when a key is open afterwards.
    bool Open(HKEY root, const char *subKey, bool create);
    // The name of the first value, and of the next one after that; false at
    // the end of the values or when no key is open.
    bool EnumFirstValue(std::string &name);
    bool EnumNextValue(std::string &name);
    // The value's data as text, up to its first zero byte; empty when the
    // value cannot be read.
    std::string ReadString(const std::string &valueName);
    bool IsOpen() const { return m_hKey != nullptr; }

    HKEY m_hKey = nullptr;      // null while no key is open
    std::uint32_t m_nIndex = 0; // index of the value the last enumeration step fetched
};
