#include "archive/DownloadArchive.h"

#include "analysis/BowAnalysis.h"
#include "analysis/DownloadCsv.h"
#include "analysis/ShotStatistics.h"
#include "archive/RecordFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace archive
{

namespace
{

constexpr int kArrivedBytes = kMemoryBytes / 8;
// No part of a download comes near this; a bigger file is not one of ours.
constexpr qint64 kLargestPart = 64 * 1024 * 1024;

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
    int get() const { return m_fd; }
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

// Makes every missing folder of the path, private to the user; folders
// that exist are left as they are.
QString makeFolders(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString prefix = slash < 0 ? clean : clean.left(slash);
        if (::mkdir(encoded(prefix).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1: %2").arg(prefix, systemText(errno));
        if (slash < 0)
            break;
        from = slash + 1;
    }
    struct stat info;
    if (::stat(encoded(clean).constData(), &info) != 0)
        return QStringLiteral("cannot use %1: %2").arg(clean, systemText(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("cannot use %1: %2").arg(clean, systemText(ENOTDIR));
    return QString();
}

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

// Every part of the record into the (new, empty) folder.
QString writeParts(int folder, const QString &shown, const DownloadRecord &record)
{
    const RecordFiles files = filesOf(record);
    const QByteArray arrived = QByteArray(record.arrived.bits(), kArrivedBytes);
    const QList<WrittenFile> parts{
        {QStringLiteral("record.json"), recordJson(record)},
        {QStringLiteral("frames.json"), framesJson(record.frames)},
        {QStringLiteral("memory.bin"), record.memory},
        {QStringLiteral("arrived.bin"), arrived},
    };
    std::vector<UnsyncedFile> unsynced;
    for (const WrittenFile &part : parts) {
        if (QString problem = writeFileAt(folder, shown, part.name, part.bytes, unsynced);
            !problem.isEmpty())
            return problem;
    }
    if (!files.settings.isEmpty()) {
        if (QString problem =
                writeFileAt(folder, shown, files.settings, record.settingsFile, unsynced);
            !problem.isEmpty())
            return problem;
    }
    for (const auto &[name, bytes] :
         {std::pair{files.report, record.report}, std::pair{files.log, record.log}}) {
        if (!bytes)
            continue;
        if (QString problem = writeFileAt(folder, shown, name, *bytes, unsynced);
            !problem.isEmpty())
            return problem;
    }
    if (record.csv) {
        const QString shownCsv = shown + QLatin1Char('/') + kCsvFolder;
        if (::mkdirat(folder, encoded(kCsvFolder).constData(), 0700) != 0)
            return QStringLiteral("cannot create %1: %2").arg(shownCsv, systemText(errno));
        Descriptor csvFolder(::openat(folder, encoded(kCsvFolder).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!csvFolder.valid())
            return QStringLiteral("cannot open %1: %2").arg(shownCsv, systemText(errno));
        if (QString problem =
                writeFileAt(csvFolder.get(), shownCsv, files.csv, *record.csv, unsynced);
            !problem.isEmpty())
            return problem;
        unsynced.push_back({std::move(csvFolder), shownCsv});
    }
    if (QString problem = syncAll(unsynced); !problem.isEmpty())
        return problem;
    return syncFolder(folder, shown);
}

// Renames the written folder to the first free name of base, base-2,
// base-3 ...; never over a folder that is there.
QString moveIntoPlace(int root, const QString &shownRoot, const QByteArray &temporary,
                      const QString &base, QString &placed)
{
    for (int suffix = 1; suffix <= 1000; ++suffix) {
        const QString name = suffix == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(suffix);
        int result = ::renameat2(root, temporary.constData(), root, encoded(name).constData(),
                                 RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: look first. A
            // folder there is not empty, so the rename would not go over it.
            struct stat info;
            if (::fstatat(root, encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                errno = EEXIST;
            } else {
                result = ::renameat(root, temporary.constData(), root, encoded(name).constData());
            }
        }
        if (result == 0) {
            placed = shownRoot + QLatin1Char('/') + name;
            return QString();
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            return QStringLiteral("cannot rename %1/%2 to %3: %4")
                .arg(shownRoot, QString::fromLocal8Bit(temporary), name, systemText(errno));
    }
    return QStringLiteral("cannot name the folder of %1 in %2: every name is taken")
        .arg(base, shownRoot);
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
    return QString();
}

// A part of a folder: a regular file of a sensible size, not a link. nullopt
// with the reason in problem otherwise.
std::optional<QByteArray> readPart(int folder, const QString &name, QString &problem)
{
    Descriptor fd(::openat(folder, encoded(name).constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        problem = errno == ENOENT ? QStringLiteral("%1 is missing").arg(name)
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
        const analysis::DownloadCsv csv = analysis::parseDownloadCsv(*record.csv);
        if (csv.kind == analysis::CsvKind::Shots) {
            int shots = 0;
            for (const analysis::ShotString &string : csv.strings)
                shots += analysis::stringStatistics(string.velocities).n;
            entry.strings = int(csv.strings.size());
            entry.shots = shots;
            entry.summary = plural(csv.strings.size(), "string", "strings") + QStringLiteral(", ") +
                            plural(shots, "shot", "shots");
        } else if (csv.kind == analysis::CsvKind::Bfm) {
            entry.samples = csv.curve.sampleCount();
            entry.summary = plural(csv.curve.sampleCount(), "sample", "samples");
            if (!csv.curve.rows.isEmpty()) {
                entry.peakLb = analysis::bowFigures(csv.curve).peakLb;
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
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // Relative paths are invalid there and to be ignored.
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/quorvel/downloads"));
}

QList<WrittenFile> writtenFiles(const DownloadRecord &record)
{
    const RecordFiles files = filesOf(record);
    QList<WrittenFile> written;
    if (record.report)
        written.append({files.report, *record.report});
    if (record.log)
        written.append({files.log, *record.log});
    if (record.csv)
        written.append({files.csv, *record.csv});
    return written;
}

DownloadArchive::DownloadArchive(const QString &root) : m_root(QDir::cleanPath(root)) {}

WriteResult DownloadArchive::write(const DownloadRecord &record) const
{
    if (QString problem = checkRecord(record); !problem.isEmpty())
        return {QString(), QStringLiteral("cannot archive the download: ") + problem};
    if (QString problem = makeFolders(m_root); !problem.isEmpty())
        return {QString(), problem};
    Descriptor root(::open(encoded(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return {QString(), QStringLiteral("cannot open %1: %2").arg(m_root, systemText(errno))};

    const QString base =
        record.startedUtc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) +
        QLatin1Char('-') + record.kind;
    QByteArray temporary =
        encoded(m_root + QStringLiteral("/.tmp-") + base + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(temporary.data()))
        return {QString(),
                QStringLiteral("cannot create a folder in %1: %2").arg(m_root, systemText(errno))};
    const QString shownTemporary = QFile::decodeName(temporary);
    const QByteArray temporaryName = temporary.mid(temporary.lastIndexOf('/') + 1);

    QString problem;
    {
        Descriptor folder(
            ::open(temporary.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        problem = folder.valid()
                      ? writeParts(folder.get(), shownTemporary, record)
                      : QStringLiteral("cannot open %1: %2").arg(shownTemporary, systemText(errno));
    }
    QString placed;
    if (problem.isEmpty())
        problem = moveIntoPlace(root.get(), m_root, temporaryName, base, placed);
    if (!problem.isEmpty()) {
        QDir(shownTemporary).removeRecursively();
        return {QString(), problem};
    }
    // The rename itself must reach the disk too.
    if (QString synced = syncFolder(root.get(), m_root); !synced.isEmpty())
        return {QString(), synced};
    return {placed, QString()};
}

ReadResult DownloadArchive::read(const QString &folder)
{
    ReadResult result;
    Descriptor fd(
        ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        result.damage =
            errno == ENOTDIR || errno == ELOOP ? QStringLiteral("not a folder") : systemText(errno);
        return result;
    }
    DownloadRecord &record = result.record;
    QString &damage = result.damage;
    const std::optional<QByteArray> json =
        readPart(fd.get(), QStringLiteral("record.json"), damage);
    if (!json) {
        if (damage == QLatin1String("record.json is missing"))
            damage = QStringLiteral("not a Quorvel download (no record.json)");
        return result;
    }
    RecordFiles files;
    if (damage = parseRecordJson(*json, record, files); !damage.isEmpty())
        return result;
    const std::optional<QByteArray> frames =
        readPart(fd.get(), QStringLiteral("frames.json"), damage);
    if (!frames)
        return result;
    if (damage = parseFramesJson(*frames, record.frames); !damage.isEmpty())
        return result;

    const std::optional<QByteArray> memory =
        readPart(fd.get(), QStringLiteral("memory.bin"), damage);
    if (!memory)
        return result;
    if (memory->size() != kMemoryBytes) {
        damage =
            QStringLiteral("memory.bin has %1 bytes, not %2").arg(memory->size()).arg(kMemoryBytes);
        return result;
    }
    record.memory = *memory;
    const std::optional<QByteArray> arrived =
        readPart(fd.get(), QStringLiteral("arrived.bin"), damage);
    if (!arrived)
        return result;
    if (arrived->size() != kArrivedBytes) {
        damage = QStringLiteral("arrived.bin has %1 bytes, not %2")
                     .arg(arrived->size())
                     .arg(kArrivedBytes);
        return result;
    }
    record.arrived = QBitArray::fromBits(arrived->constData(), kMemoryBytes);

    const auto optionalPart = [&](const QString &name, int in) -> std::optional<QByteArray> {
        if (name.isEmpty() || !damage.isEmpty())
            return std::nullopt;
        return readPart(in, name, damage);
    };
    record.settingsFile = optionalPart(files.settings, fd.get()).value_or(QByteArray());
    record.report = optionalPart(files.report, fd.get());
    record.log = optionalPart(files.log, fd.get());
    if (!files.csv.isEmpty() && damage.isEmpty()) {
        Descriptor csvFolder(::openat(fd.get(), encoded(kCsvFolder).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!csvFolder.valid())
            damage = QStringLiteral("the folder csv is missing");
        else if (record.csv = readPart(csvFolder.get(), files.csv, damage); !record.csv)
            damage = kCsvFolder + QLatin1Char('/') + damage;
    }
    // The CSV copy keeps its own name: the path the record names must end in it.
    if (damage.isEmpty() && record.csv && filesOf(record).csv != files.csv)
        damage = QStringLiteral("record.json: the CSV copy %1 is not the file of %2")
                     .arg(files.csv, record.csvPath);
    return result;
}

ArchiveEntry DownloadArchive::entry(const QString &folder)
{
    ArchiveEntry entry;
    entry.folder = folder;
    const ReadResult read = DownloadArchive::read(folder);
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
    return entry;
}

QList<ArchiveEntry> DownloadArchive::list() const
{
    QList<ArchiveEntry> entries;
    const QDir root(m_root);
    for (const QString &name :
         root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!name.startsWith(QLatin1Char('.')))
            entries.append(entry(root.filePath(name)));
    }
    // Newest first; folders of unknown time last, by name.
    std::sort(entries.begin(), entries.end(), [](const ArchiveEntry &a, const ArchiveEntry &b) {
        if (a.startedUtc.isValid() != b.startedUtc.isValid())
            return a.startedUtc.isValid();
        if (a.startedUtc != b.startedUtc)
            return a.startedUtc > b.startedUtc;
        return a.folder > b.folder;
    });
    return entries;
}

QString DownloadArchive::remove(const QString &folder) const
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString name = QFileInfo(path).fileName();
    const QString root = QFileInfo(m_root).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    struct stat info;
    if (root.isEmpty() || parent != root || !isPlainFileName(name) ||
        name.startsWith(QLatin1Char('.')) || ::lstat(encoded(path).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a download folder in %2").arg(folder, m_root);
    // Out of the list at once; then its content.
    QByteArray removing = encoded(root + QStringLiteral("/.removing-XXXXXX"));
    if (!::mkdtemp(removing.data()))
        return QStringLiteral("cannot remove %1: %2").arg(folder, systemText(errno));
    const QString aside = QFile::decodeName(removing) + QStringLiteral("/") + name;
    if (::rename(encoded(path).constData(), encoded(aside).constData()) != 0) {
        const int error = errno;
        ::rmdir(removing.constData());
        return QStringLiteral("cannot remove %1: %2").arg(folder, systemText(error));
    }
    if (!QDir(QFile::decodeName(removing)).removeRecursively())
        return QStringLiteral("cannot remove all of %1 (left in %2)")
            .arg(folder, QFile::decodeName(removing));
    return QString();
}

} // namespace archive
