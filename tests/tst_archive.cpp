// The download archive on a real file system: a record written and read back
// whole, private folders and files, no temporary folder left behind by a
// write that went through or one that failed, folder names by UTC time and
// kind, the archive's place from the environment, damaged folders listed as
// such beside good ones, and removal only inside the archive.

#include "archive/DownloadArchive.h"
#include "archive/RecordFormat.h"
#include "support/ArchiveRecords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using archive::DownloadArchive;
using archive::DownloadRecord;
using testsupport::demoRecord;

namespace
{

const QDateTime kMorning(QDate(2026, 12, 17), QTime(8, 45, 12, 345), Qt::UTC);

// Renders every field of a broken-down time, including weekday, day of year, DST flag and GMT
// offset, so a read-back local time that differs in any of them shows up in difference(). Year and
// month are printed raw, as the struct holds them, since only equality matters here.
QString timeText(const std::tm &t)
{
    return QString::asprintf("%d-%d-%d %d:%d:%d wday %d yday %d dst %d off %ld", t.tm_year,
                             t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday,
                             t.tm_yday, t.tm_isdst, t.tm_gmtoff);
}

// One line per frame: timestamp, kind as its integer, bytes in hex, then error code and error
// text, so two frames compare as plain text.
QString frameText(const archive::Frame &f)
{
    return QStringLiteral("%1 %2 [%3] %4 %5")
        .arg(f.atMs)
        .arg(int(f.kind))
        .arg(archive::hexText(f.bytes))
        .arg(f.error)
        .arg(f.errorText);
}

// Tells a part never written (empty optional) apart from one written empty: an empty QByteArray
// gives an empty hex string, not the placeholder.
QString fileText(const std::optional<QByteArray> &file)
{
    return file ? QString::fromLatin1(file->toHex()) : QStringLiteral("<not written>");
}

// The first field in which two records differ; empty when they are the same.
QString difference(const DownloadRecord &a, const DownloadRecord &b)
{
    // as and bs grow in step, one entry per field in the same order, so index i names the same
    // field on both sides; the loop at the end returns the first index whose texts differ.
    QStringList as, bs;
    const auto add = [&](const QString &name, const QString &x, const QString &y) {
        as << name + QLatin1String(": ") + x;
        bs << name + QLatin1String(": ") + y;
    };
    add("kind", a.kind, b.kind);
    add("started", a.startedUtc.toString(Qt::ISODateWithMs),
        b.startedUtc.toString(Qt::ISODateWithMs));
    // The counts are compared before the elements, so a record that lost a local time reports the
    // count rather than a shifted element; the element loop only covers the shorter list.
    add("local times", QString::number(a.localTimes.size()), QString::number(b.localTimes.size()));
    for (size_t i = 0; i < std::min(a.localTimes.size(), b.localTimes.size()); ++i)
        add("local time", timeText(a.localTimes[i]), timeText(b.localTimes[i]));
    add("port", a.port, b.port);
    add("version", a.programVersion, b.programVersion);
    add("settings file", a.settingsFile, b.settingsFile);
    // Settings flatten to key=value joined with ';' in list order, so the same pairs in another
    // order count as a difference.
    const auto pairs = [](const QList<QPair<QString, QString>> &list) {
        QStringList text;
        for (const auto &[key, value] : list)
            text << key + QLatin1Char('=') + value;
        return text.join(QLatin1Char(';'));
    };
    add("settings", pairs(a.settings), pairs(b.settings));
    add("debug data", QString::number(a.debugData), QString::number(b.debugData));
    add("csv path", a.csvPath, b.csvPath);
    add("memory", a.memory.toHex(), b.memory.toHex());
    // Only the number of set bits is compared here; the next field catches the same count in other
    // positions by putting the equality result on a's side against a constant 1 on b's.
    add("arrived", QString::number(a.arrived.count(true)), QString::number(b.arrived.count(true)));
    add("arrived bits", QString::number(a.arrived == b.arrived), QStringLiteral("1"));
    add("frames", QString::number(a.frames.size()), QString::number(b.frames.size()));
    for (size_t i = 0; i < std::min(a.frames.size(), b.frames.size()); ++i)
        add("frame", frameText(a.frames[i]), frameText(b.frames[i]));
    add("messages", a.messages.join(QLatin1Char('|')), b.messages.join(QLatin1Char('|')));
    add("complete", QString::number(a.complete), QString::number(b.complete));
    add("report", fileText(a.report), fileText(b.report));
    add("log", fileText(a.log), fileText(b.log));
    add("csv", fileText(a.csv), fileText(b.csv));
    for (qsizetype i = 0; i < as.size(); ++i) {
        if (as[i] != bs[i])
            return as[i] + QLatin1String("  <>  ") + bs[i];
    }
    // An empty QString means every field matched, so tests compare the result with QString() and
    // get the first differing field as the failure message.
    return QString();
}

// lstat, not stat, so a symbolic link reports its own mode rather than its target's; the mask
// 07777 keeps permission, setuid, setgid and sticky bits and drops the file type. A failed lstat
// gives 0, which never equals the 0700 or 0600 the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Hidden entries are included so leftover .tmp-* folders and .verified.json are counted; . and ..
// are left out.
QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Throws instead of returning a flag, so a helper that fails to damage a folder aborts the test
// rather than letting it pass; a short write counts as a failure.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

// Reads record.json, hands the parsed object to the caller's edit and writes it back indented; the
// checksum field is left as it was, unlike resealRecord.
void editRecord(const QString &folder, const std::function<void(QJsonObject &)> &edit)
{
    QFile file(folder + QStringLiteral("/record.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no record.json");
    // Text that is not a JSON object yields an empty object, so the edit then works on an empty
    // object instead of failing.
    QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    edit(object);
    writeBytes(file.fileName(), QJsonDocument(object).toJson());
}

// A record.json edited and sealed again with a checksum of its own, so that
// only what the edit made wrong is wrong.
void resealRecord(const QString &folder, const std::function<void(QJsonObject &)> &edit)
{
    editRecord(folder, [&](QJsonObject &o) {
        edit(o);
        // The old checksum is removed before hashing, so the SHA-256 covers the compact JSON of
        // every other key and is then stored under "checksum"; the damage row using this expects
        // only the missing file to be reported, so the reader must accept this checksum.
        o.remove("checksum");
        o["checksum"] = QString::fromLatin1(
            QCryptographicHash::hash(QJsonDocument(o).toJson(QJsonDocument::Compact),
                                     QCryptographicHash::Sha256)
                .toHex());
    });
}

void flipByte(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read test file");
    QByteArray bytes = file.readAll();
    file.close();
    // The middle byte gets its lowest bit inverted, so the size is unchanged and only a content
    // hash can notice; for a 10-byte file, byte 5 changes. The file is expected to be non-empty.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    writeBytes(path, bytes);
}

// Sets the process's umask and brings the previous one back.
class ScopedUmask
{
public:
    // umask returns the previous mask, which is kept for the destructor; the mask is process-wide
    // while this object lives.
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Limits the size of files the process may write (a write past it fails with
// EFBIG instead of raising SIGXFSZ), and lifts the limit again.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored first because its default action ends the process; ignored, a write
        // past the limit fails with EFBIG and the archive can report it. The previous handler is
        // kept for the destructor.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Only the soft limit changes and the hard limit is copied, so the limit can be lifted
        // again without privilege.
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit is lifted before the handler is restored, so no write can raise SIGXFSZ with its
    // default action while the limit still holds.
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous;
    void (*m_handler)(int);
};

// The ways a folder in the archive can be damaged, and what the archive
// must say about each.
struct Damage {
    // name is the data row's name, apply damages a freshly written folder in place, and reason is
    // the prefix the listing's damage text must start with.
    const char *name;
    void (*apply)(const QString &folder);
    const char *reason;
};

// Each entry becomes one data row of damagedFoldersAreListedAsDamaged; reasons are matched with
// startsWith, so text that follows, such as the parser's message after "is not JSON: ", need not
// match.
const Damage kDamages[] = {
    {"foreign folder",
     [](const QString &f) {
         // The folder is emptied and made again under the same name, so its name still looks like
         // a download but nothing in it came from the archive.
         QDir(f).removeRecursively();
         QDir().mkpath(f);
         writeBytes(f + "/notes.txt", "my own notes\n");
     },
     "not a Quorvel download (no record.json)"},
    {"record.json cut short",
     [](const QString &f) { writeBytes(f + "/record.json", "{\n    \"format\": 1,\n    \"ki"); },
     "record.json is not JSON: "},
    {"record.json a list", [](const QString &f) { writeBytes(f + "/record.json", "[1, 2]"); },
     "not a Quorvel download (record.json has no format version)"},
    {"unknown format version",
     [](const QString &f) { editRecord(f, [](QJsonObject &o) { o["format"] = 3; }); },
     "record.json has format version 3, which this Quorvel does not read"},
    {"unknown kind",
     [](const QString &f) { editRecord(f, [](QJsonObject &o) { o["kind"] = "chrono"; }); },
     "record.json: \"kind\" is neither \"shots\" nor \"bfm\""},
    {"start time not UTC",
     [](const QString &f) {
         // The same instant written with an offset: the time must be in UTC, not just equal to the
         // right instant.
         editRecord(f, [](QJsonObject &o) { o["started_utc"] = "2026-12-17T09:45:12.000+01:00"; });
     },
     "record.json: \"started_utc\" is not a UTC time"},
    {"month out of range",
     [](const QString &f) {
         // JSON values are edited as copies, so the changed object and array are written back
         // level by level.
         editRecord(f, [](QJsonObject &o) {
             QJsonArray times = o["local_times"].toArray();
             QJsonObject first = times[0].toObject();
             first["month"] = 13;
             times[0] = first;
             o["local_times"] = times;
         });
     },
     "record.json: local time 1: \"month\" is not a whole number in range"},
    {"CSV name leaves the folder",
     [](const QString &f) {
         editRecord(f, [](QJsonObject &o) {
             QJsonObject files = o["files"].toObject();
             // This name points out of the csv folder at another part; the reader must reject any
             // csv entry that is not a plain file name.
             files["csv"] = "../record.json";
             o["files"] = files;
         });
     },
     "record.json: files: \"csv\" is not a file name or null"},
    {"frames.json bad hex",
     [](const QString &f) {
         // Two characters, as a byte needs, but G is not a hex digit.
         writeBytes(f + "/frames.json", R"([{"at_ms": 0, "kind": "sent", "bytes": "0G"}])");
     },
     "frames.json: frame 1: \"bytes\" is not hex bytes"},
    {"frames.json missing", [](const QString &f) { QFile::remove(f + "/frames.json"); },
     "frames.json is missing"},
    {"memory.bin short",
     [](const QString &f) { writeBytes(f + "/memory.bin", QByteArray(100, 'x')); },
     "memory.bin has 100 bytes, not 8192"},
    {"memory.bin a folder",
     [](const QString &f) {
         // A folder takes the file's place, so the reader must check the entry's type, not only
         // that the name exists.
         QFile::remove(f + "/memory.bin");
         QDir(f).mkdir("memory.bin");
     },
     "memory.bin is not a regular file"},
    {"arrived.bin missing", [](const QString &f) { QFile::remove(f + "/arrived.bin"); },
     "arrived.bin is missing"},
    {"record.json a link to an endless device",
     [](const QString &f) {
         // /dev/zero never ends when read; the expected reason shows the link is refused by its
         // type before any reading.
         QFile::remove(f + "/record.json");
         QFile::link("/dev/zero", f + "/record.json");
     },
     "record.json is a link, not a file"},
    {"report missing", [](const QString &f) { QFile::remove(f + "/shots.txt"); },
     "shots.txt is missing"},
    {"CSV copy missing", [](const QString &f) { QFile::remove(f + "/csv/shots-demo.csv"); },
     "csv/shots-demo.csv is missing"},
    {"a file the manifest does not list",
     [](const QString &f) { writeBytes(f + "/extra.txt", "slipped in\n"); },
     "extra.txt is in the folder but not in the manifest of record.json"},
    {"a file in csv/ the manifest does not list",
     [](const QString &f) { writeBytes(f + "/csv/other.csv", "1,2\r\n"); },
     "csv/other.csv is in the folder but not in the manifest of record.json"},
    {"a manifest entry whose file is missing",
     [](const QString &f) {
         // The added manifest entry is resealed with a fresh checksum, so the only fault is that
         // notes.txt does not exist; its size and hash describe bytes never written.
         resealRecord(f, [](QJsonObject &o) {
             QJsonArray parts = o["parts"].toArray();
             parts.append(QJsonObject{
                 {"name", "notes.txt"},
                 {"size", 3},
                 {"sha256",
                  QString::fromLatin1(
                      QCryptographicHash::hash("abc", QCryptographicHash::Sha256).toHex())}});
             o["parts"] = parts;
         });
     },
     "notes.txt is missing"},
};

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT

private slots:
    void recordsReadBackWhole_data()
    {
        QTest::addColumn<int>("variant");
        // Each row's name lists what its variant below changes from the demo record.
        QTest::newRow("shots, every file written") << 0;
        QTest::newRow("bow force, line failed, debug data, only the log, no settings file") << 1;
        QTest::newRow("CSV path without a name, no frames, not complete") << 2;
    }
    void recordsReadBackWhole()
    {
        QFETCH(int, variant);
        QTemporaryDir dir;
        // Variant 1 starts from the broken bow-force record, the others from the shots demo.
        DownloadRecord record =
            variant == 1 ? testsupport::brokenBfmRecord(kMorning) : demoRecord("shots", kMorning);
        if (variant == 0) {
            record.messages << QStringLiteral("A box's text") << QStringLiteral("A second box");
        } else if (variant == 1) {
            record.debugData = true;
            record.settingsFile.clear();
            record.messages << QString::fromUtf8("Zwei Zeilen\nmit Umlaut: ä");
        } else if (variant == 2) {
            // A CSV path of "/" has no file name, so the copy must be named by the kind, which the
            // check at the end of this test confirms.
            record.csvPath = QStringLiteral("/");
            record.frames.clear();
            record.localTimes.clear();
            record.complete = false;
        }
        // read is static and needs only the folder that write returned.
        const DownloadArchive archive(dir.filePath("downloads"));
        const archive::WriteResult written = archive.write(record);
        QCOMPARE(written.error, QString());
        const archive::ReadResult read = DownloadArchive::read(written.folder);
        QCOMPARE(read.damage, QString());
        // The whole record must survive the round trip; on failure the message is the first field
        // that did not.
        QCOMPARE(difference(read.record, record), QString());
        if (variant == 2) // the CSV copy is named by kind
            QVERIFY(QFile::exists(written.folder + "/csv/shots.csv"));
    }

    // Created private, whatever the umask lets through.
    void foldersAndFilesArePrivate()
    {
        QTemporaryDir dir;
        // With umask 0, any mode the archive asks for shows unmasked, so the checks below prove it
        // asks for 0700 and 0600 itself.
        const ScopedUmask open(0);
        const QString root = dir.filePath("data/quorvel/downloads");
        const archive::WriteResult written =
            DownloadArchive(root).write(demoRecord("shots", kMorning));
        QCOMPARE(written.error, QString());
        // The root's two parents are checked too, since they are made on the way to the root.
        for (const QString &folder : {dir.filePath("data"), dir.filePath("data/quorvel"), root,
                                      written.folder, written.folder + "/csv"})
            QCOMPARE(modeOf(folder), mode_t(0700));
        const QStringList files{"record.json", "frames.json", "memory.bin", "arrived.bin",
                                "Quorvel.ini", "shots.txt",   "shots.log",  "csv/shots-demo.csv"};
        // The exact listing also proves that no other file or temporary is left in the download
        // folder.
        QStringList shown = everythingIn(written.folder);
        shown.sort();
        QCOMPARE(shown, QStringList({"Quorvel.ini", "arrived.bin", "csv", "frames.json",
                                     "memory.bin", "record.json", "shots.log", "shots.txt"}));
        for (const QString &file : files)
            QCOMPARE(modeOf(written.folder + '/' + file), mode_t(0600));
    }

    void foldersAreNamedByUtcTimeAndKind()
    {
        QTemporaryDir dir;
        const DownloadArchive archive(dir.path());
        // 09:45:12 at UTC+1 is 08:45:12 UTC.
        const QDateTime local =
            QDateTime(QDate(2026, 12, 17), QTime(9, 45, 12), Qt::OffsetFromUTC, 3600);
        QStringList names;
        // Two downloads of one kind in the same second: the second gets -2 and the next -3, while
        // bfm, a different name, gets no suffix.
        for (const char *kind : {"shots", "shots", "bfm", "shots"})
            names << QFileInfo(archive.write(demoRecord(kind, local)).folder).fileName();
        QCOMPARE(names, QStringList({"20261217T084512Z-shots", "20261217T084512Z-shots-2",
                                     "20261217T084512Z-bfm", "20261217T084512Z-shots-3"}));
        QCOMPARE(everythingIn(dir.path()).size(), 4); // no temporary left
    }

    void failedWritesLeaveNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        // Each row pairs a way to make the write fail with text the error must contain; the first
        // three are the system's texts for ENOTDIR, EFBIG and EACCES.
        QTest::newRow("root is a file") << "file"
                                        << "Not a directory";
        QTest::newRow("files larger than the system allows") << "limit"
                                                             << "File too large";
        QTest::newRow("root not writable") << "readonly"
                                           << "Permission denied";
        QTest::newRow("memory image of the wrong size") << "memory"
                                                        << "the memory image has 8191";
    }
    void failedWritesLeaveNothing()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString root = dir.filePath("downloads");
        DownloadRecord record = demoRecord("shots", kMorning);
        archive::WriteResult written;
        if (failure == "file") {
            // A regular file stands where the root folder should be.
            writeBytes(root, "not a folder");
            written = DownloadArchive(root).write(record);
        } else if (failure == "limit") {
            // The limit lives only in this block, so the test's own checks afterwards can read and
            // write freely.
            const ScopedFileSizeLimit limit(4096); // memory.bin is cut at 4096 bytes
            written = DownloadArchive(root).write(record);
        } else if (failure == "readonly") {
            if (::geteuid() == 0)
                QSKIP("root writes into any folder");
            // The root exists, readable and searchable but not writable by its owner; uid 0
            // ignores these bits, hence the skip.
            QDir().mkdir(root, QFile::ReadOwner | QFile::ExeOwner);
            written = DownloadArchive(root).write(record);
        } else {
            // One byte short of 8192 makes the archive reject the record; the expected message
            // names the size found.
            record.memory.chop(1);
            written = DownloadArchive(root).write(record);
        }
        QVERIFY2(written.error.contains(message), qPrintable(written.error));
        // A failed write names no folder.
        QCOMPARE(written.folder, QString());
        // The root may have been made, but holds nothing, temporaries included.
        if (QFileInfo(root).isDir())
            QCOMPARE(everythingIn(root), QStringList());
        // The temporary folder holds at most the root itself, or the file standing in its place,
        // so nothing was written beside it.
        QVERIFY(everythingIn(dir.path()).size() <= 1);
    }

    void rootFollowsXdgDataHome_data()
    {
        // A null QString means unset, while "" means set but empty; both rows must fall back on
        // HOME.
        QTest::addColumn<QString>("dataHome"); // a null QString: unset
        QTest::addColumn<QString>("root");     // relative to HOME, or absolute
        QTest::newRow("set") << "/srv/data"
                             << "/srv/data/quorvel/downloads";
        QTest::newRow("unset") << QString() << ".local/share/quorvel/downloads";
        QTest::newRow("empty") << ""
                               << ".local/share/quorvel/downloads";
        QTest::newRow("relative, ignored") << "data"
                                           << ".local/share/quorvel/downloads";
    }
    void rootFollowsXdgDataHome()
    {
        QFETCH(QString, dataHome);
        QFETCH(QString, root);
        QTemporaryDir home;
        // HOME is pointed at an empty temporary folder so the fallback path lands inside it; both
        // variables return to their old state when the guards leave scope.
        const testsupport::ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.path()));
        const testsupport::ScopedEnvironment dataVariable(
            "XDG_DATA_HOME",
            dataHome.isNull() ? std::nullopt : std::optional(QFile::encodeName(dataHome)));
        // A relative XDG_DATA_HOME, as in the last row, is ignored just like an empty one.
        QCOMPARE(archive::archiveRoot(), QDir(home.path()).filePath(root));
        // isEmpty holds for both the null and the empty row, so only those write through the
        // default-constructed archive, whose root comes from the environment.
        if (dataHome.isEmpty()) {
            const archive::WriteResult written =
                DownloadArchive().write(demoRecord("bfm", kMorning));
            QCOMPARE(written.folder,
                     home.path() + "/.local/share/quorvel/downloads/20261217T084512Z-bfm");
        }
    }

    void summariesNewestFirst()
    {
        QTemporaryDir dir;
        const DownloadArchive archive(dir.path());
        // An empty root lists no entries.
        QCOMPARE(archive.list().entries.size(), 0);
        DownloadRecord empty = demoRecord("shots", kMorning.addDays(-2));
        // A present but empty CSV differs from no CSV at all; its summary says "empty CSV file".
        empty.csv = QByteArray(); // a unit holding nothing writes an empty file
        const DownloadRecord broken = testsupport::brokenBfmRecord(kMorning.addDays(-3));
        for (const DownloadRecord &record : {demoRecord("shots", kMorning), empty, broken,
                                             demoRecord("bfm", kMorning.addSecs(60))})
            QVERIFY(archive.write(record).ok());
        // A temporary left by a cut-off write must not appear as an entry.
        QDir(dir.path()).mkdir(".tmp-a-write-that-was-cut-off");
        QStringList rows;
        // Entries come newest first by start time, whatever the order of writing; the broken
        // record, written third, is the oldest and comes last.
        for (const archive::ArchiveEntry &entry : archive.list().entries)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(entry.startedUtc.toString(Qt::ISODate), entry.kind, entry.summary);
        QCOMPARE(rows, QStringList({"2026-12-17T08:46:12Z bfm 215 samples, peak 70.00 lb",
                                    "2026-12-17T08:45:12Z shots 3 strings, 15 shots",
                                    "2026-12-15T08:45:12Z shots empty CSV file",
                                    "2026-12-14T08:45:12Z bfm no CSV file, incomplete"}));
        // Besides the summary text, the entry carries the sample count and peak as values and the
        // path of the CSV copy.
        const archive::ArchiveEntry bow = archive.list().entries.first();
        QCOMPARE(bow.samples, std::optional<int>(215));
        QCOMPARE(bow.peakLb, std::optional<double>(70.0));
        QCOMPARE(bow.csvFile, bow.folder + "/csv/bfm-demo.csv");
    }

    void damagedFoldersAreListedAsDamaged_data()
    {
        QTest::addColumn<int>("damage");
        for (int i = 0; i < int(std::size(kDamages)); ++i)
            QTest::newRow(kDamages[i].name) << i;
    }
    void damagedFoldersAreListedAsDamaged()
    {
        QFETCH(int, damage);
        QTemporaryDir dir;
        const DownloadArchive archive(dir.path());
        // Three downloads a minute apart with the damaged one in the middle, so damage must change
        // neither the order nor its neighbours.
        const QString earlier = archive.write(demoRecord("bfm", kMorning.addSecs(-60))).folder;
        const QString damaged = archive.write(demoRecord("shots", kMorning)).folder;
        const QString later = archive.write(demoRecord("bfm", kMorning.addSecs(60))).folder;
        // Listed whole first, so that what was found whole is remembered.
        QCOMPARE(archive.list().entries.size(), 3);
        // Index 1 is the middle download, the one about to be damaged.
        QVERIFY(!archive.list().entries[1].isDamaged());
        kDamages[damage].apply(damaged);

        const QList<archive::ArchiveEntry> entries = archive.list().entries;
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].folder, later);
        QCOMPARE(entries[2].folder, earlier);
        const archive::ArchiveEntry &entry = entries[1];
        QCOMPARE(entry.folder, damaged);
        QVERIFY2(entry.damage.startsWith(QLatin1String(kDamages[damage].reason)),
                 qPrintable(entry.damage));
        // Reading the folder directly must give the very text the listing gave.
        QCOMPARE(DownloadArchive::read(damaged).damage, entry.damage);
        // What the folder's name still tells.
        QCOMPARE(entry.kind, QStringLiteral("shots"));
        // The start time now comes from the folder's name, which keeps whole seconds only, so
        // kMorning's 345 ms are lost.
        QCOMPARE(entry.startedUtc, kMorning.addMSecs(-345));
        // A damaged entry gets no summary, while its neighbour's is still computed.
        QCOMPARE(entry.summary, QString());
        for (const QString &good : {earlier, later})
            QCOMPARE(DownloadArchive::read(good).damage, QString());
        QCOMPARE(entries[0].summary, QStringLiteral("215 samples, peak 70.00 lb"));
    }

    // The record of checked downloads cannot hide damage: a file it does not
    // stamp (the stamp dropped from it, as by hand or by an older Quorvel)
    // has the download checked in full.
    void aCheckRecordThatLeavesAFileOutIsNotTrusted_data()
    {
        // Each stamp in the check record is an array whose first element is a path relative to the
        // download folder, "." for the folder itself.
        QTest::addColumn<QStringList>("dropped"); // stamps taken out of the record
        QTest::addColumn<QString>("changed");     // the file then changed
        QTest::newRow("the report's stamp") << QStringList{"shots.txt"} << "shots.txt";
        QTest::newRow("the CSV copy's and its folder's")
            << QStringList{"csv", "csv/shots-demo.csv"} << "csv/shots-demo.csv";
        QTest::newRow("every stamp but the record's")
            << QStringList{".",           "frames.json", "memory.bin",
                           "arrived.bin", "Quorvel.ini", "shots.txt",
                           "shots.log",   "csv",         "csv/shots-demo.csv"}
            << "memory.bin";
    }
    void aCheckRecordThatLeavesAFileOutIsNotTrusted()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QString, changed);
        QTemporaryDir dir;
        const DownloadArchive archive(dir.path());
        const QString folder = archive.write(demoRecord("shots", kMorning)).folder;
        QVERIFY(!archive.list().entries.at(0).isDamaged());

        // The check record lives at the archive root as .verified.json, written by the listing
        // just above; its "entries" object is keyed by folder name.
        const QString cachePath = dir.filePath(".verified.json");
        QFile cache(cachePath);
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QJsonObject object = QJsonDocument::fromJson(cache.readAll()).object();
        cache.close();
        QJsonObject entries = object["entries"].toObject();
        const QString name = QFileInfo(folder).fileName();
        QJsonObject entry = entries[name].toObject();
        QJsonArray kept;
        int removed = 0;
        // Stamps whose path is in dropped are left out, the others kept in order.
        for (const QJsonValue &stamp : entry["stamps"].toArray()) {
            if (dropped.contains(stamp.toArray().at(0).toString()))
                ++removed;
            else
                kept.append(stamp);
        }
        // Every dropped name must have been found, otherwise the edit would remove nothing and the
        // test would prove nothing.
        QCOMPARE(removed, dropped.size());
        entry["stamps"] = kept;
        entries[name] = entry;
        object["entries"] = entries;
        QFile::remove(cachePath);
        writeBytes(cachePath, QJsonDocument(object).toJson());

        // The file whose stamp was dropped is changed by one bit at the same size, so only
        // checking its content finds it.
        flipByte(folder + '/' + changed);
        const archive::ArchiveEntry listed = archive.list().entries.at(0);
        // The damage text starts with the changed file's name, proving the download was checked in
        // full.
        QVERIFY2(listed.damage.startsWith(changed), qPrintable(listed.damage));
        QCOMPARE(DownloadArchive::read(folder).damage, listed.damage);
    }

    void exportWritesOnlyIntoItsFolder();
    void foldersOfAKilledWriterAreCleanedUp();
    void aSettingsFileTooLargeIsKeptAsItsDigest();

    void removesOnlyDownloadsInTheArchive_data()
    {
        QTest::addColumn<QString>("path"); // %r: the root, %o: a folder outside it
        QTest::newRow("the root") << "%r";
        QTest::newRow("the root, spelt with a slash") << "%r/";
        QTest::newRow("above the root") << "%r/..";
        QTest::newRow("outside") << "%o";
        // The path enters a real download and climbs out twice, ending at the outside folder.
        QTest::newRow("out through ..") << "%r/20261217T084512Z-shots/../../outside";
        QTest::newRow("a link to outside") << "%r/link";
        QTest::newRow("a temporary") << "%r/.tmp-x";
        QTest::newRow("a file") << "%r/file";
        QTest::newRow("inside a download") << "%r/20261217T084512Z-shots/csv";
        QTest::newRow("missing") << "%r/20261217T084512Z-bfm";
    }
    void removesOnlyDownloadsInTheArchive()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QString root = dir.filePath("downloads");
        const QString outside = dir.filePath("outside");
        const DownloadArchive archive(root);
        const QString good = archive.write(demoRecord("shots", kMorning)).folder;
        QDir().mkpath(outside);
        writeBytes(outside + "/keep.txt", "keep");
        QFile::link(outside, root + "/link");
        QDir(root).mkdir(".tmp-x");
        writeBytes(root + "/file", "file");
        const QStringList before = everythingIn(root);

        path.replace("%r", root).replace("%o", outside);
        // Each row is refused with an error text, and the root listing, the outside file and the
        // download's files stay as they were.
        QVERIFY(!archive.remove(path).isEmpty());
        QCOMPARE(everythingIn(root), before);
        QVERIFY(QFile::exists(outside + "/keep.txt"));
        QVERIFY(QFile::exists(good + "/csv/shots-demo.csv"));

        // A real download folder is removed with an empty error, and the listing is empty
        // afterwards.
        QCOMPARE(archive.remove(good), QString());
        QVERIFY(!QFileInfo::exists(good));
        QCOMPARE(archive.list().entries.size(), 0);
    }
};

// The files of a download written into a folder planted with links and with
// a CSV file named like the log: nothing is written outside the folder, a
// link is replaced (with overwrite) and never followed.
void TestArchive::exportWritesOnlyIntoItsFolder()
{
    QTemporaryDir dir;
    const QString into = dir.filePath("into");
    const QString elsewhere = dir.filePath("elsewhere");
    QVERIFY(QDir().mkpath(into) && QDir().mkpath(elsewhere));
    writeBytes(elsewhere + "/kept.txt", "not yours");
    // The target does not exist; following the link would create secret.txt outside the folder.
    QVERIFY(QFile::link(elsewhere + "/secret.txt", into + "/shots.txt")); // leads nowhere
    QVERIFY(QFile::link(elsewhere + "/kept.txt", into + "/shots.log"));

    DownloadRecord record = demoRecord("shots", kMorning);
    // The CSV's source name equals the log's name, so writtenFiles gives it a distinct name and
    // keeps the source name in writtenAs.
    record.csvPath = QStringLiteral("/home/archer/chrono/shots.log");
    const QList<archive::WrittenFile> files = archive::writtenFiles(record);
    // Three files: report, log and CSV, in that order.
    QCOMPARE(files.size(), 3);
    QCOMPARE(files[2].name, QStringLiteral("shots (csv).csv"));
    QCOMPARE(files[2].writtenAs, QStringLiteral("shots.log"));
    // A link counts as an existing name even when its target is missing, as shots.txt's is.
    QCOMPARE(archive::existingNames(into, files), QStringList({"shots.txt", "shots.log"}));

    // Without overwrite: refused before anything is written.
    archive::ExportResult result = archive::exportFiles(into, files, false);
    // The first clash stops the export; not even the CSV, which has no clash, is written.
    QCOMPARE(result.error, into + "/shots.txt already exists");
    QVERIFY(result.written.isEmpty());
    QVERIFY(!QFileInfo::exists(elsewhere + "/secret.txt"));
    QVERIFY(!QFileInfo::exists(into + "/shots (csv).csv"));

    // With it: the links are replaced by the files, their targets untouched.
    result = archive::exportFiles(into, files, true);
    QCOMPARE(result.error, QString());
    // written lists the names in the order of files.
    QCOMPARE(result.written, QStringList({"shots.txt", "shots.log", "shots (csv).csv"}));
    QVERIFY(!QFileInfo::exists(elsewhere + "/secret.txt"));
    QFile kept(elsewhere + "/kept.txt");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("not yours"));
    // Each name is now a regular file holding the record's bytes, not a link.
    for (const archive::WrittenFile &file : files) {
        const QString path = into + '/' + file.name;
        QVERIFY2(!QFileInfo(path).isSymLink(), qPrintable(path));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), file.bytes);
    }
    QCOMPARE(everythingIn(into), QStringList({"shots (csv).csv", "shots.log", "shots.txt"}));

    // A folder where a file goes stops the export before anything is
    // written, overwrite or not; so does a link given as the folder, when
    // it must not be one.
    writeBytes(into + "/shots.txt", "mine");
    // shots.log becomes a folder while shots.txt holds "mine"; shots.txt comes first in files, so
    // its unchanged content shows the check ran before any write.
    QVERIFY(QFile::remove(into + "/shots.log") && QDir(into).mkdir("shots.log"));
    result = archive::exportFiles(into, files, true);
    QCOMPARE(result.error, into + "/shots.log is a folder");
    // inTheWay reports the same text as the export, so a caller can check before exporting.
    QCOMPARE(archive::inTheWay(into, files, true), into + "/shots.log is a folder");
    QVERIFY(result.written.isEmpty());
    QFile mine(into + "/shots.txt");
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("mine"));
    QVERIFY(QFile::link(into, dir.filePath("link")));
    // With Refuse, a link given as the target folder is an error rather than followed.
    result = archive::exportFiles(dir.filePath("link"), files, true, archive::LinkedFolder::Refuse);
    QCOMPARE(result.error, dir.filePath("link") + " is a symbolic link, not a folder");
}

// A writer killed in the middle of a record leaves its temporary folder; a
// live one (stopped, holding its lock) is not disturbed, and once it is gone
// the next list or write removes what it left, and a removal's leftovers too.
void TestArchive::foldersOfAKilledWriterAreCleanedUp()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("downloads");
    const DownloadArchive archive(root);
    QVERIFY(archive.write(demoRecord("bfm", kMorning.addSecs(-60))).ok());
    DownloadRecord big = demoRecord("shots", kMorning);
    // 48 MiB of CSV keeps the writer busy long enough to be stopped midway.
    big.csv = QByteArray(48 * 1024 * 1024, ';'); // long enough to be caught writing

    // The child writes through its own copy of the archive object and leaves with _exit, so it
    // never returns into the test framework.
    const pid_t writer = ::fork();
    QVERIFY(writer >= 0);
    if (writer == 0) {
        archive.write(big);
        ::_exit(0);
    }
    // Whatever happens, the writer does not outlive the test.
    const auto reap = qScopeGuard([writer] {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    });
    const auto temporaries = [&] {
        return QDir(root).entryList({".tmp-*"}, QDir::Dirs | QDir::Hidden);
    };
    // Caught once it writes its parts (record.json first), its lock taken.
    const auto writing = [&] {
        const QStringList names = temporaries();
        return !names.isEmpty() && QFileInfo::exists(root + '/' + names.first() + "/record.json");
    };
    QElapsedTimer waited;
    waited.start();
    // Polls every millisecond for up to 30 seconds.
    while (!writing() && waited.elapsed() < 30000)
        QTest::qSleep(1);
    ::kill(writer, SIGSTOP);
    const QStringList left = temporaries();
    if (left.isEmpty())
        QSKIP("the writer finished before it could be caught");
    // Only the finished bfm download is listed; the stopped writer's temporary is neither shown
    // nor removed.
    QCOMPARE(archive.list().entries.size(), 1); // the live writer's folder stays
    QCOMPARE(temporaries(), left);

    ::kill(writer, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(writer, &status, 0), writer);
    // The writer ended by the signal, not by finishing its write.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(temporaries(), left); // left behind by the dead writer
    // A .removing-* folder holding a download stands for a removal cut off midway.
    QVERIFY(QDir(root).mkpath(".removing-abc123/20261201T000000Z-shots/csv"));
    writeBytes(root + "/.removing-abc123/20261201T000000Z-shots/csv/out.csv", "1,2\n");

    const archive::ListResult listed = archive.list();
    QCOMPARE(listed.error, QString());
    QCOMPARE(listed.entries.size(), 1);
    // The listing removed both the dead writer's temporary and the .removing-* folder; only the
    // check record and the one download a minute before kMorning remain.
    QCOMPARE(everythingIn(root), QStringList({".verified.json", "20261217T084412Z-bfm"}));
}

// A settings file too large to keep is kept as its size and SHA-256, and the
// entry reads whole.
void TestArchive::aSettingsFileTooLargeIsKeptAsItsDigest()
{
    QTemporaryDir dir;
    DownloadRecord record = demoRecord("shots", kMorning);
    record.settingsFile.clear();
    record.settingsPath = QStringLiteral("/home/archer/chrono/Quorvel.ini");
    // The digest is 32 bytes, the length of a SHA-256, and the size is one byte over what a part
    // may hold.
    record.settingsNotKept = archive::FileDigest{archive::kLargestPart + 1, QByteArray(32, 'x')};
    const archive::WriteResult written = DownloadArchive(dir.path()).write(record);
    QCOMPARE(written.error, QString());
    const archive::ReadResult read = DownloadArchive::read(written.folder);
    QCOMPARE(read.damage, QString());
    QCOMPARE(read.record.settingsNotKept, record.settingsNotKept);
    QCOMPARE(read.record.settingsPath, record.settingsPath);
    QVERIFY(!QFileInfo::exists(written.folder + "/Quorvel.ini"));
    QFile json(written.folder + "/record.json");
    QVERIFY(json.open(QIODevice::ReadOnly));
    // record.json explains in plain text why the settings file is absent.
    QVERIFY(json.readAll().contains("only its size and SHA-256 are kept"));

    // A part the reader would refuse is not written at all.
    record.settingsNotKept.reset();
    // Without the digest, a CSV one byte over kLargestPart reaches the writer, which refuses it
    // instead of writing what the reader would reject.
    record.csv = QByteArray(archive::kLargestPart + 1, ',');
    QVERIFY(DownloadArchive(dir.path()).write(record).error.contains("more than the"));
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
