#include "app/IniFile.h"

#include "platform/PathSplit.h"
#include "platform/ProfileReader.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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
    // Held open, so that the path is never needed whole to reach the file.
    if (name.drive.empty() && name.dir.empty() && !m_szDir.empty())
        m_folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

CIniFile::~CIniFile()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

void CIniFile::Tell(const std::string &problem) const
{
    if (problem.empty() || m_told)
        return;
    m_told = true;
    std::fprintf(stderr, "Quorvel: the settings file %s%s%s is not read (%s); the defaults apply\n",
                 m_szDrive.c_str(), m_szDir.c_str(), (m_szFname + m_szExt).c_str(),
                 problem.c_str());
}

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
    if (m_folder < 0)
        return platform::GetPrivateProfileIntA(section, key, defaultValue,
                                               partsPath(*this).c_str());
    const std::optional<std::string> value = GetText(section, key);
    return !value || value->empty() ? defaultValue : platform::profileInteger(*value);
}

std::optional<std::string> CIniFile::GetText(const char *section, const char *key) const
{
    if (m_folder < 0)
        return platform::GetPrivateProfileText(section, key, partsPath(*this).c_str());
    std::string problem;
    std::optional<std::string> value =
        platform::profileTextAt(m_folder, m_szFname + m_szExt, section, key, &problem);
    Tell(problem);
    return value;
}

std::optional<std::string> CIniFile::FileRead() const
{
    if (m_folder < 0)
        return platform::profileFileOf(partsPath(*this).c_str());
    std::string problem;
    const std::optional<std::string> name =
        platform::profileFileAt(m_folder, m_szFname + m_szExt, &problem);
    Tell(problem);
    return name ? std::optional<std::string>(m_szDrive + m_szDir + *name) : std::nullopt;
}

int CIniFile::OpenFileRead() const
{
    if (m_folder < 0) {
        const std::optional<std::string> path = platform::profileFileOf(partsPath(*this).c_str());
        return path ? platform::openProfileFileAt(AT_FDCWD, *path) : -1;
    }
    std::string problem;
    const int fd = platform::openProfileFileAt(m_folder, m_szFname + m_szExt, &problem);
    Tell(problem);
    return fd;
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

int CIniFile::LookupOpenFileRead()
{
    return g_pIniFile ? g_pIniFile->OpenFileRead() : -1;
}
