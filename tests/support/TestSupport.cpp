#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <clocale>
#include <stdexcept>

namespace testsupport
{

ScopedWorkDir::ScopedWorkDir() : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        throw std::runtime_error("cannot enter a temporary working directory");
}

ScopedWorkDir::~ScopedWorkDir()
{
    QDir::setCurrent(m_previous);
}

void ScopedWorkDir::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray ScopedWorkDir::readFile(const QString &name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool ScopedWorkDir::exists(const QString &name) const
{
    return QFile::exists(filePath(name));
}

void writeSettings(const QByteArray &text)
{
    QFile file(QDir::current().filePath(QStringLiteral("Quorvel.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        throw std::runtime_error("cannot write Quorvel.ini");
}

ScopedProcessLocale::ScopedProcessLocale(const char *name)
{
    const char *previous = std::setlocale(LC_ALL, nullptr);
    m_previous = previous ? previous : "C";
    m_ok = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedProcessLocale::~ScopedProcessLocale()
{
    std::setlocale(LC_ALL, m_previous.c_str());
}

} // namespace testsupport
