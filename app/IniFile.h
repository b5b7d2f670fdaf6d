#pragma once

// The settings file "Quorvel.ini": its full path is composed once, from the
// working directory at the moment the object is made, and every lookup then
// reads the file as it stands. The working directory is held open meanwhile
// and the file opened relative to it, so that a folder whose path is longer
// than the system opens whole (over 4096 bytes) has its settings read like
// any other. A settings file that is there but cannot be read is said, once,
// on standard error: the defaults never stand in for it silently.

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
    // That file opened for reading (a regular file; close-on-exec); -1 when
    // there is none. The caller closes it.
    int OpenFileRead() const;

    // The lookups the rest of the program uses: through g_pIniFile, or the
    // default (nothing) while no settings object exists.
    static int Lookup(const char *section, const char *key, int defaultValue);
    static std::optional<std::string> LookupText(const char *section, const char *key);
    static std::optional<std::string> LookupFileRead();
    static int LookupOpenFileRead();

    // A working folder's path can run to PATH_MAX and beyond what any fixed
    // field would hold, so these hold as much as the path needs.
    std::string m_szPath;  // the full path, lower case
    std::string m_szDrive; // the parts it is composed of, as they are; lookups
    std::string m_szDir;   // read the file they name
    std::string m_szFname;
    std::string m_szExt;

private:
    // Says once why the settings file that is there is not read.
    void Tell(const std::string &problem) const;

    int m_folder = -1; // the working directory, when the file is looked up there
    mutable bool m_told = false;
};

// The one settings object, owned by the main dialog; null before it is made
// and after it is deleted.
extern CIniFile *g_pIniFile;
