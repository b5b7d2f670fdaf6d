#include "download/DownloadFiles.h"

#include "download/DownloadMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

DownloadLog::DownloadLog(const QString &path)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "wbe");
    // A shared lock lets other programs read the log meanwhile, and makes the
    // exclusive opening of a CSV file or report that is this very file fail
    // (whatever name or link it is reached by) rather than write into it.
    if (m_file)
        ::flock(::fileno(m_file), LOCK_SH | LOCK_NB);
}

DownloadLog::~DownloadLog()
{
    close();
}

void DownloadLog::write(const std::string &bytes)
{
    if (!m_file)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    // Flushed at once: the log tells what happened even if the program dies.
    std::fflush(m_file);
}

void DownloadLog::close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

namespace
{

QString notRegularReason(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("Not a regular file but a named pipe");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return QStringLiteral("Not a regular file but a device");
    return QStringLiteral("Not a regular file");
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file that does not exist yet could not be made at the path.
QString creationProblem(const QString &path)
{
    const std::filesystem::path target = resolvedPath(QFile::encodeName(path).toStdString());
    const std::string folder =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return errorText(EISDIR);
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if ((nameMax > 0 && name.size() > std::size_t(nameMax)) ||
        target.string().size() >= std::size_t(PATH_MAX))
        return errorText(ENAMETOOLONG);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0)
        return errorText(errno);
    if (!S_ISDIR(info.st_mode))
        return errorText(ENOTDIR);
    if (info.st_nlink == 0) // removed, while it is still someone's working directory
        return errorText(ENOENT);
    // A file without a name binds the superuser too (a read-only file system)
    // and vanishes when closed.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errorText(errno);
    // A file system without such files: its permissions must do.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errorText(errno);
    return QString();
}

} // namespace

QString reportFileName(int mode)
{
    return mode == MODE_BFM ? QStringLiteral("bfm.txt") : QStringLiteral("shots.txt");
}

QString logFileName(int mode)
{
    return mode == MODE_BFM ? QStringLiteral("bfm.log") : QStringLiteral("shots.log");
}

std::filesystem::path resolvedPath(std::filesystem::path path)
{
    std::error_code error;
    for (int links = 0; links < 40 && std::filesystem::is_symlink(path, error); ++links) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

QString writeProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? creationProblem(path) : errorText(errno);
    if (!S_ISREG(info.st_mode))
        return notRegularReason(info);
    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errorText(errno);
    ::close(fd);
    return QString();
}

QString shownPath(const QString &path)
{
    if (QFileInfo(path).isAbsolute())
        return QDir::toNativeSeparators(path);
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder))
        return path;
    return QDir::toNativeSeparators(QDir(QFile::decodeName(folder)).absoluteFilePath(path));
}

QString workingDirectoryProblem(int mode)
{
    for (const QString &name : {reportFileName(mode), logFileName(mode)}) {
        if (const QString problem = writeProblem(name); !problem.isEmpty())
            return shownPath(name) + QStringLiteral(": ") + problem;
    }
    return QString();
}

ExclusiveTextFile::~ExclusiveTextFile()
{
    close();
}

bool ExclusiveTextFile::open(const QString &path, QString *reason)
{
    close();
    const auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const auto failWithErrno = [&fail](int error) {
        const QString why = QString::fromLocal8Bit(std::strerror(error));
        errno = error;
        return fail(why);
    };
    if (spreadsheetHasFileOpen(path)) {
        errno = EBUSY;
        return fail(QStringLiteral("A spreadsheet has the file open"));
    }
    const QByteArray name = QFile::encodeName(path);
    // Anything but a regular file is refused before it is opened: opening a
    // device may already act on it (a serial line raises its control lines).
    struct stat info;
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return fail(notRegularReason(info));
    }
    // Not blocking: a named pipe without a reader would otherwise hold the
    // program at this call for good.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0)
        return failWithErrno(errno);
    if (::fstat(fd, &info) != 0) {
        const int saved = errno;
        ::close(fd);
        return failWithErrno(saved);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return fail(notRegularReason(info));
    }
    // Locked before it is emptied, so that a file held by another download,
    // or the log this download is writing, is left as it is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail(saved == EWOULDBLOCK
                        ? QStringLiteral("The file is in use: another program, or this "
                                         "download's log or report, holds it")
                        : QString::fromLocal8Bit(std::strerror(saved)));
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        const int saved = errno;
        ::close(fd);
        return failWithErrno(saved);
    }
    m_fd = fd;
    m_writeError = 0;
    m_path = path;
    return true;
}

void ExclusiveTextFile::writeAll(const std::string &bytes)
{
    if (m_fd < 0 || m_writeError)
        return;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_writeError = errno;
            return;
        }
        done += static_cast<size_t>(written);
    }
}

void ExclusiveTextFile::writeLine(const std::string &line)
{
    writeAll(line + "\r\n");
}

void ExclusiveTextFile::writeLines(const std::vector<std::string> &lines)
{
    std::string bytes;
    for (const std::string &line : lines)
        bytes += line + "\r\n";
    writeAll(bytes);
}

bool ExclusiveTextFile::close(QString *error)
{
    if (m_fd < 0)
        return true;
    int failure = m_writeError;
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS && !failure)
        failure = errno;
    if (::close(m_fd) != 0 && !failure)
        failure = errno;
    m_fd = -1;
    m_writeError = 0;
    if (failure && error)
        *error = QString::fromLocal8Bit(std::strerror(failure));
    return failure == 0;
}

bool spreadsheetHasFileOpen(const QString &path)
{
    // LibreOffice and OpenOffice keep ".~lock.NAME#" beside an open document.
    const QFileInfo info(path);
    return QFileInfo::exists(
        info.dir().filePath(QStringLiteral(".~lock.") + info.fileName() + QLatin1Char('#')));
}

bool readReportLines(const QString &path, std::vector<std::string> &lines)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        lines.push_back(line);
    }
    return true;
}
