#pragma once

// The settings file "Quorvel.ini": its full path is composed once, from the
// working directory at the moment the object is made, and every lookup then
// reads the file as it stands.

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

    // The lookup the rest of the program uses: through g_pIniFile, or the
    // default while no settings object exists.
    static int Lookup(const char *section, const char *key, int defaultValue);

    char m_szPath[260]; // the full path, lower case
    char m_szDrive[4];  // the parts it is composed of, as they are; lookups
                        // read the file they name
    char m_szDir[256];
    char m_szFname[256];
    char m_szExt[256];
};

// The one settings object, owned by the main dialog; null before it is made
// and after it is deleted.
extern CIniFile *g_pIniFile;
