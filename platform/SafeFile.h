#pragma once

// The one way Quorvel writes a file outside a download: nothing half
// written is ever seen under the file's name, and nothing is written through
// a link someone planted there.
//
// The bytes go to a temporary file of this writer's own, made beside the
// target with O_CREAT | O_EXCL | O_NOFOLLOW (a link or a file already at
// that name is never opened), written, fsynced and renamed over the target;
// the folder is fsynced so that the rename survives a power cut. A full
// disk, a write error or a program killed meanwhile leaves the old file
// whole. A target that is a link, a folder, a named pipe or a device is
// refused with the reason before anything is written.
//
// Read-modify-write of a file shared with other programs (the notebook)
// holds a FileLock around the read and the write, so that two programs
// saving at once lose nothing.

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <fcntl.h>
#include <functional>
#include <sys/types.h>

namespace platform
{

// A file read whole, or why not.
struct FileContent {
    QByteArray bytes;
    // Why the file was not read ("it is a named pipe, not a file", "the file
    // is 70 MiB, more than the 64 MiB that Quorvel reads", the system's
    // text); empty when it was read whole. A link is followed.
    QString error;
    bool interrupted = false; // `stop` ended the read (error says so too)
};

// Reads a regular file of at most `limit` bytes. Opened non-blocking and
// looked at before a byte is read, so that a named pipe cannot block and a
// device cannot feed endless bytes; read in chunks, asking `stop` (may be
// empty) before each, so that a signal or a closed window ends it at once.
FileContent readRegularFile(const QString &path, qint64 limit,
                            const std::function<bool()> &stop = {});

// The same opening alone: a descriptor (O_RDONLY, blocking again once it is
// known to be a regular file) for the caller to read and close, or -1 with
// *error saying why.
int openRegularFile(const QString &path, QString *error);

// "64 MiB", "1.5 MiB", "900 bytes": a size as refusals state it.
QString sizeText(qint64 bytes);

// Why the path cannot be written as a file ("it is a symbolic link", "it is
// a folder, not a file", "it is a named pipe, not a file"), or empty
// when nothing is there or a regular file is, which a write replaces.
QString notWritableReason(const QString &path);

// True when a and b name the same file (the same device and inode), links
// followed: an output that is one of its own inputs.
bool sameFile(const QString &a, const QString &b);

// How moving a finished file or folder to a free name went.
struct MoveResult {
    QString name;      // the name it took (as nameFor gave it), or the last one tried
    int error = 0;     // why it was not moved (errno); EEXIST: every name was taken
    int syncError = 0; // moved, but the folder could not be synced (errno)
    bool moved() const { return error == 0; }
};

// Gives a finished file or folder its name without replacing anything:
// renames `from` to the first of nameFor(1), nameFor(2) ... nameFor(names)
// at which nothing stands (no file, folder or link is ever replaced), then
// syncs the folder, so that the new name survives a power cut. The names
// are in the folder open as `folder`, or paths when it is AT_FDCWD (the
// folder of the new path is synced then). A file system without the
// no-replace rename gets a file linked under the new name (which fails
// when the name is taken) and a folder renamed once the name is seen free.
// How the archive publishes a download's folder and how an unreadable
// notebook is set aside.
MoveResult moveToFreeName(int folder, const QString &from,
                          const std::function<QString(int)> &nameFor, int names);

class AtomicFile : public QIODevice
{
public:
    enum class Existing {
        Replace, // an existing regular file is replaced (keeping its permissions)
        Refuse,  // an existing file of any kind makes commit() fail, untouched
        // An existing regular file or link is replaced by the new file, with
        // permissions of its own; a link is replaced, never followed.
        ReplaceAnyFile,
    };

    explicit AtomicFile(const QString &path, Existing existing = Existing::Replace);
    // The file `name` in the folder open as `folder` (kept open by the
    // caller until commit), and nowhere else: a folder swapped for a link
    // meanwhile does not lead it elsewhere. Messages name it shownPath.
    AtomicFile(int folder, const QString &name, const QString &shownPath,
               Existing existing = Existing::Replace);
    // Removes the temporary file of an uncommitted write.
    ~AtomicFile() override;

    // WriteOnly (Truncate is implied). Refuses a target that is not a
    // regular file, and makes the temporary file.
    bool open(OpenMode mode) override;
    // Makes the bytes written reach the disk and puts them under the
    // target's name. False, with error() set, when any write failed or the
    // disk is full: the target is then as it was.
    bool commit();
    // Forgets what was written; the target stays as it was.
    void cancel();

    QString path() const { return m_path; }
    // "cannot write PATH: No space left on device"; empty after success.
    QString error() const { return m_error; }
    // The reason alone ("No space left on device"), for messages of the
    // caller's own wording.
    QString reason() const { return m_reason; }
    // Permissions of a new file before the umask (0666 unless set). A file
    // replaced keeps its own.
    void setNewFileMode(mode_t mode) { m_mode = mode; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(const QString &what, int error);
    void removeTemporary();
    // Why what stands at the name now keeps the file from it; empty when
    // nothing does.
    QString inTheWay() const;

    QString m_path; // as messages show it
    int m_folder = AT_FDCWD;
    QByteArray m_name; // in m_folder
    Existing m_existing;
    mode_t m_mode = 0666;
    int m_fd = -1;
    QByteArray m_temporary; // its name in m_folder, while it exists
    QString m_error;
    QString m_reason;
};

// Writes bytes held in memory to path through an AtomicFile. Empty on
// success, else the reason, as error() says it.
QString writeFileAtomically(const QString &path, const QByteArray &bytes,
                            AtomicFile::Existing existing = AtomicFile::Existing::Replace,
                            mode_t newFileMode = 0666);

// An exclusive lock for a read-modify-write of `path`: flock on a lock file
// beside it ("PATH.lock", made when missing, never through a link). Waits
// for another holder; released when destroyed.
class FileLock
{
public:
    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isLocked() const { return m_fd >= 0; }
    // Why the lock could not be taken; empty when locked.
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

} // namespace platform
