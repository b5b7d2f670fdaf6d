#pragma once

// Small helpers shared by the test programs.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport
{

// A fresh temporary directory that is the working directory for the lifetime
// of the object; the previous working directory comes back afterwards. Every
// test that reads "Quorvel.ini" or writes reports works inside one.
class ScopedWorkDir
{
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir &) = delete;
    ScopedWorkDir &operator=(const ScopedWorkDir &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    void writeFile(const QString &name, const QByteArray &bytes) const;
    QByteArray readFile(const QString &name) const;
    bool exists(const QString &name) const;

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Writes Quorvel.ini into the current working directory.
void writeSettings(const QByteArray &text);

} // namespace testsupport
