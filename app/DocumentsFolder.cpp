/*
 * Finds and enters Quorvel's own folder below the user's documents directory. Parent directories
 * are made with the default mode and only the last folder with mode 0700. A failure at any step is
 * reported in one box that names the working directory kept instead.
 */
#include "app/DocumentsFolder.h"

#include "platform/ModalHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{

// Why the folder could not be made or entered, in the system's words; empty
// once it is the working directory.
QString enterFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // The documents directory itself, when missing, gets the usual mode: it
    // is the user's, not Quorvel's.
    std::error_code error;
    // create_directories reports no error when the parents already exist, so only a real failure
    // to make them stops here.
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(QFileInfo(folder).absolutePath()).toStdString()),
        error);
    if (error)
        return QString::fromLocal8Bit(error.message().c_str());
    // EEXIST means the folder is already there, which is accepted; its mode is then left as it is.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (::chdir(path.constData()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

} // namespace

QString DocumentsWorkFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("Quorvel"));
}

bool EnterDocumentsWorkFolder()
{
    const QString folder = DocumentsWorkFolder();
    // When the documents location is unknown, the folder is empty and the box names it only as
    // Quorvel.
    const QString problem = folder.isEmpty() ? QStringLiteral("the documents folder is not known")
                                             : enterFolder(folder);
    if (problem.isEmpty())
        return true;
    platform::AfxMessageBox(
        QStringLiteral("Quorvel cannot use the folder %1: %2.\n\nIt works in %3 instead: its "
                       "reports and logs are written there and Quorvel.ini is read from there.")
            .arg(QDir::toNativeSeparators(folder.isEmpty() ? QStringLiteral("Quorvel") : folder),
                 problem, QDir::toNativeSeparators(QDir::currentPath())),
        platform::MB_ICONEXCLAMATION);
    return false;
}
