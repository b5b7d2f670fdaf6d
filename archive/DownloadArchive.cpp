#include "archive/DownloadArchive.h"

#include "analysis/BowAnalysis.h"
#include "archive/RecordFormat.h"
#include "importers/QuorvelCsv.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace archive
{

namespace
{

constexpr int kArrivedBytes = kMemoryBytes / 8;

const QString kCsvFolder = QStringLiteral("csv");

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    // Hands the descriptor over to the caller.
    int release() { return std::exchange(m_fd, -1); }
    bool valid() const { return m_fd >= 0; }
    // Closes it, telling whether the close went well.
    bool reset()
    {
        const bool closed = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return closed;
    }

private:
    int m_fd;
};

// A written file that still has to reach the disk.
struct UnsyncedFile {
    Descriptor fd;
    QString shown;
};

// Writes a new file in the folder, private to the user. Its descriptor
// joins the files to sync: syncing them all once everything is written lets
// the file system commit them together instead of one journal commit each.
QString writeFileAt(int folder, const QString &shownFolder, const QString &name,
                    const QByteArray &bytes, std::vector<UnsyncedFile> &unsynced)
{
    const QString shown = shownFolder + QLatin1Char('/') + name;
    Descriptor fd(::openat(folder, encoded(name).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return QStringLiteral("cannot create %1: %2").arg(shown, systemText(errno));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd.get(), bytes.constData() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return QStringLiteral("cannot write %1: %2").arg(shown, systemText(errno));
        done += written;
    }
    unsynced.push_back({std::move(fd), shown});
    return QString();
}

QString syncFolder(int folder, const QString &shown)
{
    if (::fsync(folder) != 0)
        return QStringLiteral("cannot sync %1: %2").arg(shown, systemText(errno));
    return QString();
}

// Syncs and closes every file, in the order written.
QString syncAll(std::vector<UnsyncedFile> &unsynced)
{
    for (UnsyncedFile &file : unsynced) {
        if (::fsync(file.fd.get()) != 0)
            return QStringLiteral("cannot sync %1: %2").arg(file.shown, systemText(errno));
        if (!file.fd.reset())
            return QStringLiteral("cannot close %1: %2").arg(file.shown, systemText(errno));
    }
    return QString();
}

// Every part of the record into the (new, empty) folder: record.json with
// its manifest, then the parts it lists.
QString writeParts(int folder, const QString &shown, const DownloadRecord &record)
{
    std::vector<UnsyncedFile> unsynced;
    if (QString problem =
            writeFileAt(folder, shown, QStringLiteral("record.json"), recordJson(record), unsynced);
        !problem.isEmpty())
        return problem;
    const QString shownCsv = shown + QLatin1Char('/') + kCsvFolder;
    Descriptor csvFolder;
    for (const WrittenFile &part : partsOf(record)) {
        int in = folder;
        QString shownIn = shown;
        QString name = part.name;
        if (name.startsWith(kCsvFolder + QLatin1Char('/'))) {
            if (!csvFolder.valid()) {
                if (::mkdirat(folder, encoded(kCsvFolder).constData(), 0700) != 0)
                    return QStringLiteral("cannot create %1: %2").arg(shownCsv, systemText(errno));
                csvFolder = Descriptor(::openat(folder, encoded(kCsvFolder).constData(),
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!csvFolder.valid())
                    return QStringLiteral("cannot open %1: %2").arg(shownCsv, systemText(errno));
            }
            in = csvFolder.get();
            shownIn = shownCsv;
            name = name.mid(kCsvFolder.size() + 1);
        }
        if (QString problem = writeFileAt(in, shownIn, name, part.bytes, unsynced);
            !problem.isEmpty())
            return problem;
    }
    if (csvFolder.valid())
        unsynced.push_back({std::move(csvFolder), shownCsv});
    if (QString problem = syncAll(unsynced); !problem.isEmpty())
        return problem;
    return syncFolder(folder, shown);
}

// Makes a folder "<prefix>XXXXXX" in the root and locks it for as long as
// the descriptor is open, so that no cleaning removes it meanwhile. A folder
// that was removed between its making and the lock (taken for one left by a
// dead process) is made again.
QString makeLockedFolder(const QString &root, const QString &prefix, QByteArray &path,
                         Descriptor &fd)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        path = encoded(root + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(path.data()))
            return QStringLiteral("cannot create a folder in %1: %2").arg(root, systemText(errno));
        fd = Descriptor(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            continue; // removed already
        struct stat info;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &info) == 0 &&
            info.st_nlink > 0)
            return QString();
        fd.reset();
    }
    return QStringLiteral("cannot create a folder in %1: it is removed as soon as it is made")
        .arg(root);
}

// Removes the temporary and removing folders of writers that are gone: a
// folder whose lock can be had is held by nobody. Best effort; what cannot
// be removed now is tried again next time.
void removeAbandoned(const QString &root)
{
    const QDir dir(root);
    for (const QString &name :
         dir.entryList({QStringLiteral(".tmp-*"), QStringLiteral(".removing-*")},
                       QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(name);
        Descriptor fd(
            ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            QDir(path).removeRecursively(); // the lock held until it is gone
    }
}

QString noPlaceText()
{
    return QStringLiteral("there is no place for the archive: neither XDG_DATA_HOME nor HOME "
                          "names a folder");
}

// Renames the written folder to the first free name of base, base-2,
// base-3 ...; never over a folder that is there. The root is synced, so
// that the new name survives a power cut.
QString moveIntoPlace(int root, const QString &shownRoot, const QByteArray &temporary,
                      const QString &base, QString &placed)
{
    const platform::MoveResult moved = platform::moveToFreeName(
        root, QFile::decodeName(temporary),
        [&](int suffix) {
            return suffix == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(suffix);
        },
        1000);
    if (moved.error == EEXIST)
        return QStringLiteral("cannot name the folder of %1 in %2: every name is taken")
            .arg(base, shownRoot);
    if (!moved.moved())
        return QStringLiteral("cannot rename %1/%2 to %3: %4")
            .arg(shownRoot, QString::fromLocal8Bit(temporary), moved.name, systemText(moved.error));
    placed = shownRoot + QLatin1Char('/') + moved.name;
    if (moved.syncError != 0)
        return QStringLiteral("cannot sync %1: %2").arg(shownRoot, systemText(moved.syncError));
    return QString();
}

QString checkRecord(const DownloadRecord &record)
{
    if (record.kind != QLatin1String("shots") && record.kind != QLatin1String("bfm"))
        return QStringLiteral("the kind \"%1\" is neither shots nor bfm").arg(record.kind);
    if (!record.startedUtc.isValid())
        return QStringLiteral("the start time is not valid");
    if (record.memory.size() != kMemoryBytes || record.arrived.size() != kMemoryBytes)
        return QStringLiteral("the memory image has %1 bytes and %2 arrival bits, not %3")
            .arg(record.memory.size())
            .arg(record.arrived.size())
            .arg(kMemoryBytes);
    if (!record.settingsFile.isEmpty() && record.settingsNotKept)
        return QStringLiteral("the settings file is both kept and not kept");
    for (const WrittenFile &part : partsOf(record)) {
        if (part.bytes.size() > kLargestPart)
            return QStringLiteral("%1 has %2 bytes, more than the %3 a part may have")
                .arg(part.name)
                .arg(part.bytes.size())
                .arg(kLargestPart);
    }
    return QString();
}

// What a file is on disk: its device, inode, type, size and the times of its
// last change. Any write, cut, replacement or rename over it changes it.
QString stampOf(const struct stat &info)
{
    return QString::asprintf(
        "%llx:%llx:%o:%lld:%lld.%09ld:%lld.%09ld", static_cast<unsigned long long>(info.st_dev),
        static_cast<unsigned long long>(info.st_ino), unsigned(info.st_mode & S_IFMT),
        static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
        info.st_mtim.tv_nsec, static_cast<long long>(info.st_ctim.tv_sec), info.st_ctim.tv_nsec);
}

// The stamps of the parts read, by name, as they were when read; "." is the
// download's folder itself, "csv" the folder of the CSV copy.
using Stamps = QList<QPair<QString, QString>>;

// The names in an open folder, "." and ".." left out; nullopt when it cannot
// be read.
std::optional<QStringList> namesIn(int folder)
{
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = own < 0 ? nullptr : ::fdopendir(own);
    if (!dir) {
        const int error = errno;
        if (own >= 0)
            ::close(own);
        errno = error;
        return std::nullopt;
    }
    QStringList names;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << QFile::decodeName(name);
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    if (error != 0)
        return std::nullopt;
    return names;
}

// A part of a folder: a regular file of a sensible size, not a link. nullopt
// with the reason in problem otherwise, the part called name there.
std::optional<QByteArray> readPart(int folder, const QString &leaf, QString &problem,
                                   const QString &name, Stamps *stamps = nullptr)
{
    Descriptor fd(::openat(folder, encoded(leaf).constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        problem = errno == ENOENT  ? QStringLiteral("%1 is missing").arg(name)
                  : errno == ELOOP ? QStringLiteral("%1 is a link, not a file").arg(name)
                                   : QStringLiteral("%1: %2").arg(name, systemText(errno));
        return std::nullopt;
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = QStringLiteral("%1 is not a regular file").arg(name);
        return std::nullopt;
    }
    if (info.st_size > kLargestPart) {
        problem = QStringLiteral("%1 is too large (%2 bytes)").arg(name).arg(info.st_size);
        return std::nullopt;
    }
    // Taken before the bytes are read: a change meanwhile changes the stamp.
    if (stamps)
        stamps->append({name, stampOf(info)});
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = QStringLiteral("%1: %2").arg(name, systemText(errno));
            return std::nullopt;
        }
        if (got == 0)
            break; // cut short while being read
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

// What a damaged folder's name still tells: when and what.
void fromFolderName(const QString &name, ArchiveEntry &entry)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}T\\d{6}Z)-(shots|bfm)(-\\d+)?$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return;
    const QDateTime named =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (named.isValid())
        entry.startedUtc = QDateTime(named.date(), named.time(), Qt::UTC);
    entry.kind = match.captured(2);
}

QString plural(qsizetype n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The figures of the CSV copy, with the analysis of downloaded files.
void summarise(const DownloadRecord &record, ArchiveEntry &entry)
{
    if (!record.csv) {
        entry.summary = QStringLiteral("no CSV file");
    } else if (record.csv->isEmpty()) {
        entry.summary = QStringLiteral("empty CSV file"); // a unit holding nothing
    } else {
        const shots::ShotFile csv = importers::parseQuorvelCsv(*record.csv);
        if (csv.isValid() && !csv.isBowForce()) {
            int shotLines = 0;
            // Every shot line the download wrote (a 0, which it never
            // writes, among them).
            for (const shots::ShotString &string : csv.strings)
                shotLines += int(string.shots.size()) + string.skipped;
            entry.strings = int(csv.strings.size());
            entry.shots = shotLines;
            entry.summary = plural(csv.strings.size(), "string", "strings") + QStringLiteral(", ") +
                            plural(shotLines, "shot", "shots");
        } else if (csv.isValid()) {
            const analysis::BfmCurve &curve = *csv.curve;
            entry.samples = curve.sampleCount();
            entry.summary = plural(curve.sampleCount(), "sample", "samples");
            if (!curve.rows.isEmpty()) {
                entry.peakLb = analysis::bowFigures(curve).peakLb;
                entry.summary += QStringLiteral(", peak %1 lb").arg(*entry.peakLb, 0, 'f', 2);
            }
        } else {
            entry.summary = QStringLiteral("CSV file not readable: ") + csv.error;
        }
    }
    if (!record.complete)
        entry.summary += QStringLiteral(", incomplete");
}

} // namespace

QString archiveRoot()
{
    const QString data = platform::dataFolder();
    return data.isEmpty() ? QString() : data + QStringLiteral("/downloads");
}

QList<WrittenFile> writtenFiles(const DownloadRecord &record)
{
    const RecordFiles files = filesOf(record);
    QList<WrittenFile> written;
    if (record.report)
        written.append({files.report, *record.report, QString()});
    if (record.log)
        written.append({files.log, *record.log, QString()});
    if (record.csv) {
        WrittenFile csv{files.csv, *record.csv, QString()};
        if (csv.name == record.kind + QLatin1String(".txt") ||
            csv.name == record.kind + QLatin1String(".log")) {
            csv.writtenAs = csv.name;
            csv.name = QFileInfo(csv.name).completeBaseName() + QStringLiteral(" (csv).csv");
        }
        written.append(csv);
    }
    return written;
}

QStringList existingNames(const QString &folder, const QList<WrittenFile> &files)
{
    QStringList existing;
    for (const WrittenFile &file : files) {
        struct stat info;
        if (::lstat(encoded(folder + QLatin1Char('/') + file.name).constData(), &info) == 0)
            existing << file.name;
    }
    return existing;
}

namespace
{

// Writes the file of the name in the folder, through an AtomicFile made
// relative to it (a temporary file of its own, synced, renamed, the folder
// synced): a name taken meanwhile is not replaced; with replace, whatever
// file or link stands under the name is replaced by it, never followed.
QString exportFile(int folder, const QString &shownFolder, const WrittenFile &file, bool replace)
{
    const QString shown = shownFolder + QLatin1Char('/') + file.name;
    platform::AtomicFile out(folder, file.name, shown,
                             replace ? platform::AtomicFile::Existing::ReplaceAnyFile
                                     : platform::AtomicFile::Existing::Refuse);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot create %1: %2").arg(shown, out.reason());
    out.write(file.bytes);
    out.commit();
    return out.error(); // "cannot write SHOWN: reason"
}

} // namespace

namespace
{

// inTheWay() in the folder open as dir.
QString inTheWayAt(int dir, const QString &shown, const QList<WrittenFile> &files, bool overwrite)
{
    for (const WrittenFile &file : files) {
        struct stat info;
        if (::fstatat(dir, encoded(file.name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!overwrite)
            return QStringLiteral("%1/%2 already exists").arg(shown, file.name);
        if (S_ISDIR(info.st_mode))
            return QStringLiteral("%1/%2 is a folder").arg(shown, file.name);
    }
    return QString();
}

} // namespace

QString inTheWay(const QString &folder, const QList<WrittenFile> &files, bool overwrite)
{
    const QString shown = QDir::cleanPath(folder);
    const Descriptor dir(::open(encoded(shown).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return QStringLiteral("cannot open %1: %2").arg(shown, systemText(errno));
    return inTheWayAt(dir.get(), shown, files, overwrite);
}

ExportResult exportFiles(const QString &folder, const QList<WrittenFile> &files, bool overwrite,
                         LinkedFolder linked)
{
    ExportResult result;
    const QString shown = QDir::cleanPath(folder);
    Descriptor dir(
        ::open(encoded(shown).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC |
                                               (linked == LinkedFolder::Refuse ? O_NOFOLLOW : 0)));
    if (!dir.valid()) {
        const int error = errno;
        struct stat info;
        result.error = ::lstat(encoded(shown).constData(), &info) == 0 && S_ISLNK(info.st_mode)
                           ? QStringLiteral("%1 is a symbolic link, not a folder").arg(shown)
                           : QStringLiteral("cannot open %1: %2").arg(shown, systemText(error));
        return result;
    }
    if (QString problem = inTheWayAt(dir.get(), shown, files, overwrite); !problem.isEmpty()) {
        result.error = problem;
        return result;
    }
    for (const WrittenFile &file : files) {
        if (QString problem = exportFile(dir.get(), shown, file, overwrite); !problem.isEmpty()) {
            result.error = problem;
            return result;
        }
        result.written << file.name;
    }
    return result;
}

DownloadArchive::DownloadArchive(const QString &root)
    : m_root(root.isEmpty() ? QString() : QDir::cleanPath(root))
{
}

WriteResult DownloadArchive::write(const DownloadRecord &record) const
{
    if (m_root.isEmpty())
        return {QString(), noPlaceText()};
    if (QString problem = checkRecord(record); !problem.isEmpty())
        return {QString(), QStringLiteral("cannot archive the download: ") + problem};
    if (QString problem = platform::makeFolders(m_root, 0700); !problem.isEmpty())
        return {QString(), problem};
    Descriptor root(::open(encoded(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return {QString(), QStringLiteral("cannot open %1: %2").arg(m_root, systemText(errno))};
    removeAbandoned(m_root);

    const QString base =
        record.startedUtc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) +
        QLatin1Char('-') + record.kind;
    QByteArray temporary;
    Descriptor folder; // holds the lock until the folder is in place
    if (QString problem = makeLockedFolder(
            m_root, QStringLiteral(".tmp-") + base + QLatin1Char('-'), temporary, folder);
        !problem.isEmpty())
        return {QString(), problem};
    const QString shownTemporary = QFile::decodeName(temporary);
    const QByteArray temporaryName = temporary.mid(temporary.lastIndexOf('/') + 1);

    QString problem = writeParts(folder.get(), shownTemporary, record);
    QString placed;
    if (problem.isEmpty())
        problem = moveIntoPlace(root.get(), m_root, temporaryName, base, placed);
    if (!problem.isEmpty() && placed.isEmpty()) {
        QDir(shownTemporary).removeRecursively();
        return {QString(), problem};
    }
    folder.reset();
    if (!problem.isEmpty()) // in place, but the rename may not survive a power cut
        return {QString(), problem};
    return {placed, QString()};
}

namespace
{

ReadResult readFolder(const QString &folder, Stamps *stamps)
{
    ReadResult result;
    Descriptor fd(
        ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        result.damage =
            errno == ENOTDIR || errno == ELOOP ? QStringLiteral("not a folder") : systemText(errno);
        return result;
    }
    // Taken first: a file added, removed or renamed in the folder meanwhile
    // changes it.
    const auto stampFolder = [&](int folderFd, const QString &name) {
        struct stat info;
        if (stamps && ::fstat(folderFd, &info) == 0)
            stamps->append({name, stampOf(info)});
    };
    stampFolder(fd.get(), QStringLiteral("."));
    DownloadRecord &record = result.record;
    QString &damage = result.damage;
    const QString recordName = QStringLiteral("record.json");
    const std::optional<QByteArray> json =
        readPart(fd.get(), recordName, damage, recordName, stamps);
    if (!json) {
        if (damage == QLatin1String("record.json is missing"))
            damage = QStringLiteral("not a Quorvel download (no record.json)");
        return result;
    }
    RecordFiles files;
    if (damage = parseRecordJson(*json, record, files); !damage.isEmpty())
        return result;
    result.verifiable = files.format != kUncheckedFormatVersion;
    QHash<QString, FileDigest> manifest;
    for (const ManifestEntry &entry : files.manifest)
        manifest.insert(entry.name, entry.digest);

    // Each part is read and its form checked first (the more telling reason),
    // then its size and SHA-256 against the manifest.
    Descriptor csvFolder;
    bool csvFolderTried = false;
    QStringList partsRead;
    const auto fail = [&](const QString &name, const QString &reason) {
        result.damagedParts.append({name, reason});
        return std::optional<QByteArray>();
    };
    const auto part = [&](const QString &name) -> std::optional<QByteArray> {
        partsRead << name;
        int in = fd.get();
        QString leaf = name;
        if (name.startsWith(kCsvFolder + QLatin1Char('/'))) {
            if (!csvFolderTried) {
                csvFolderTried = true;
                csvFolder = Descriptor(::openat(fd.get(), encoded(kCsvFolder).constData(),
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (csvFolder.valid())
                    stampFolder(csvFolder.get(), kCsvFolder);
            }
            if (!csvFolder.valid())
                return fail(name, QStringLiteral("the folder csv is missing"));
            in = csvFolder.get();
            leaf = name.mid(kCsvFolder.size() + 1);
        }
        QString problem;
        std::optional<QByteArray> bytes = readPart(in, leaf, problem, name, stamps);
        if (!bytes)
            return fail(name, problem);
        return bytes;
    };
    const auto verified = [&](const QString &name,
                              const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        if (!bytes || !result.verifiable)
            return bytes;
        const auto listed = manifest.constFind(name);
        if (listed == manifest.cend())
            return fail(name, QStringLiteral("%1 is not in the manifest of record.json").arg(name));
        if (bytes->size() != listed->size)
            return fail(name, QStringLiteral("%1 has %2 bytes, not %3")
                                  .arg(name)
                                  .arg(bytes->size())
                                  .arg(listed->size));
        if (digestOf(*bytes) != *listed)
            return fail(name, QStringLiteral("%1 was changed since the download: its SHA-256 is "
                                             "not the one recorded")
                                  .arg(name));
        return bytes;
    };
    const auto sized = [&](const QString &name, std::optional<QByteArray> bytes, qsizetype size) {
        if (bytes && bytes->size() != size)
            return fail(
                name,
                QStringLiteral("%1 has %2 bytes, not %3").arg(name).arg(bytes->size()).arg(size));
        return bytes;
    };

    const QString framesName = QStringLiteral("frames.json");
    std::optional<QByteArray> frames = part(framesName);
    if (frames) {
        if (QString problem = parseFramesJson(*frames, record.frames); !problem.isEmpty())
            frames = fail(framesName, problem);
    }
    const bool framesWhole = verified(framesName, frames).has_value();
    const QString memoryName = QStringLiteral("memory.bin");
    const std::optional<QByteArray> memory =
        verified(memoryName, sized(memoryName, part(memoryName), kMemoryBytes));
    const QString arrivedName = QStringLiteral("arrived.bin");
    const std::optional<QByteArray> arrived =
        verified(arrivedName, sized(arrivedName, part(arrivedName), kArrivedBytes));
    if (memory)
        record.memory = *memory;
    if (arrived)
        record.arrived = QBitArray::fromBits(arrived->constData(), kMemoryBytes);
    result.sourceWhole = framesWhole;
    result.imageWhole = memory && arrived;

    const auto kept = [&](const QString &name) -> std::optional<QByteArray> {
        if (name.isEmpty())
            return std::nullopt;
        return verified(name, part(name));
    };
    record.settingsFile = kept(files.settings).value_or(QByteArray());
    record.report = kept(files.report);
    record.log = kept(files.log);
    record.csv = kept(files.csv.isEmpty() ? QString() : kCsvFolder + QLatin1Char('/') + files.csv);

    if (result.verifiable) {
        // The manifest and the folder must agree: every file it lists is
        // there and whole (one this version names no use for too), and the
        // folder holds nothing else.
        QStringList listed{recordName};
        for (const ManifestEntry &entry : std::as_const(files.manifest)) {
            if (!partsRead.contains(entry.name))
                verified(entry.name, part(entry.name));
            listed << entry.name;
            if (entry.name.startsWith(kCsvFolder + QLatin1Char('/')))
                listed << kCsvFolder;
        }
        const auto unlisted = [&](int in, const QString &prefix) {
            const std::optional<QStringList> names = namesIn(in);
            if (!names) {
                fail(prefix.isEmpty() ? QStringLiteral(".") : prefix,
                     QStringLiteral("the folder %1 cannot be listed: %2")
                         .arg(prefix.isEmpty() ? folder : prefix, systemText(errno)));
                return;
            }
            QStringList sorted = *names;
            sorted.sort();
            for (const QString &name : std::as_const(sorted)) {
                if (!listed.contains(prefix + name))
                    fail(prefix + name,
                         QStringLiteral("%1 is in the folder but not in the manifest of "
                                        "record.json")
                             .arg(prefix + name));
            }
        };
        unlisted(fd.get(), QString());
        if (csvFolder.valid())
            unlisted(csvFolder.get(), kCsvFolder + QLatin1Char('/'));
    }

    QStringList reasons;
    for (const DamagedPart &damaged : std::as_const(result.damagedParts))
        reasons << damaged.reason;
    damage = reasons.join(QStringLiteral("; "));
    // The CSV copy keeps its own name: the path the record names must end in it.
    if (damage.isEmpty() && !files.csv.isEmpty() && filesOf(record).csv != files.csv) {
        damage = QStringLiteral("record.json: the CSV copy %1 is not the file of %2")
                     .arg(files.csv, record.csvPath);
        result.sourceWhole = false;
    }
    return result;
}

ArchiveEntry entryOf(const QString &folder, Stamps *stamps)
{
    ArchiveEntry entry;
    entry.folder = folder;
    const ReadResult read = readFolder(folder, stamps);
    entry.verifiable = read.verifiable;
    if (!read.ok()) {
        entry.damage = read.damage;
        fromFolderName(QFileInfo(folder).fileName(), entry);
        return entry;
    }
    entry.startedUtc = read.record.startedUtc;
    entry.kind = read.record.kind;
    entry.complete = read.record.complete;
    if (read.record.csv)
        entry.csvFile =
            folder + QLatin1Char('/') + kCsvFolder + QLatin1Char('/') + filesOf(read.record).csv;
    summarise(read.record, entry);
    if (!read.verifiable)
        entry.summary += QStringLiteral(", not verifiable");
    return entry;
}

// The downloads found whole and checked, by folder name, with the stamps of
// everything in their folders as it was checked: a download whose folder
// holds exactly the entries stamped, every one with the same stamp, still is
// what was checked, and is not read and hashed again. An entry the record
// does not stamp (a file added, or a stamp dropped from the record) has the
// download checked in full. Kept in the root as ".verified.json", written
// through an AtomicFile; anything odd in it counts as nothing, and one that
// is not a regular file is neither read nor written.
class VerifiedCache
{
public:
    explicit VerifiedCache(const QString &root) : m_path(root + QStringLiteral("/.verified.json"))
    {
        if (const QString reason = platform::notWritableReason(m_path); !reason.isEmpty()) {
            m_problem = QStringLiteral("%1 is neither read nor written (%2); every download is "
                                       "checked in full")
                            .arg(m_path, reason);
            return;
        }
        const platform::FileContent input = platform::readRegularFile(m_path, kLargestPart);
        if (!input.error.isEmpty())
            return; // missing or unreadable: rebuilt from the checks
        const QJsonObject object = QJsonDocument::fromJson(input.bytes).object();
        if (object.value(QLatin1String("version")).toInt() == kVersion)
            m_entries = object.value(QLatin1String("entries")).toObject();
    }

    // The entry of the folder when everything in it is as it was checked.
    std::optional<ArchiveEntry> find(const QString &root, const QString &name) const
    {
        const QJsonObject cached = m_entries.value(name).toObject();
        QHash<QString, QString> stamps;
        for (const QJsonValue &stamp : cached.value(QLatin1String("stamps")).toArray()) {
            const QJsonArray pair = stamp.toArray();
            if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
                return std::nullopt;
            stamps.insert(pair.at(0).toString(), pair.at(1).toString());
        }
        if (!stamps.contains(QStringLiteral(".")) ||
            !stamps.contains(QStringLiteral("record.json")))
            return std::nullopt;
        const QString folder = root + QLatin1Char('/') + name;
        for (auto stamp = stamps.cbegin(); stamp != stamps.cend(); ++stamp) {
            struct stat info;
            if (::lstat(encoded(folder + QLatin1Char('/') + stamp.key()).constData(), &info) != 0 ||
                stampOf(info) != stamp.value())
                return std::nullopt;
        }
        // Every entry of the folder (and of its csv folder) must be stamped.
        const auto covered = [&](const QString &sub, const QString &prefix) {
            const Descriptor fd(::open(encoded(folder + sub).constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const std::optional<QStringList> names = fd.valid() ? namesIn(fd.get()) : std::nullopt;
            if (!names)
                return false;
            for (const QString &entry : *names) {
                if (!stamps.contains(prefix + entry))
                    return false;
            }
            return true;
        };
        if (!covered(QString(), QString()) ||
            (stamps.contains(kCsvFolder) &&
             !covered(QLatin1Char('/') + kCsvFolder, kCsvFolder + QLatin1Char('/'))))
            return std::nullopt;

        ArchiveEntry entry;
        entry.folder = folder;
        entry.startedUtc = QDateTime::fromString(
            cached.value(QLatin1String("started_utc")).toString(), Qt::ISODateWithMs);
        entry.kind = cached.value(QLatin1String("kind")).toString();
        entry.complete = cached.value(QLatin1String("complete")).toBool();
        entry.summary = cached.value(QLatin1String("summary")).toString();
        const auto number = [&](const char *key) {
            const QJsonValue value = cached.value(QLatin1String(key));
            return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
        };
        if (const auto n = number("strings"))
            entry.strings = int(*n);
        if (const auto n = number("shots"))
            entry.shots = int(*n);
        if (const auto n = number("samples"))
            entry.samples = int(*n);
        entry.peakLb = number("peak_lb");
        if (cached.value(QLatin1String("csv")).isString())
            entry.csvFile =
                folder + QLatin1Char('/') + cached.value(QLatin1String("csv")).toString();
        if (!entry.startedUtc.isValid() || entry.kind.isEmpty())
            return std::nullopt;
        return entry;
    }

    // Keeps a download found whole, or forgets one that is not.
    void keep(const QString &name, const ArchiveEntry &entry, const Stamps &stamps)
    {
        const auto optional = [](const auto &value) {
            return value ? QJsonValue(*value) : QJsonValue();
        };
        if (entry.isDamaged() || !entry.verifiable) {
            m_changed |= m_entries.contains(name);
            m_entries.remove(name);
            return;
        }
        QJsonArray stampList;
        for (const auto &[part, stamp] : stamps)
            stampList.append(QJsonArray{part, stamp});
        const QString prefix = entry.folder + QLatin1Char('/');
        m_entries.insert(name,
                         QJsonObject{
                             {"stamps", stampList},
                             {"started_utc", entry.startedUtc.toUTC().toString(Qt::ISODateWithMs)},
                             {"kind", entry.kind},
                             {"complete", entry.complete},
                             {"summary", entry.summary},
                             {"strings", optional(entry.strings)},
                             {"shots", optional(entry.shots)},
                             {"samples", optional(entry.samples)},
                             {"peak_lb", optional(entry.peakLb)},
                             {"csv", entry.csvFile.startsWith(prefix)
                                         ? QJsonValue(entry.csvFile.mid(prefix.size()))
                                         : QJsonValue()},
                         });
        m_changed = true;
    }

    // Forgets the folders that are gone.
    void keepOnly(const QStringList &names)
    {
        for (const QString &name : m_entries.keys()) {
            if (!names.contains(name)) {
                m_entries.remove(name);
                m_changed = true;
            }
        }
    }

    // Best effort: an archive whose record cannot be written is still
    // listed, and that is said.
    void save()
    {
        if (!m_changed || !m_problem.isEmpty())
            return;
        const QString error = platform::writeFileAtomically(
            m_path,
            QJsonDocument(QJsonObject{{"version", kVersion}, {"entries", m_entries}})
                .toJson(QJsonDocument::Compact),
            platform::AtomicFile::Existing::Replace, 0600);
        if (!error.isEmpty())
            m_problem = QStringLiteral("the record of checked downloads is not kept (%1); they "
                                       "are checked in full again next time")
                            .arg(error);
    }

    // Why the record could not be used or kept; empty when it was.
    QString problem() const { return m_problem; }

private:
    // 2: the folders are stamped too, and must hold only what is stamped.
    static constexpr int kVersion = 2;
    QString m_path;
    QJsonObject m_entries;
    bool m_changed = false;
    QString m_problem;
};

} // namespace

ReadResult DownloadArchive::read(const QString &folder)
{
    return readFolder(folder, nullptr);
}

ArchiveEntry DownloadArchive::entry(const QString &folder)
{
    return entryOf(folder, nullptr);
}

ListResult DownloadArchive::list() const
{
    ListResult result;
    if (m_root.isEmpty()) {
        result.error = noPlaceText();
        return result;
    }
    Descriptor root(::open(encoded(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        if (errno != ENOENT) // never written: an empty archive
            result.error =
                QStringLiteral("cannot read the archive %1: %2").arg(m_root, systemText(errno));
        return result;
    }
    removeAbandoned(m_root);
    const std::optional<QStringList> entries = namesIn(root.get());
    if (!entries) {
        result.error =
            QStringLiteral("cannot read the archive %1: %2").arg(m_root, systemText(errno));
        return result;
    }
    // The download folders: hidden ones are the archive's own work.
    QStringList names;
    for (const QString &name : *entries) {
        struct stat info;
        if (!name.startsWith(QLatin1Char('.')) &&
            ::fstatat(root.get(), encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode))
            names << name;
    }
    VerifiedCache verified(m_root);
    for (const QString &name : std::as_const(names)) {
        if (std::optional<ArchiveEntry> cached = verified.find(m_root, name)) {
            result.entries.append(*cached);
            continue;
        }
        Stamps stamps;
        result.entries.append(entryOf(m_root + QLatin1Char('/') + name, &stamps));
        verified.keep(name, result.entries.last(), stamps);
    }
    verified.keepOnly(names);
    verified.save();
    if (!verified.problem().isEmpty())
        result.notes << verified.problem();
    // Newest first; folders of unknown time last, by name.
    std::sort(result.entries.begin(), result.entries.end(),
              [](const ArchiveEntry &a, const ArchiveEntry &b) {
                  if (a.startedUtc.isValid() != b.startedUtc.isValid())
                      return a.startedUtc.isValid();
                  if (a.startedUtc != b.startedUtc)
                      return a.startedUtc > b.startedUtc;
                  return a.folder > b.folder;
              });
    return result;
}

QString DownloadArchive::remove(const QString &folder) const
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString name = QFileInfo(path).fileName();
    const QString root = m_root.isEmpty() ? QString() : QFileInfo(m_root).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    struct stat info;
    if (root.isEmpty() || parent != root || !isPlainFileName(name) ||
        name.startsWith(QLatin1Char('.')) || ::lstat(encoded(path).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a download folder in %2").arg(folder, m_root);
    // Out of the list at once; then its content. The removing folder is
    // locked meanwhile, so that only one left by a dead process is cleaned.
    QByteArray removing;
    Descriptor lock;
    if (QString problem = makeLockedFolder(root, QStringLiteral(".removing-"), removing, lock);
        !problem.isEmpty())
        return QStringLiteral("cannot remove %1: %2").arg(folder, problem);
    const QString aside = QFile::decodeName(removing) + QStringLiteral("/") + name;
    if (const platform::MoveResult moved = platform::moveToFreeName(
            AT_FDCWD, path, [&](int) { return aside; }, 1);
        !moved.moved()) {
        ::rmdir(removing.constData());
        return QStringLiteral("cannot remove %1: %2").arg(folder, systemText(moved.error));
    }
    if (!QDir(QFile::decodeName(removing)).removeRecursively())
        return QStringLiteral("cannot remove all of %1 (left in %2)")
            .arg(folder, QFile::decodeName(removing));
    return QString();
}

} // namespace archive
