/*
 * POSIX file operations that report failures as readable reasons. openRegularFile and
 * readRegularFile accept only regular files, and reading stops at a size limit or when the stop
 * callback asks. AtomicFile writes a randomly named temporary file beside the target, and commit()
 * syncs it and renames it onto the name, or when refusing to replace, moves it only to a free
 * name. moveToFreeName tries a series of names without ever replacing one. FileLock holds an
 * exclusive flock on "PATH.lock" for as long as the object lives. Paths are encoded with
 * QFile::encodeName.
 */
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// What stands at a path when it is not a regular file, as a reason.
QString kindReason(mode_t mode)
{
    // Anything not matched by the earlier tests falls through to the socket reason.
    if (S_ISREG(mode))
        return QString();
    if (S_ISLNK(mode))
        return QStringLiteral("it is a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is a socket, not a file");
}

// 0, or the errno of the sync.
int syncFolderOf(const QByteArray &path)
{
    // For a bare name, QFileInfo::path() gives ".". Syncing the folder makes a rename inside it
    // last.
    const QByteArray folder = encoded(QFileInfo(QFile::decodeName(path)).path());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Renames from to to, both in folder, only when nothing stands at to: 0, or
// the errno (EEXIST when something does).
int renameWithoutReplacing(int folder, const QByteArray &from, const QByteArray &to)
{
    // RENAME_NOREPLACE makes the rename fail with EEXIST, in one step, when the target exists.
    // EINVAL or ENOSYS means the kernel or file system lacks the flag.
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without it. A file is linked under the new name, which
    // fails when the name is taken; a folder cannot be, so the name is
    // looked at first (a folder there is not empty, so a rename racing
    // with its making does not go over it).
    struct stat info;
    if (::fstatat(folder, from.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode)) {
        if (::linkat(folder, from.constData(), folder, to.constData(), 0) == 0) {
            ::unlinkat(folder, from.constData(), 0);
            return 0;
        }
        // When hard links are refused, the code falls through to a check followed by a plain
        // rename.
        if (errno != EPERM && errno != EOPNOTSUPP)
            return errno;
    }
    // A plain renameat would replace a file at the target, so the name is checked just before it.
    if (::fstatat(folder, to.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (::renameat(folder, from.constData(), folder, to.constData()) == 0)
        return 0;
    // A folder cannot be renamed onto a non-empty folder; that error is reported as EEXIST.
    return errno == ENOTEMPTY ? EEXIST : errno;
}

// Large enough that the system calls cost nothing next to the copy, small
// enough that a stop request is seen within a millisecond or so.
constexpr qint64 kReadChunk = 1024 * 1024;

// Closes the descriptor when it goes out of scope; a negative value holds nothing.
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

FileContent unread(const QString &why, bool interrupted = false)
{
    FileContent file;
    file.error = why;
    file.interrupted = interrupted;
    return file;
}

} // namespace

// Examples: 500 gives "500 bytes", 1536 gives "1.5 KiB", 2097152 gives "2 MiB" and 1572864 gives
// "1.5 MiB".
QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    const double mib = double(bytes) / (1024.0 * 1024.0);
    if (mib < 1.0)
        return QStringLiteral("%1 KiB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QString::number(mib, 'f', mib == std::floor(mib) ? 0 : 1) + QStringLiteral(" MiB");
}

int openRegularFile(const QString &path, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };
    // Non-blocking: opening a named pipe would otherwise wait for a writer.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(systemText(errno));
    struct stat status = {};
    QString problem;
    // fstat runs on the descriptor that is already open, so the file checked is the file read.
    // Clearing O_NONBLOCK afterwards makes later reads wait normally.
    if (::fstat(fd, &status) != 0)
        problem = systemText(errno);
    else if (!S_ISREG(status.st_mode))
        problem = kindReason(status.st_mode);
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = systemText(errno);
    if (!problem.isEmpty()) {
        ::close(fd);
        return fail(problem);
    }
    return fd;
}

FileContent readRegularFile(const QString &path, qint64 limit, const std::function<bool()> &stop)
{
    // An empty stop function never stops.
    const auto stopped = [&] { return stop && stop(); };
    const auto overLimit = [&](qint64 size) {
        return unread(QStringLiteral("the file is %1, more than the %2 that Quorvel reads")
                          .arg(sizeText(size), sizeText(limit)));
    };
    if (stopped())
        return unread(QStringLiteral("reading was stopped"), true);
    QString problem;
    const Descriptor file(openRegularFile(path, &problem));
    if (file.fd() < 0)
        return unread(problem);
    struct stat status = {};
    if (::fstat(file.fd(), &status) != 0)
        return unread(systemText(errno));
    // A file already too large is refused before anything is read.
    if (status.st_size > limit)
        return overLimit(status.st_size);

    FileContent result;
    // One byte more than fstat says, so that a file growing meanwhile shows.
    result.bytes.resize(qsizetype(status.st_size) + 1);
    qint64 filled = 0;
    for (;;) {
        if (stopped())
            return unread(QStringLiteral("reading was stopped"), true);
        // Once the buffer is full, it grows by a chunk but to no more than limit+1 bytes. For
        // example, with limit 10 and fstat giving 4, the buffer is 5 bytes. If 5 bytes are read,
        // it grows to min(5+1 MiB, 11) = 11. If 11 bytes are read, then 11 > 10 and the file is
        // refused.
        if (filled == result.bytes.size()) {
            if (filled > limit)
                return overLimit(filled);
            result.bytes.resize(std::min(filled + kReadChunk, limit + 1));
        }
        // At most one chunk is read per call, so stop is checked between chunks.
        const qint64 wanted = std::min(kReadChunk, qint64(result.bytes.size()) - filled);
        const ssize_t got = ::read(file.fd(), result.bytes.data() + filled, size_t(wanted));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return unread(systemText(errno));
        }
        // Zero bytes read means end of file.
        if (got == 0)
            break;
        filled += got;
    }
    // Drops the spare byte and any part of the buffer not filled.
    result.bytes.truncate(qsizetype(filled));
    return result;
}

QString notWritableReason(const QString &path)
{
    struct stat info;
    // lstat does not follow links, so a symbolic link gives a reason. Nothing at the path gives an
    // empty string.
    if (::lstat(encoded(path).constData(), &info) != 0)
        return errno == ENOENT ? QString() : systemText(errno);
    return kindReason(info.st_mode);
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat first, second;
    // stat follows links and compares device and inode. If either path is missing, the result is
    // false.
    return ::stat(encoded(a).constData(), &first) == 0 &&
           ::stat(encoded(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

MoveResult moveToFreeName(int folder, const QString &from,
                          const std::function<QString(int)> &nameFor, int names)
{
    MoveResult result;
    result.error = EEXIST;
    // Stops at the first name that is not taken, or at the first error other than EEXIST. If every
    // name is taken, or names is 0 or less, the result is EEXIST.
    for (int i = 1; i <= names && result.error == EEXIST; ++i) {
        result.name = nameFor(i);
        result.error = renameWithoutReplacing(folder, encoded(from), encoded(result.name));
    }
    if (result.error != 0)
        return result;
    // With AT_FDCWD the folder is found from the name's path; otherwise the folder descriptor is
    // synced.
    if (folder == AT_FDCWD)
        result.syncError = syncFolderOf(encoded(result.name));
    else if (::fsync(folder) != 0)
        result.syncError = errno;
    return result;
}

AtomicFile::AtomicFile(const QString &path, Existing existing)
    : m_path(path), m_name(encoded(path)), m_existing(existing)
{
}

// The name is relative to folder. shownPath is used only in error messages.
AtomicFile::AtomicFile(int folder, const QString &name, const QString &shownPath, Existing existing)
    : m_path(shownPath), m_folder(folder), m_name(encoded(name)), m_existing(existing)
{
}

QString AtomicFile::inTheWay() const
{
    struct stat info;
    // The lookup does not follow links, so a link is judged as a link: it is refused unless the
    // mode is ReplaceAnyFile.
    if (::fstatat(m_folder, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? QString() : systemText(errno);
    if (m_existing == Existing::ReplaceAnyFile && S_ISLNK(info.st_mode))
        return QString(); // replaced by the file, never followed
    return kindReason(info.st_mode);
}

AtomicFile::~AtomicFile()
{
    removeTemporary();
}

bool AtomicFile::fail(const QString &what, int error)
{
    // Without a reason, the system text for error is used. fail always returns false so that
    // callers can assign its result. It also sets the QIODevice error string.
    m_reason = what.isEmpty() ? systemText(error) : what;
    m_error = QStringLiteral("cannot write %1: %2").arg(m_path, m_reason);
    setErrorString(m_error);
    return false;
}

void AtomicFile::removeTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // After a successful commit m_temporary is empty, so the renamed file is not deleted.
    if (!m_temporary.isEmpty()) {
        ::unlinkat(m_folder, m_temporary.constData(), 0);
        m_temporary.clear();
    }
    if (isOpen())
        QIODevice::close();
}

bool AtomicFile::open(OpenMode mode)
{
    // Only write-only mode is accepted, without read or append, and only once.
    if ((mode & (ReadOnly | Append)) || !(mode & WriteOnly) || isOpen())
        return fail(QStringLiteral("it can only be written whole, once"), 0);
    m_error.clear();
    m_reason.clear();
    if (const QString reason = inTheWay(); !reason.isEmpty())
        return fail(reason, 0);
    struct stat info;
    // In Refuse mode an existing name fails here already, and commit() checks again when it moves
    // the file.
    if (m_existing == Existing::Refuse &&
        ::fstatat(m_folder, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return fail(QStringLiteral("it already exists"), 0);
    // ".NAME.XXXXXXXX.tmp" beside the target.
    const qsizetype slash = m_name.lastIndexOf('/');
    // O_EXCL makes a name collision fail with EEXIST, which retries with a new random part. Any
    // other error stops at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            m_name.left(slash + 1) + '.' + m_name.mid(slash + 1) + '.' +
            QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') +
            ".tmp";
        m_fd = ::openat(m_folder, name.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_mode);
        if (m_fd >= 0) {
            m_temporary = name;
            // Unbuffered makes each write reach writeData straight away.
            return QIODevice::open(WriteOnly | Truncate | Unbuffered);
        }
        if (errno != EEXIST)
            return fail(QString(), errno);
    }
    return fail(QString(), EEXIST);
}

qint64 AtomicFile::readData(char *, qint64)
{
    return -1;
}

qint64 AtomicFile::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || !m_error.isEmpty())
        return -1; // a write that failed once fails the whole file
    qint64 done = 0;
    while (done < size) {
        // Short writes are resumed. A write of zero bytes is treated as EIO.
        const ssize_t written = ::write(m_fd, data + done, size_t(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail(QString(), written < 0 ? errno : EIO);
            return -1;
        }
        done += written;
    }
    return done;
}

bool AtomicFile::commit()
{
    if (m_fd < 0) {
        if (m_error.isEmpty())
            fail(QStringLiteral("it was not opened"), 0);
        removeTemporary();
        return false;
    }
    struct stat info;
    // An earlier write error prevents the commit.
    bool ok = m_error.isEmpty();
    if (ok && ::fsync(m_fd) != 0)
        ok = fail(QString(), errno);
    // What stands at the name now decides, not what stood there at open().
    if (ok) {
        if (const QString reason = inTheWay(); !reason.isEmpty())
            ok = fail(reason, 0);
    }
    // Replace gives the new file the permission bits of the file it replaces.
    if (ok && m_existing == Existing::Replace &&
        ::fstatat(m_folder, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        ::fchmod(m_fd, info.st_mode & 07777);
    if (ok) {
        const int fd = m_fd;
        // m_fd is cleared before close so that removeTemporary does not close it a second time,
        // even when close fails.
        m_fd = -1;
        if (::close(fd) != 0)
            ok = fail(QString(), errno);
    }
    if (ok) {
        int error = 0;
        if (m_existing == Existing::Refuse) {
            // Moving to a single free name means an existing target gives EEXIST instead of being
            // replaced.
            error = moveToFreeName(
                        m_folder, QFile::decodeName(m_temporary),
                        [&](int) { return QFile::decodeName(m_name); }, 1)
                        .error;
        } else if (::renameat(m_folder, m_temporary.constData(), m_folder, m_name.constData()) ==
                   0) {
            if (m_folder == AT_FDCWD)
                syncFolderOf(m_name);
            else
                ::fsync(m_folder);
        } else {
            error = errno;
        }
        if (error == 0)
            m_temporary.clear();
        else
            ok = error == EEXIST ? fail(QStringLiteral("it already exists"), 0)
                                 : fail(QString(), error);
    }
    // On failure this deletes the temporary file; on success it only closes the device.
    removeTemporary();
    return ok;
}

void AtomicFile::cancel()
{
    removeTemporary();
}

// A failed write sets the error, which makes commit() fail. The result is the error text, if any.
QString writeFileAtomically(const QString &path, const QByteArray &bytes,
                            AtomicFile::Existing existing, mode_t newFileMode)
{
    AtomicFile file(path, existing);
    file.setNewFileMode(newFileMode);
    if (!file.open(QIODevice::WriteOnly))
        return file.error();
    file.write(bytes);
    file.commit();
    return file.error();
}

FileLock::FileLock(const QString &path)
{
    const QString lockPath = path + QStringLiteral(".lock");
    // O_NOFOLLOW makes a symbolic link at the lock name fail to open. O_NONBLOCK keeps the open
    // from waiting on a named pipe.
    const int fd = ::open(encoded(lockPath).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat info;
    if (fd < 0) {
        m_error = QStringLiteral("cannot lock %1: %2").arg(lockPath, systemText(errno));
        return;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const QString reason =
            ::fstat(fd, &info) != 0 ? systemText(errno) : kindReason(info.st_mode);
        ::close(fd);
        m_error = QStringLiteral("cannot lock %1: %2").arg(lockPath, reason);
        return;
    }
    int locked;
    // flock waits until any other holder releases the lock, and it is retried when a signal
    // interrupts it.
    do
        locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        m_error = QStringLiteral("cannot lock %1: %2").arg(lockPath, systemText(errno));
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the flock
}

} // namespace platform
