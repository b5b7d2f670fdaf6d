// Writing a file the one safe way: never through a link, never into a pipe,
// the old file whole after a full disk, and a lock that keeps two writers of
// the same file from losing each other's changes.

#include "platform/SafeFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::AtomicFile;
using testsupport::SmallDisk;

namespace
{

// Reads the whole file, or yields the marker "<unreadable>" when it cannot be opened, so a missing
// file never compares equal to an empty one. A victim that never existed reads as the marker both
// before and after, which proves it was not created.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Lists every entry, hidden and system ones included, so a leftover temporary, link or pipe shows
// up. "." and ".." are left out, and QDir's default name sort gives the order in which the literal
// lists below are written.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

// Each private slot is one Qt Test case. A slot ending in _data fills the table of rows that the
// slot of the same name runs once per row.
class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    // The first write creates the file with mode 0600. The second, with default arguments,
    // replaces it and must keep the group read bit added by hand in between. Only the one name may
    // remain in the folder afterwards.
    void writesAndReplacesKeepingPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.json"));
        // writeFileAtomically reports failure as text; an empty string means the write succeeded.
        QCOMPARE(platform::writeFileAtomically(path, "first", AtomicFile::Existing::Replace, 0600),
                 QString());
        // Masks Qt's group and other permission flags: a file created with 0600 must grant nothing
        // beyond its owner.
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup);
        QCOMPARE(platform::writeFileAtomically(path, "second"), QString());
        QCOMPARE(contentOf(path), QByteArray("second"));
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadGroup);
        // A temporary left next to the file would show up here as a second entry.
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("notes.json")});

        // Refuse: an existing file stays as it is.
        const QString error =
            platform::writeFileAtomically(path, "third", AtomicFile::Existing::Refuse);
        // QVERIFY2 prints the actual error text if the check fails.
        QVERIFY2(error.endsWith(QStringLiteral("it already exists")), qPrintable(error));
        QCOMPARE(contentOf(path), QByteArray("second"));
    }

    // Whatever is planted at the name is refused with the reason, and
    // nothing outside is created or changed; a pipe never blocks.
    void refusesWhatIsNotAFile_data()
    {
        // kind picks what is planted at the target name; reason is the tail expected both in the
        // open error and from notWritableReason.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to a file") << "link"
                                        << "it is a symbolic link";
        QTest::newRow("dangling link") << "dangling"
                                       << "it is a symbolic link";
        QTest::newRow("folder") << "folder"
                                << "it is a folder, not a file";
        QTest::newRow("named pipe") << "fifo"
                                    << "it is a named pipe, not a file";
    }
    void refusesWhatIsNotAFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // Two folders: the victim lives outside the folder written to, so anything that followed a
        // link would change it.
        QTemporaryDir dir, outside;
        const QString victim = outside.filePath(QStringLiteral("victim"));
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        // "link" points at an existing victim and "dangling" at a victim that is never created.
        // "folder" puts a directory at the name, and any other kind a named pipe.
        if (kind == QLatin1String("link")) {
            QCOMPARE(platform::writeFileAtomically(victim, "keep me"), QString());
            QVERIFY(QFile::link(victim, path));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(victim, path));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        // For every kind but "link" the victim does not exist, so this is the marker from
        // contentOf, and the later comparison proves nothing created it.
        const QByteArray before = contentOf(victim);
        AtomicFile file(path);
        // Opening a pipe for writing with no reader would block; the open has to fail at once
        // instead of hanging the test.
        QVERIFY(!file.open(QIODevice::WriteOnly));
        // The error joins the path with the same reason notWritableReason gives for it.
        QCOMPARE(file.error(), QStringLiteral("cannot write %1: %2").arg(path, reason));
        QCOMPARE(platform::notWritableReason(path), reason);
        QCOMPARE(contentOf(victim), before);
        // Only the planted entry remains: the failed open left no temporary behind.
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("out.pdf")});
    }

    // A link planted after open() is replaced by the file, never written
    // through: the rename puts the file in the link's place.
    void linkPlantedMeanwhileIsNotFollowed()
    {
        QTemporaryDir dir, outside;
        const QString victim = outside.filePath(QStringLiteral("victim"));
        QCOMPARE(platform::writeFileAtomically(victim, "keep me"), QString());
        const QString path = dir.filePath(QStringLiteral("report.png"));
        // The name is still free when the file opens, so open succeeds; the name is looked at
        // again at commit.
        AtomicFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("new");
        // The link appears after open and the write, before commit.
        QVERIFY(QFile::link(victim, path));
        // The commit sees the link and fails with the link reason, and the victim's content is
        // left as it was.
        QVERIFY(!file.commit());
        QCOMPARE(file.error(), QStringLiteral("cannot write %1: it is a symbolic link").arg(path));
        QCOMPARE(contentOf(victim), QByteArray("keep me"));
        // The one entry is the planted link; the temporary written before commit has been removed.
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("report.png")});
    }

    // On a full disk the old file stays whole, the reason is the system's,
    // and no temporary file is left behind.
    void fullDiskKeepsTheOldFile()
    {
        // A 64 KiB disk; when it cannot be mounted, the test is skipped with the reason the disk
        // reports.
        SmallDisk disk(64 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        const QString path = disk.filePath(QStringLiteral("report.pdf"));
        // The old file is written before the disk is filled, so it exists whole when the new write
        // runs out of room.
        QCOMPARE(platform::writeFileAtomically(path, "%PDF old %%EOF"), QString());
        disk.fill();
        AtomicFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray block(16 * 1024, 'p');
        // Eight blocks of 16 KiB make 128 KiB, twice the whole disk. The write results are not
        // checked; the failure is expected to surface at commit.
        for (int i = 0; i < 8; ++i)
            file.write(block);
        QVERIFY(!file.commit());
        // The text ends with the system's message for ENOSPC.
        QVERIFY2(file.error().endsWith(QStringLiteral("No space left on device")),
                 qPrintable(file.error()));
        QCOMPARE(contentOf(path), QByteArray("%PDF old %%EOF"));
        // A leftover temporary would make this three.
        QCOMPARE(entriesOf(disk.path()).size(), 2); // the file and the filler
    }

    // A file in a folder open by descriptor lands there even when the
    // folder's path is made a link elsewhere meanwhile; ReplaceAnyFile puts
    // it in the place of a link (never written through) but not of a folder.
    void writesIntoAnOpenFolderReplacingALink()
    {
        QTemporaryDir dir, outside;
        const QString into = dir.filePath(QStringLiteral("into"));
        // Before the swap below, into holds a link to the victim under shots.txt and a folder
        // under shots.log.
        QVERIFY(QDir().mkdir(into));
        const QString victim = outside.filePath(QStringLiteral("victim"));
        QCOMPARE(platform::writeFileAtomically(victim, "keep me"), QString());
        QVERIFY(QFile::link(victim, into + QStringLiteral("/shots.txt")));
        QVERIFY(QDir().mkdir(into + QStringLiteral("/shots.log")));
        // The descriptor keeps referring to this folder whatever later happens to its path.
        const int folder =
            ::open(QFile::encodeName(into).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        // The folder is moved away and its old path becomes a link to outside, so any write
        // resolved by path would land in outside. The checks at the end show every write went into
        // moved.
        QVERIFY(QDir().rename(into, dir.filePath(QStringLiteral("moved"))));
        QVERIFY(QFile::link(outside.path(), into));

        // Builds the file from the folder descriptor and a bare name; the third argument is only
        // the name shown in error texts. Commit is attempted only after a successful open, and the
        // returned error is empty on success.
        const auto write = [&](const QString &name, AtomicFile::Existing existing) {
            AtomicFile file(folder, name, QStringLiteral("shown/") + name, existing);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("new");
                file.commit();
            }
            return file.error();
        };
        // Replace and Refuse both refuse the link, and Refuse reports the link, not that the name
        // exists.
        QCOMPARE(write(QStringLiteral("shots.txt"), AtomicFile::Existing::Replace),
                 QStringLiteral("cannot write shown/shots.txt: it is a symbolic link"));
        QCOMPARE(write(QStringLiteral("shots.txt"), AtomicFile::Existing::Refuse),
                 QStringLiteral("cannot write shown/shots.txt: it is a symbolic link"));
        // ReplaceAnyFile puts the new file in place of the link.
        QCOMPARE(write(QStringLiteral("shots.txt"), AtomicFile::Existing::ReplaceAnyFile),
                 QString());
        QCOMPARE(write(QStringLiteral("shots.log"), AtomicFile::Existing::ReplaceAnyFile),
                 QStringLiteral("cannot write shown/shots.log: it is a folder, not a file"));
        // A free name is created under Refuse, and a second write to it is then refused.
        QCOMPARE(write(QStringLiteral("new.csv"), AtomicFile::Existing::Refuse), QString());
        QCOMPARE(write(QStringLiteral("new.csv"), AtomicFile::Existing::Refuse),
                 QStringLiteral("cannot write shown/new.csv: it already exists"));
        ::close(folder);

        const QString moved = dir.filePath(QStringLiteral("moved"));
        // shots.txt is now a plain file holding the data, while the victim it pointed to is
        // unchanged.
        QVERIFY(!QFileInfo(moved + QStringLiteral("/shots.txt")).isSymLink());
        QCOMPARE(contentOf(moved + QStringLiteral("/shots.txt")), QByteArray("new"));
        QCOMPARE(contentOf(moved + QStringLiteral("/new.csv")), QByteArray("new"));
        QCOMPARE(contentOf(victim), QByteArray("keep me"));
        // Nothing was created through the link at into's old path.
        QCOMPARE(entriesOf(outside.path()), QStringList{QStringLiteral("victim")});
        QCOMPARE(entriesOf(moved), QStringList({"new.csv", "shots.log", "shots.txt"}));
    }

    // Reading takes regular files only, up to the cap, and never waits on a
    // pipe or reads a device without end.
    void readsOnlyRegularFilesUpToTheCap_data()
    {
        // error is the expected error text; an empty one means the read must succeed.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("file") << "file"
                              << "";
        QTest::newRow("named pipe") << "fifo"
                                    << "it is a named pipe, not a file";
        QTest::newRow("device") << "device"
                                << "it is a device, not a file";
        // 1024 bytes against a cap of 1000; the message gives the size as 1.0 KiB, that is 1024 /
        // 1024.
        QTest::newRow("over the cap")
            << "large"
            << "the file is 1.0 KiB, more than the 1000 bytes that Quorvel reads";
        // No file is created for this row, so the error is the system's text for ENOENT.
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
    }
    void readsOnlyRegularFilesUpToTheCap()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("in.csv"));
        if (kind == QLatin1String("file"))
            QCOMPARE(platform::writeFileAtomically(path, "1,2\n"), QString());
        else if (kind == QLatin1String("large"))
            QCOMPARE(platform::writeFileAtomically(path, QByteArray(1024, 'x')), QString());
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        // readRegularFile returns the error text and the bytes together. For the device row the
        // path is /dev/zero, which yields zeros without end and must be refused by its kind.
        const platform::FileContent read = platform::readRegularFile(path, 1000);
        QCOMPARE(read.error, error);
        // Every failing row must bring back no bytes at all; only the "file" row has content.
        QCOMPARE(read.bytes, error.isEmpty() ? QByteArray("1,2\n") : QByteArray());
    }

    // An AtomicFile destroyed without commit must leave neither the target nor a temporary in the
    // folder.
    void uncommittedWriteLeavesNoTrace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.csv"));
        {
            AtomicFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half");
        }
        QVERIFY(entriesOf(dir.path()).isEmpty());
    }

    // Two processes each add 200 lines to one file by read-modify-write;
    // under the lock none is lost.
    void lockKeepsEveryChangeOfTwoWriters()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("counter"));
        // The file must exist and be empty first: contentOf of a missing file returns the marker
        // text, which the first writer would otherwise copy into the file.
        QCOMPARE(platform::writeFileAtomically(path, QByteArray()), QString());
        constexpr int kEach = 200;
        QList<pid_t> children;
        for (int writer = 0; writer < 2; ++writer) {
            // Each child appends kEach lines holding its own number. Without the lock, both could
            // read the same content and one write would drop the other's line.
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                for (int i = 0; i < kEach; ++i) {
                    // The lock lives for one iteration, around one read and one write.
                    platform::FileLock lock(path);
                    if (!lock.isLocked())
                        ::_exit(2);
                    const QByteArray line = QByteArray::number(writer) + '\n';
                    if (!platform::writeFileAtomically(path, contentOf(path) + line).isEmpty())
                        ::_exit(3);
                }
                ::_exit(0);
            }
            children.append(pid);
        }
        for (pid_t pid : children) {
            int status = 0;
            // The parent waits for both children and requires each to have exited normally with 0.
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 0);
        }
        // 2 × 200 = 400 lines mean no change was lost.
        QCOMPARE(contentOf(path).count('\n'), 2 * kEach);
    }

    // A finished file or folder takes the first free name: whatever stands
    // at a name (a file, a folder, a link leading nowhere) is left as it
    // is; with every name taken nothing moves.
    void moveToFreeNameReplacesNothing_data()
    {
        // movingAFolder chooses whether the thing moved is a folder or a file; standing names what
        // occupies the first candidate name.
        QTest::addColumn<bool>("movingAFolder");
        QTest::addColumn<QString>("standing"); // at the first name
        for (const bool folder : {false, true}) {
            const char *moving = folder ? "folder" : "file";
            // Two kinds moved times four occupants give eight rows.
            for (const char *standing : {"nothing", "file", "folder", "link"}) {
                QTest::addRow("%s over %s", moving, standing) << folder << QString(standing);
            }
        }
    }
    void moveToFreeNameReplacesNothing()
    {
        QFETCH(bool, movingAFolder);
        QFETCH(QString, standing);
        QTemporaryDir dir, outside;
        const QString from = dir.filePath(QStringLiteral(".tmp-record"));
        if (movingAFolder) {
            QVERIFY(QDir().mkdir(from));
            QCOMPARE(platform::writeFileAtomically(from + QStringLiteral("/part"), "part"),
                     QString());
        } else {
            QCOMPARE(platform::writeFileAtomically(from, "new"), QString());
        }
        const QString first = dir.filePath(QStringLiteral("record"));
        const QString victim = outside.filePath(QStringLiteral("victim"));
        if (standing == QLatin1String("file"))
            QCOMPARE(platform::writeFileAtomically(first, "old"), QString());
        else if (standing == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(first));
        else if (standing == QLatin1String("link"))
            QVERIFY(QFile::link(victim, first));
        // nameFor(1) is the first name itself and later tries get a suffix; for example,
        // nameFor(2) is ".../record-2".
        const auto nameFor = [&](int i) {
            return i == 1 ? first : QStringLiteral("%1-%2").arg(first).arg(i);
        };

        // AT_FDCWD with absolute names uses them as given. The last argument bounds the candidates
        // offered: three here, one below.
        const platform::MoveResult moved = platform::moveToFreeName(AT_FDCWD, from, nameFor, 3);
        // error and syncError are separate results, and both must be 0.
        QCOMPARE(moved.error, 0);
        QCOMPARE(moved.syncError, 0);
        // Any occupant, even a dangling link, is passed over, so the move lands on the second
        // name.
        const QString expected = standing == QLatin1String("nothing") ? first : nameFor(2);
        QCOMPARE(moved.name, expected);
        QVERIFY(!QFileInfo::exists(from));
        QCOMPARE(contentOf(movingAFolder ? expected + QStringLiteral("/part") : expected),
                 QByteArray(movingAFolder ? "part" : "new"));
        if (standing == QLatin1String("file"))
            QCOMPARE(contentOf(first), QByteArray("old"));
        else if (standing == QLatin1String("folder"))
            QVERIFY(entriesOf(first).isEmpty());
        else if (standing == QLatin1String("link"))
            QCOMPARE(QFileInfo(first).symLinkTarget(), victim);
        // The dangling link was not followed: its target still does not exist.
        QVERIFY(!QFileInfo::exists(victim));

        // Names in a folder open by descriptor; the name taken: nothing moves.
        const QString again = dir.filePath(QStringLiteral(".tmp-again"));
        QCOMPARE(platform::writeFileAtomically(again, "again"), QString());
        const int folder =
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        // Uses a relative name in the folder descriptor, and nameFor always returns the name just
        // used. With one candidate the move must fail with EEXIST and leave both files as they
        // were.
        const platform::MoveResult taken = platform::moveToFreeName(
            folder, QStringLiteral(".tmp-again"),
            [&](int) { return QFileInfo(expected).fileName(); }, 1);
        ::close(folder);
        QCOMPARE(taken.error, EEXIST);
        QCOMPARE(contentOf(again), QByteArray("again"));
        QCOMPARE(contentOf(movingAFolder ? expected + QStringLiteral("/part") : expected),
                 QByteArray(movingAFolder ? "part" : "new"));
    }

    // The lock file is the path with ".lock" appended; here it is planted as a link to a name in
    // outside that does not exist.
    void lockRefusesALinkedLockFile()
    {
        QTemporaryDir dir, outside;
        const QString path = dir.filePath(QStringLiteral("notebook.json"));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("x")), path + QStringLiteral(".lock")));
        platform::FileLock lock(path);
        QVERIFY(!lock.isLocked());
        QVERIFY2(lock.error().startsWith(QStringLiteral("cannot lock ")), qPrintable(lock.error()));
        // Refusing the link also means nothing was created at its target.
        QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("x"))));
    }
};

// Supplies main without a GUI application. The .moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
