/*
 * Holds one registry key handle: the constructor opens it, Open replaces it, and the destructor
 * closes it. m_nIndex carries the enumeration position between EnumFirstValue and EnumNextValue.
 */
#include "platform/RegistryKey.h"

CRegistryKey::CRegistryKey(HKEY root, const char *subKey)
    : m_hKey(platform::openRegistryKey(root, subKey, false))
{
}

CRegistryKey::~CRegistryKey()
{
    platform::closeRegistryKey(m_hKey);
}

bool CRegistryKey::Open(HKEY root, const char *subKey, bool create)
{
    m_nIndex = 0;
    // The old key is closed first so that reopening does not leak it; closing null does nothing.
    platform::closeRegistryKey(m_hKey);
    m_hKey = platform::openRegistryKey(root, subKey, create);
    return m_hKey != nullptr;
}

bool CRegistryKey::EnumFirstValue(std::string &name)
{
    m_nIndex = 0;
    return platform::registryValueName(m_hKey, m_nIndex, name);
}

bool CRegistryKey::EnumNextValue(std::string &name)
{
    ++m_nIndex;
    return platform::registryValueName(m_hKey, m_nIndex, name);
}

std::string CRegistryKey::ReadString(const std::string &valueName)
{
    const std::string data = platform::registryValueData(m_hKey, valueName).value_or(std::string());
    // Without a zero byte, find gives npos and the whole data is kept.
    return data.substr(0, data.find('\0'));
}
