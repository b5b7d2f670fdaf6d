#include "app/IniFile.h"

#include "platform/PathSplit.h"
#include "platform/ProfileReader.h"

#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

CIniFile *g_pIniFile = nullptr;

namespace
{

// The working directory with a separator appended must fit the 256-byte
// directory part, so at most 254 characters are taken. A longer one counts as
// unavailable, as if it could not be determined: the file is then looked for
// under its bare name in the user's configuration directory, rather than
// through a truncated path that would name some other directory.
constexpr std::size_t kMaxWorkingDirectory = 254;

std::optional<std::string> workingDirectory()
{
    char buffer[kMaxWorkingDirectory + 1];
    if (!::getcwd(buffer, sizeof buffer))
        return std::nullopt; // removed, unreadable or longer than the limit
    return std::string(buffer);
}

template <std::size_t N> bool fits(const std::string &text)
{
    return text.size() < N;
}

template <std::size_t N> void copyField(char (&field)[N], const std::string &text)
{
    std::memcpy(field, text.c_str(), text.size() + 1); // callers checked fits<N>
}

} // namespace

CIniFile::CIniFile(const char *fileName)
{
    m_szPath[0] = m_szDrive[0] = m_szDir[0] = m_szFname[0] = m_szExt[0] = '\0';

    const platform::PathParts name = platform::splitPath(fileName ? fileName : "");
    platform::PathParts working;
    if (const auto directory = workingDirectory())
        working = platform::splitPath(*directory + '/');

    // A path that does not fit is composed as if the working directory were
    // unavailable; when even the name alone does not fit, the path stays
    // empty and every lookup gives its default.
    const platform::PathParts none;
    for (const platform::PathParts *fallback : {&std::as_const(working), &none}) {
        const std::string &drive = name.drive.empty() ? fallback->drive : name.drive;
        const std::string &dir = name.dir.empty() ? fallback->dir : name.dir;
        const std::string path = drive + dir + name.fname + name.ext;
        if (fits<sizeof m_szDrive>(drive) && fits<sizeof m_szDir>(dir) &&
            fits<sizeof m_szFname>(name.fname) && fits<sizeof m_szExt>(name.ext) &&
            fits<sizeof m_szPath>(path)) {
            copyField(m_szDrive, drive);
            copyField(m_szDir, dir);
            copyField(m_szFname, name.fname);
            copyField(m_szExt, name.ext);
            copyField(m_szPath, path);
            platform::lowerCaseAscii(m_szPath);
            return;
        }
    }
}

CIniFile::~CIniFile() = default;

int CIniFile::GetInt(const char *section, const char *key, int defaultValue) const
{
    // m_szPath is the lower-cased form; on a file system that tells case
    // apart the file is read from the working directory as it really is
    // named, composed from the parts, and only the file's own name is matched
    // without regard to case.
    const std::string path = std::string(m_szDrive) + m_szDir + m_szFname + m_szExt;
    return platform::GetPrivateProfileIntA(section, key, defaultValue, path.c_str());
}

int CIniFile::Lookup(const char *section, const char *key, int defaultValue)
{
    return g_pIniFile ? g_pIniFile->GetInt(section, key, defaultValue) : defaultValue;
}
