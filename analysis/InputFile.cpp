#include "analysis/InputFile.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace analysis
{

namespace
{

// Large enough that the system calls cost nothing next to the copy, small
// enough that a stop request is seen within a millisecond or so.
constexpr qint64 kChunk = 1024 * 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a path names when it is not a regular file.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a plain file");
}

QString overLimit(qint64 size, qint64 limit)
{
    return QStringLiteral("the file is %1, more than the %2 that Quorvel reads")
        .arg(sizeText(size), sizeText(limit));
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

InputFile failed(const QString &why, bool interrupted = false)
{
    InputFile file;
    file.error = why;
    file.interrupted = interrupted;
    return file;
}

} // namespace

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    const double mib = double(bytes) / (1024.0 * 1024.0);
    if (mib < 1.0)
        return QStringLiteral("%1 KiB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QString::number(mib, 'f', mib == std::floor(mib) ? 0 : 1) + QStringLiteral(" MiB");
}

InputFile readInputFile(const QString &path, const std::function<bool()> &stop, qint64 limit)
{
    limit = std::min(limit, kInputFileLimit);
    const auto stopped = [&] { return stop && stop(); };
    if (stopped())
        return failed(QStringLiteral("reading was stopped"), true);
    // Non-blocking: opening a named pipe would otherwise wait for a writer.
    const Descriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd() < 0)
        return failed(systemError(errno));
    struct stat status = {};
    if (::fstat(file.fd(), &status) != 0)
        return failed(systemError(errno));
    if (!S_ISREG(status.st_mode))
        return failed(QStringLiteral("it is %1, not a file").arg(kindOf(status.st_mode)));
    if (status.st_size > limit)
        return failed(overLimit(status.st_size, limit));

    InputFile result;
    // One byte more than fstat says, so that a file growing meanwhile shows.
    result.content.resize(qsizetype(status.st_size) + 1);
    qint64 filled = 0;
    for (;;) {
        if (stopped())
            return failed(QStringLiteral("reading was stopped"), true);
        if (filled == result.content.size()) {
            if (filled > limit)
                return failed(overLimit(filled, limit));
            result.content.resize(std::min(filled + kChunk, limit + 1));
        }
        const qint64 wanted = std::min(kChunk, qint64(result.content.size()) - filled);
        const ssize_t got = ::read(file.fd(), result.content.data() + filled, size_t(wanted));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failed(systemError(errno));
        }
        if (got == 0)
            break;
        filled += got;
    }
    result.content.truncate(qsizetype(filled));
    return result;
}

QString contentKey(const QByteArray &content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

} // namespace analysis
