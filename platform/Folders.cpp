/*
 * Creates a folder path one prefix at a time and finds the per-user data folder from XDG_DATA_HOME
 * or HOME. Failures come back as text, with an empty string meaning success, and an empty path
 * means there is no base to use.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform
{

namespace
{

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString makeFolders(const QString &path, mode_t mode)
{
    const QString clean = QDir::cleanPath(path);
    // Searching from index 1 skips the leading '/' of an absolute path, so "/data/quorvel/x" tries
    // "/data", then "/data/quorvel", then the whole path.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString prefix = slash < 0 ? clean : clean.left(slash);
        // EEXIST is accepted at every step, so folders that already exist pass. A file in the way
        // of a later prefix makes that mkdir fail.
        if (::mkdir(QFile::encodeName(prefix).constData(), mode) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1: %2").arg(prefix, systemText(errno));
        if (slash < 0)
            break;
        from = slash + 1;
    }
    struct stat info;
    // stat follows links, so a link to a folder passes. Anything else that exists at the end is
    // reported with ENOTDIR's text.
    if (::stat(QFile::encodeName(clean).constData(), &info) != 0)
        return QStringLiteral("cannot use %1: %2").arg(clean, systemText(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("cannot use %1: %2").arg(clean, systemText(ENOTDIR));
    return QString();
}

QString dataFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // Relative paths are invalid there and to be ignored.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home))
            return QString(); // not "/": nobody's data belongs there
        // For example, HOME=/home/ann gives /home/ann/.local/share, and so
        // /home/ann/.local/share/quorvel.
        dataHome = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(dataHome + QStringLiteral("/quorvel"));
}

} // namespace platform
