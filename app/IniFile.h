#pragma once

// The settings file "Quorvel.ini": its full path is composed once, from the
// working directory at the moment the object is made, and every lookup then
// reads the file as it stands.

#include <optional>
#include <string>

class CIniFile
{
public:
    explicit CIniFile(const char *fileName);
    virtual ~CIniFile();

    CIniFile(const CIniFile &) = delete;
    CIniFile &operator=(const CIniFile &) = delete;

    // The key's value in the section, or the default when the file, the
    // section or the key does not exist.
    int GetInt(const char *section, const char *key, int defaultValue) const;
    // The key's value as written; nothing when the file, the section or the
    // key does not exist.
    std::optional<std::string> GetText(const char *section, const char *key) const;
    // The file that lookups read now, as it is named on disk; nothing when
    // there is none.
    std::optional<std::string> FileRead() const;

    // The lookups the rest of the program uses: through g_pIniFile, or the
    // default (nothing) while no settings object exists.
    static int Lookup(const char *section, const char *key, int defaultValue);
    static std::optional<std::string> LookupText(const char *section, const char *key);
    static std::optional<std::string> LookupFileRead();

    // A working folder's path can run to PATH_MAX and beyond what any fixed
    // field would hold, so these hold as much as the path needs.
    std::string m_szPath;  // the full path, lower case
    std::string m_szDrive; // the parts it is composed of, as they are; lookups
    std::string m_szDir;   // read the file they name
    std::string m_szFname;
    std::string m_szExt;
};

// The one settings object, owned by the main dialog; null before it is made
// and after it is deleted.
extern CIniFile *g_pIniFile;
