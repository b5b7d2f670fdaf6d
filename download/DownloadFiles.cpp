#include "download/DownloadFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

DownloadLog::DownloadLog(const QString &path)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "wbe");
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

ExclusiveTextFile::~ExclusiveTextFile()
{
    close();
}

bool ExclusiveTextFile::open(const QString &path)
{
    close();
    if (spreadsheetHasFileOpen(path)) {
        errno = EBUSY;
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return false;
    // Locked before it is emptied, so that a file held by another download
    // is left as it is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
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
