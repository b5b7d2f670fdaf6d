#pragma once

#include <QString>

// The application object: prepares the program, runs the main window until
// it ends, and lets the program end with it.
class CDownloadApp
{
public:
    // Always false: the program ends when the main window has ended.
    bool InitInstance();

    // The per-user settings key name; set for completeness, nothing is ever
    // stored under it.
    void SetRegistryKey(const QString &key) { m_registryKey = key; }
    QString RegistryKey() const { return m_registryKey; }

private:
    QString m_registryKey;
};
