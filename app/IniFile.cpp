#include "app/IniFile.h"

#include "platform/PathSplit.h"
#include "platform/ProfileReader.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

CIniFile *g_pIniFile = nullptr;

namespace
{

// The working directory, however long; nothing when it cannot be determined
// (removed, or a folder on the way that cannot be read).
std::optional<std::string> workingDirectory()
{
    const std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    if (!path)
        return std::nullopt;
    return std::string(path.get());
}

} // namespace

CIniFile::CIniFile(const char *fileName)
{
    const platform::PathParts name = platform::splitPath(fileName ? fileName : "");
    platform::PathParts working;
    if (const auto directory = workingDirectory())
        working = platform::splitPath(*directory + '/');

    m_szDrive = name.drive.empty() ? working.drive : name.drive;
    m_szDir = name.dir.empty() ? working.dir : name.dir;
    m_szFname = name.fname;
    m_szExt = name.ext;
    m_szPath = m_szDrive + m_szDir + m_szFname + m_szExt;
    platform::lowerCaseAscii(m_szPath.data());
}

CIniFile::~CIniFile() = default;

namespace
{

// m_szPath is the lower-cased form; on a file system that tells case apart
// the file is read from the working directory as it really is named,
// composed from the parts, and only the file's own name is matched without
// regard to case.
std::string partsPath(const CIniFile &ini)
{
    return ini.m_szDrive + ini.m_szDir + ini.m_szFname + ini.m_szExt;
}

} // namespace

int CIniFile::GetInt(const char *section, const char *key, int defaultValue) const
{
    return platform::GetPrivateProfileIntA(section, key, defaultValue, partsPath(*this).c_str());
}

std::optional<std::string> CIniFile::GetText(const char *section, const char *key) const
{
    return platform::GetPrivateProfileText(section, key, partsPath(*this).c_str());
}

std::optional<std::string> CIniFile::FileRead() const
{
    return platform::profileFileOf(partsPath(*this).c_str());
}

int CIniFile::Lookup(const char *section, const char *key, int defaultValue)
{
    return g_pIniFile ? g_pIniFile->GetInt(section, key, defaultValue) : defaultValue;
}

std::optional<std::string> CIniFile::LookupText(const char *section, const char *key)
{
    return g_pIniFile ? g_pIniFile->GetText(section, key) : std::nullopt;
}

std::optional<std::string> CIniFile::LookupFileRead()
{
    return g_pIniFile ? g_pIniFile->FileRead() : std::nullopt;
}
