// Every download that got an answer from the unit is kept in the archive,
// and "Quorvel reprocess" writes its files again from that record alone.
// Downloads run as the program against a simulated unit, and once through
// the window.

#include "archive/DownloadArchive.h"
#include "archive/RecordFormat.h"
#include "sim/ChronographSimulator.h"
#include "support/DownloadRig.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ProgramRun;
using testsupport::ScopedWorkDir;

namespace
{

// Runs the program built at QUORVEL_BINARY with the given arguments and waits for it, returning
// its exit status and its standard output and error as text; the environment is passed through
// testsupport::headlessEnvironment first, so callers may add or remove variables such as
// XDG_DATA_HOME or HOME.
ProgramRun
quorvel(const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(testsupport::headlessEnvironment(environment));
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    return testsupport::finishProgram(process);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// emptied one; callers that need the difference check for existence separately.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Throws std::runtime_error when the file cannot be opened or fewer bytes than asked are written,
// so a test never goes on with a half-written fixture.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}

// Copies a folder and everything in it.
bool copyFolder(const QString &from, const QString &to)
{
    // Recurses into subfolders and includes hidden entries. It stops at the first entry that
    // fails, which leaves a partial copy behind. QFile::copy does not replace an existing file, so
    // the target is expected to be new.
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &entry :
         QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target)
                          : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// A byte of the unit's answer changed in frames.json: in the third whole
// block received (the first string's, every frame that holds it) the high
// byte of the first velocity one up, so that 301.2 fps reads as 1204.8.
QByteArray withVelocityChanged(QByteArray frames)
{
    // Holds the text of the chosen block once it has been found, kept unedited so that every later
    // frame with the same bytes still compares equal after earlier copies were changed in place.
    QByteArray block;
    int blocks = 0;
    // Each match of the opening `"bytes":"` is followed by a hex string; adding 9 skips that
    // opening, and the next quote ends the string.
    for (qsizetype at = 0; (at = frames.indexOf("\"bytes\":\"", at)) >= 0;) {
        at += 9;
        const qsizetype end = frames.indexOf('"', at);
        // A block of 32 bytes written as two hex digits and a separator per byte, minus the last
        // separator, takes 95 characters. Shorter strings, and strings whose next 30 characters do
        // not mention "received", are skipped.
        if (end - at < 32 * 3 - 1 || !frames.mid(end, 30).contains("received"))
            continue;
        // blocks counts qualifying strings only until one is chosen, so the third one (count 2)
        // becomes the block, and later strings are no longer counted.
        if (block.isEmpty() && blocks++ == 2)
            block = frames.mid(at, end - at);
        if (!block.isEmpty() && frames.mid(at, end - at) == block) {
            // Byte n starts at n * 3 characters into the string, and its second hex digit is one
            // further; for byte 1 that is offset 4.
            const qsizetype digit = at + 1 * 3 + 1; // the low digit of byte 1
            // An 'F' wraps to '0' without carrying into the byte's other digit.
            frames[digit] = frames[digit] == 'F' ? '0' : char(frames[digit] + 1);
        }
    }
    return frames;
}

// Returns full paths of the archive's subfolders, in the order QDir lists them; value(0) on the
// result gives an empty string when nothing was archived.
QStringList archivedFolders(const ScopedWorkDir &work)
{
    QStringList folders;
    for (const QString &name :
         QDir(work.archivePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(QDir(work.archivePath()).filePath(name));
    return folders;
}

// Owns a simulated unit running the demo scenario, with optional faults, for as long as the object
// lives; a download started against device() talks to it.
class Unit
{
public:
    // The simulator must start before any download is begun, so failure throws instead of letting
    // a test run against no device.
    explicit Unit(sim::Faults faults = {}) : m_unit(sim::Scenario::demo(), faults)
    {
        if (!m_unit.start())
            throw std::runtime_error("the simulator did not start");
    }
    QString device() const { return QString::fromStdString(m_unit.devicePath()); }

private:
    sim::ChronographSimulator m_unit;
};

// A shot download from the unit into the work folder's out.csv.
ProgramRun shotDownload(const Unit &unit, const ScopedWorkDir &work)
{
    // Uses the default environment, so the archive goes wherever ScopedWorkDir and that
    // environment place it; the report and log land beside out.csv in the work folder.
    return quorvel({"shots", "--port", unit.device(), "--csv", work.filePath("out.csv")});
}

} // namespace

// The tests go through the archive both from outside, by running the program and inspecting its
// exit status, output and the files written, and from inside, through archive::DownloadArchive to
// read, edit and rewrite records. Most use one download made in initTestCase; others make their
// own against a fresh simulated unit.
class TestArchiveDownload : public QObject
{
    Q_OBJECT

    // A real shots download, made once: its archive folder and the files it
    // wrote (shots.txt, shots.log, out.csv).
    QTemporaryDir m_kept;
    // Full path of the copied archive folder inside m_kept, with the same folder name the archive
    // gave it; tests copy or read it, and the tampering test never edits it in place.
    QString m_keptFolder;

private slots:
    // Makes the one shared download: the work folder and the unit live only inside this function,
    // so the archive folder and output files are copied into m_kept before they go away.
    void initTestCase()
    {
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=50\n");
        Unit unit;
        // A failed download here stops the whole test case, since every later test that uses
        // m_keptFolder depends on it.
        QCOMPARE(shotDownload(unit, work).status, 0);
        const QString folder = archivedFolders(work).value(0);
        m_keptFolder = m_kept.filePath(QFileInfo(folder).fileName());
        QVERIFY(copyFolder(folder, m_keptFolder));
        // Kept copies of the files the download wrote, against which reprocess output is compared
        // byte for byte.
        for (const QString &name : QStringList{"shots.txt", "shots.log", "out.csv"})
            QVERIFY(QFile::copy(work.filePath(name), m_kept.filePath(name)));
    }

    // Each part of the kept download tampered with in each way: history
    // lists it as damaged, naming the part; reprocess stops when the source
    // (record.json, frames.json) is damaged, and otherwise (the memory image
    // too) rebuilds from the frames, says what was damaged and writes the
    // files of the time.
    void tamperedPartsAreFoundByHistoryAndReprocess_data()
    {
        // Each row names a part inside the archive folder, a way of tampering with it, the exit
        // status reprocess must give, and a text its error output must contain.
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        // Each of the eight parts gets all five ways, 40 rows, plus one row that edits a received
        // frame.
        const QStringList ways{"byte changed", "cut", "emptied", "a link", "a pipe"};
        for (const QString &part :
             QStringList{"record.json", "frames.json", "memory.bin", "arrived.bin", "Quorvel.ini",
                         "shots.txt", "shots.log", "csv/out.csv"}) {
            // Only the record and the frames are sources: damage there makes reprocess give up
            // with status 1, while damage elsewhere is reported and the output is still rebuilt
            // with status 0.
            const bool source = part == "record.json" || part == "frames.json";
            // For the output copies the message names the file alone, so "csv/out.csv" is expected
            // as "out.csv is damaged in the archive", while "memory.bin" keeps its full part name.
            const bool rebuilt =
                part.endsWith(".txt") || part.endsWith(".log") || part.endsWith(".csv");
            for (const QString &how : ways)
                QTest::addRow("%s %s", qPrintable(part), qPrintable(how))
                    << part << how << (source ? 1 : 0)
                    << (source    ? part
                        : rebuilt ? QFileInfo(part).fileName() + " is damaged in the archive"
                                  : part + " is damaged in the archive");
        }
        QTest::newRow("frames.json, a received byte edited")
            << "frames.json"
            << "frame edited" << 1 << "frames.json was changed since the download";
    }
    void tamperedPartsAreFoundByHistoryAndReprocess()
    {
        // The test runs on a private copy of the kept download placed under XDG_DATA_HOME, so
        // history finds it as the only entry and the shared copy stays untouched for other rows.
        QFETCH(QString, part);
        QFETCH(QString, how);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir home;
        const QString folder =
            home.filePath("quorvel/downloads/" + QFileInfo(m_keptFolder).fileName());
        QVERIFY(copyFolder(m_keptFolder, folder));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", home.path());
        // Listed whole before, so that a remembered check is put to the test.
        const ProgramRun before = quorvel({"history", "--json"}, environment);
        // The "damaged" field must be null for the untouched copy; only then does a later non-null
        // value show that the tampering was noticed.
        QVERIFY(before.out.contains("\"damaged\": null"));
        const QString path = folder + '/' + part;
        // Every part must have some bytes, or the "byte changed" and "cut" rows would change
        // nothing.
        const QByteArray bytes = readBytes(path);
        QVERIFY(!bytes.isEmpty());
        if (how == "byte changed") {
            QByteArray changed = bytes;
            // Flips the lowest bit of the middle byte, so the size stays the same and only a
            // content check can tell.
            changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x01);
            writeBytes(path, changed);
        } else if (how == "cut") {
            // As a log cut to 10 bytes, a CSV file to 50.
            writeBytes(path, bytes.left(qMin(part.endsWith(".log") ? 10 : 50, bytes.size() / 2)));
        } else if (how == "emptied") {
            writeBytes(path, QByteArray());
        } else if (how == "a link") {
            // Even to the very same bytes: a link leads out of the folder.
            writeBytes(home.filePath("copy"), bytes);
            // The link replaces the part with a path outside the download folder holding identical
            // bytes, so only the file's kind can give it away.
            QVERIFY(QFile::remove(path) && QFile::link(home.filePath("copy"), path));
        } else if (how == "a pipe") {
            QVERIFY(QFile::remove(path));
            // A named pipe in place of the part; a program that opened and read it would wait for
            // a writer, so history and reprocess must judge the part without reading from it.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // Only frames.json reaches this branch, through the last data row.
            const QByteArray edited = withVelocityChanged(bytes);
            QVERIFY(edited != bytes);
            writeBytes(path, edited);
        }

        const ProgramRun history = quorvel({"history", "--json"}, environment);
        QCOMPARE(history.status, 0);
        const QJsonObject entry =
            QJsonDocument::fromJson(history.out.toUtf8()).array().at(0).toObject();
        // history lists the newest or only download first, and its "damaged" text must name the
        // tampered part.
        QVERIFY2(entry.value("damaged").toString().contains(part), qPrintable(history.out));

        const QString again = home.filePath("again");
        const ProgramRun reprocess = quorvel({"reprocess", folder, "--into", again});
        // reprocess is run without the custom environment; it is handed the folder directly.
        QVERIFY2(reprocess.status == status, qPrintable(reprocess.err));
        QVERIFY2(reprocess.err.contains(says), qPrintable(reprocess.err));
        if (status != 0) {
            // A reprocess that gives up must leave the target folder empty.
            QVERIFY(QDir(again).isEmpty());
            return;
        }
        // When only a copy or the memory image was damaged, what reprocess writes must still equal
        // what the original download wrote.
        for (const QString &name : QStringList{"shots.txt", "shots.log", "out.csv"})
            QCOMPARE(readBytes(QDir(again).filePath(name)), readBytes(m_kept.filePath(name)));
    }

    // A day of downloads, shots and bow force, complete and cut short (the
    // unit hung up early or late): every download kept proves itself, its
    // files rebuilt from the frames the same as the copies kept.
    void everyKeptDownloadProvesItself()
    {
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=50\n");
        // Each download gets a new simulated unit with the given faults and its own numbered CSV;
        // --overwrite lets a CSV name be reused should one already exist.
        const auto download = [&](const QString &command, sim::Faults faults, int csv) {
            Unit unit(faults);
            return quorvel({command, "--port", unit.device(), "--csv",
                            work.filePath(QStringLiteral("day-%1.csv").arg(csv)), "--overwrite"})
                .status;
        };
        sim::Faults hangUp;
        // Hanging up after four frames or after nine cuts the download short at two different
        // points; both end with status 1 but must still be archived.
        hangUp.hangUpAfterFrames = 4;
        sim::Faults lateHangUp;
        lateHangUp.hangUpAfterFrames = 9;
        QCOMPARE(download("shots", {}, 1), 0);
        QCOMPARE(download("bfm", {}, 2), 0);
        QCOMPARE(download("shots", hangUp, 3), 1);
        QCOMPARE(download("bfm", hangUp, 4), 1);
        QCOMPARE(download("shots", lateHangUp, 5), 1);
        QCOMPARE(download("bfm", lateHangUp, 6), 1);

        const ProgramRun history = quorvel({"history", "--json"});
        QCOMPARE(history.status, 0);
        const QJsonArray entries = QJsonDocument::fromJson(history.out.toUtf8()).array();
        // Each of the six downloads, complete or cut short, leaves one archive entry.
        QCOMPARE(entries.size(), 6);
        int again = 0;
        for (const QJsonValue &entry : entries) {
            const QString folder = entry.toObject().value("folder").toString();
            QVERIFY2(entry.toObject().value("damaged").isNull(), qPrintable(folder));
            const ProgramRun run =
                quorvel({"reprocess", folder, "--into", work.filePath(QString::number(++again))});
            QVERIFY2(run.status == 0, qPrintable(folder + ": " + run.err));
            QVERIFY2(!run.err.contains("damaged"), qPrintable(run.err));
        }
    }

    // Frames changed and the record written anew around them, so that every
    // part passes its check: the rebuilt files are not the kept copies, and
    // reprocess says where and writes nothing.
    void reprocessComparesWhatItRebuiltWithTheKeptCopies()
    {
        QTemporaryDir home;
        // Works on the kept download through the archive library rather than the program, so a
        // record can be changed and written out again with fresh checks.
        archive::ReadResult read = archive::DownloadArchive::read(m_keptFolder);
        QVERIFY2(read.ok(), qPrintable(read.damage));
        QByteArray frames = archive::framesJson(read.record.frames);
        frames = withVelocityChanged(frames);
        // The edited frames are parsed back into the record; an empty message means they were
        // accepted, so the damage cannot be caught as bad JSON.
        QCOMPARE(archive::parseFramesJson(frames, read.record.frames), QString());
        const archive::WriteResult forged =
            archive::DownloadArchive(home.filePath("downloads")).write(read.record);
        QVERIFY2(forged.ok(), qPrintable(forged.error));
        QVERIFY(archive::DownloadArchive::read(forged.folder).ok());

        const QString again = home.filePath("again");
        const ProgramRun reprocess = quorvel({"reprocess", forged.folder, "--into", again});
        QCOMPARE(reprocess.status, 1);
        QVERIFY2(reprocess.err.contains("shots.txt rebuilt from the frames differs from the copy "
                                        "kept, at line 6: kept \"Shot #001 -  301.2 FPS\", "
                                        "rebuilt \"Shot #001 - 1204.8 FPS\""),
                 qPrintable(reprocess.err));
        // When the rebuilt files differ, nothing is written at all, not even the files that
        // matched.
        QVERIFY(QDir(again).isEmpty());
        QCOMPARE(reprocess.out, QString()); // no record lines presented as the result
    }

    // A kept report whose line ends differ from the rebuilt one's in a single
    // line: the message shows the CR, so that the two texts never read the
    // same.
    void aDifferenceInLineEndsIsShown()
    {
        QTemporaryDir home;
        archive::ReadResult read = archive::DownloadArchive::read(m_keptFolder);
        QVERIFY2(read.ok(), qPrintable(read.damage));
        // The report is stored as an optional and is expected to hold a value for a shots
        // download.
        QByteArray report = *read.record.report;
        const qsizetype first = report.indexOf("\r\n");
        const qsizetype second = report.indexOf("\r\n", first + 2);
        QVERIFY(first > 0 && second > first);
        const QString line = QString::fromLatin1(report.mid(first + 2, second - first - 2));
        QVERIFY(line.startsWith("Generated on "));
        // Removing the byte at the second CRLF deletes its CR. Split at LF, the kept line then has
        // no CR, while the rebuilt line keeps one, shown as the two characters backslash and r.
        report.remove(second, 1); // that line ends in LF alone
        read.record.report = report;
        const archive::WriteResult forged =
            archive::DownloadArchive(home.filePath("downloads")).write(read.record);
        QVERIFY2(forged.ok(), qPrintable(forged.error));

        const ProgramRun reprocess =
            quorvel({"reprocess", forged.folder, "--into", home.filePath("again")});
        QCOMPARE(reprocess.status, 1);
        QVERIFY2(reprocess.err.contains(QStringLiteral("shots.txt rebuilt from the frames differs "
                                                       "from the copy kept, at line 2: kept "
                                                       "\"%1\", rebuilt \"%1\\r\"")
                                            .arg(line)),
                 qPrintable(reprocess.err));
    }

    // What stands at FOLDER, or at a file's name in it, that reprocess cannot
    // write into or over: the reason alone (no usage), status 2, nothing
    // written anywhere.
    void reprocessSaysWhyItCannotWriteThere_data()
    {
        QTest::addColumn<QString>("planted");
        // Placeholder %1 is filled with the --into path as given, and the message must be the
        // whole error output after the "Quorvel: " prefix.
        QTest::addColumn<QString>("says"); // %1: FOLDER
        QTest::newRow("a file") << "file"
                                << "%1 is a file, not a folder";
        QTest::newRow("a link to nothing")
            << "dangling"
            << "%1 is a symbolic link; reprocess writes only into a folder itself, never "
               "through a link";
        QTest::newRow("a link to a folder")
            << "link"
            << "%1 is a symbolic link; reprocess writes only into a folder itself, never "
               "through a link";
        QTest::newRow("a folder where the log goes, with --overwrite")
            << "folder in the way"
            << "%1/shots.log is a folder; nothing was written";
        // The --into path lies under an existing file, and the message names that file, not the
        // path asked for.
        QTest::newRow("a file under a file") << "under a file"
                                             << "%1 is a file, not a folder";
    }
    void reprocessSaysWhyItCannotWriteThere()
    {
        QFETCH(QString, planted);
        QFETCH(QString, says);
        QTemporaryDir home;
        // Links point into this folder; it must stay empty, proving that no link was followed to
        // create anything.
        const QString elsewhere = home.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QString into = home.filePath("into");
        // named stays the original --into path even when the row moves the argument beneath it.
        QString named = into;
        QStringList arguments{"reprocess", m_keptFolder, "--into", into};
        if (planted == "file") {
            writeBytes(into, "mine");
        } else if (planted == "dangling") {
            // A link to a path that does not exist yet; writing through it would create "made"
            // inside elsewhere.
            QVERIFY(QFile::link(elsewhere + "/made", into));
        } else if (planted == "link") {
            QVERIFY(QFile::link(elsewhere, into));
        } else if (planted == "folder in the way") {
            // A folder named like the log file sits where reprocess would write it; --overwrite is
            // given so that only the folder's kind, not the file's existence, can stop it.
            QVERIFY(QDir().mkpath(into + "/shots.log"));
            arguments << "--overwrite";
        } else {
            writeBytes(into, "mine");
            // Index 3 of the argument list is the --into value.
            arguments[3] = into + "/again";
        }
        const ProgramRun run = quorvel(arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, QStringLiteral("Quorvel: %1\n").arg(says.arg(named)));
        QCOMPARE(run.out, QString());
        QVERIFY(QDir(elsewhere).isEmpty());
        if (planted == "folder in the way") {
            // Only the planted folder remains, so no other file was written before the log's place
            // was found to be blocked.
            QCOMPARE(QDir(into).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"shots.log"});
        } else if (planted == "file" || planted == "under a file") {
            // A file standing in the way keeps its own content.
            QCOMPARE(readBytes(into), QByteArray("mine"));
        }
    }

    // A CSV file named like the log, and a target folder planted with links:
    // reprocess writes only into its folder and never through a link.
    void reprocessWritesOnlyIntoItsFolder()
    {
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=50\n");
        QVERIFY(QDir(work.path()).mkdir("other"));
        Unit unit;
        // The CSV is written into a separate folder under the name shots.log, so its file name is
        // the same as the download log's.
        QCOMPARE(
            quorvel({"shots", "--port", unit.device(), "--csv", work.filePath("other/shots.log")})
                .status,
            0);
        const QString folder = archivedFolders(work).value(0);
        const QString into = work.filePath("into");
        const QString elsewhere = work.filePath("elsewhere");
        QVERIFY(QDir().mkpath(into) && QDir().mkpath(elsewhere));
        writeBytes(elsewhere + "/kept.txt", "not yours");
        // A dangling link where the report goes and a link to an existing file where the log goes;
        // neither target may be created or changed.
        QVERIFY(QFile::link(elsewhere + "/secret.txt", into + "/shots.txt"));
        QVERIFY(QFile::link(elsewhere + "/kept.txt", into + "/shots.log"));

        // Without --overwrite the planted names count as existing files, so reprocess stops with
        // status 2 and writes nothing, not even the CSV under its new name.
        ProgramRun run = quorvel({"reprocess", folder, "--into", into});
        QCOMPARE(run.status, 2);
        QVERIFY(!QFileInfo::exists(elsewhere + "/secret.txt"));
        QVERIFY(!QFileInfo::exists(into + "/shots (csv).csv"));

        // With --overwrite the links are replaced by regular files, and the CSV is given a
        // different name so it does not overwrite the log.
        run = quorvel({"reprocess", folder, "--into", into, "--overwrite"});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains("the CSV file shots.log is written as shots (csv).csv"),
                 qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(elsewhere + "/secret.txt"));
        QCOMPARE(readBytes(elsewhere + "/kept.txt"), QByteArray("not yours"));
        QVERIFY(!QFileInfo(into + "/shots.txt").isSymLink());
        QVERIFY(!QFileInfo(into + "/shots.log").isSymLink());
        QCOMPARE(readBytes(into + "/shots.txt"), work.readFile("shots.txt"));
        QCOMPARE(readBytes(into + "/shots.log"), work.readFile("shots.log"));
        QCOMPARE(readBytes(into + "/shots (csv).csv"), work.readFile("other/shots.log"));
    }

    // Each row gives the command and the three files it writes in the work folder: report, log and
    // CSV, in that order.
    void aDownloadIsKeptAndWrittenAgainByteForByte_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("shots") << "shots" << QStringList{"shots.txt", "shots.log", "strings.csv"};
        QTest::newRow("bow force") << "bfm" << QStringList{"bfm.txt", "bfm.log", "strings.csv"};
    }
    void aDownloadIsKeptAndWrittenAgainByteForByte()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, files);
        ScopedWorkDir work;
        const QByteArray settings = "[General]\nEE_READ_TIMER=50\n";
        testsupport::writeSettings(settings);
        Unit unit;
        const ProgramRun run =
            quorvel({command, "--port", unit.device(), "--csv", work.filePath("strings.csv")});
        QCOMPARE(run.status, 0);

        const QStringList folders = archivedFolders(work);
        QCOMPARE(folders.size(), 1);
        // Archive folder names end with a hyphen and the command, such as "-shots" or "-bfm".
        QVERIFY(QFileInfo(folders.first()).fileName().endsWith(QLatin1Char('-') + command));
        const archive::ReadResult read = archive::DownloadArchive::read(folders.first());
        QVERIFY2(read.ok(), qPrintable(read.damage));
        const archive::DownloadRecord &record = read.record;
        QCOMPARE(record.kind, command);
        QCOMPARE(record.port, unit.device());
        QCOMPARE(record.programVersion, QStringLiteral(QUORVEL_VERSION));
        QCOMPARE(record.settingsFile, settings);
        QCOMPARE(record.csvPath, work.filePath("strings.csv"));
        QVERIFY(record.complete);
        // The first frame in the record is the single byte 05 and the second the single byte 06.
        QCOMPARE(record.frames.front().bytes, QByteArray("\x05"));
        QCOMPARE(record.frames.at(1).bytes, QByteArray("\x06"));
        // The memory image is 8192 bytes, and at least 32 entries of the arrived bit array are
        // set.
        QCOMPARE(record.memory.size(), 8192);
        QVERIFY(record.arrived.count(true) >= 32);
        QVERIFY(!record.localTimes.empty());
        // The record keeps the report, log and CSV exactly as written, so they can be compared
        // with what reprocess rebuilds.
        QCOMPARE(*record.report, work.readFile(files.at(0)));
        QCOMPARE(*record.log, work.readFile(files.at(1)));
        QCOMPARE(*record.csv, work.readFile(files.at(2)));

        // Written again elsewhere, from the record alone: the same bytes,
        // dated with the download's own times.
        const QString again = work.filePath("again");
        const ProgramRun reprocess = quorvel({"reprocess", folders.first(), "--into", again});
        QVERIFY2(reprocess.status == 0, qPrintable(reprocess.err));
        for (const QString &name : files) {
            QFile file(QDir(again).filePath(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QCOMPARE(file.readAll(), work.readFile(name));
        }
        // The files are not replaced without being asked to.
        QCOMPARE(quorvel({"reprocess", folders.first(), "--into", again}).status, 2);
        QCOMPARE(quorvel({"reprocess", folders.first(), "--into", again, "--overwrite"}).status, 0);
    }

    void aDownloadWhoseCsvCannotBeWrittenIsStillKept()
    {
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=50\n");
        Unit unit;
        // Another program holds the CSV file, as a spreadsheet does.
        work.writeFile("held.csv", "theirs\r\n");
        // The file is opened and given an exclusive, non-blocking flock before the download, and
        // the lock is held until the program has exited.
        const int held = ::open(QFile::encodeName(work.filePath("held.csv")).constData(), O_RDWR);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        const ProgramRun run = quorvel(
            {"shots", "--port", unit.device(), "--csv", work.filePath("held.csv"), "--overwrite"});
        ::close(held);

        // The download fails with status 1 but still leaves exactly one archive folder.
        QCOMPARE(run.status, 1);
        const QStringList folders = archivedFolders(work);
        QCOMPARE(folders.size(), 1);
        // Only the handshake is in the record, none of the unit's data: no
        // box points to it.
        QVERIFY2(!run.err.contains(QStringLiteral("The unit's data is kept in the archive")),
                 qPrintable(run.err));
        const archive::ReadResult read = archive::DownloadArchive::read(folders.first());
        QVERIFY2(read.ok(), qPrintable(read.damage));
        // The locked file's content must not be recorded as the CSV, while the log is recorded.
        QVERIFY(!read.record.csv.has_value()); // the held file is not taken for the download's
        QVERIFY(read.record.log.has_value());
        // The record keeps the message shown for the locked file, word for word, with the file's
        // path.
        QCOMPARE(read.record.messages,
                 QStringList{"It Appears the Excel file is already open.  Please close\n" +
                             work.filePath("held.csv") +
                             ": The file is in use: another program, or this download's log "
                             "or report, holds it"});
        // The other program's file keeps its bytes despite --overwrite.
        QCOMPARE(work.readFile("held.csv"), QByteArray("theirs\r\n"));
    }

    void nothingIsKeptWhenTheArchiveIsOffOrTheUnitSilent_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("unitAnswers");
        QTest::newRow("Archive=0")
            << QByteArray("[General]\nEE_READ_TIMER=50\nArchive=0\n") << true;
        QTest::newRow("no answer") << QByteArray("[General]\nEE_READ_TIMER=50\n") << false;
    }
    void nothingIsKeptWhenTheArchiveIsOffOrTheUnitSilent()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, unitAnswers);
        ScopedWorkDir work;
        testsupport::writeSettings(settings);
        sim::Faults faults;
        // The simulator's noEnqAnswer fault makes the unit silent; in that row the download fails
        // with status 1.
        faults.noEnqAnswer = !unitAnswers;
        Unit unit(faults);
        const ProgramRun run = shotDownload(unit, work);
        QCOMPARE(run.status, unitAnswers ? 0 : 1);
        // Whether the archive is switched off or the unit never answered, not even the archive
        // folder itself is created.
        QVERIFY(!QFileInfo::exists(work.archivePath()));
    }

    // The archive's setting takes the usual words in any case; a word that
    // means neither keeps the archive on and says so once.
    void archiveSettingTakesTheUsualWords_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("told");
        // Words meaning off, in any case, switch the archive off; words meaning on, and "1", keep
        // it on without a message.
        QTest::newRow("off") << "off" << false << false;
        QTest::newRow("No") << "No" << false << false;
        QTest::newRow("FALSE") << "FALSE" << false << false;
        QTest::newRow("true") << "true" << true << false;
        QTest::newRow("Yes") << "Yes" << true << false;
        QTest::newRow("ON") << "ON" << true << false;
        QTest::newRow("1") << "1" << true << false;
        // An unknown word keeps the archive on and produces exactly one warning naming it.
        QTest::newRow("maybe") << "maybe" << true << true;
    }
    void archiveSettingTakesTheUsualWords()
    {
        QFETCH(QString, value);
        QFETCH(bool, kept);
        QFETCH(bool, told);
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=50\nArchive=" + value.toUtf8() + "\n");
        Unit unit;
        const ProgramRun run = shotDownload(unit, work);
        QCOMPARE(run.status, 0);
        QCOMPARE(archivedFolders(work).size(), kept ? 1 : 0);
        QCOMPARE(run.err.count("Archive=" + value + " in the settings file is neither"),
                 told ? 1 : 0);
    }

    // The settings file that was read, whatever the case of its name, is the
    // one kept; one too large to keep is kept as its size and SHA-256.
    void theSettingsFileReadIsTheOneKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("padding"); // bytes of comment lines after the settings
        QTest::newRow("quorvel.ini") << "quorvel.ini" << 0;
        QTest::newRow("QUORVEL.INI") << "QUORVEL.INI" << 0;
        QTest::newRow("larger than a part may be")
            << "Quorvel.ini" << int(archive::kLargestPart) + 1;
    }
    void theSettingsFileReadIsTheOneKept()
    {
        QFETCH(QString, name);
        QFETCH(int, padding);
        ScopedWorkDir work;
        QByteArray settings = "[General]\nEE_READ_TIMER=50\n";
        // A comment line is exactly 1024 bytes: the semicolon, 1022 x's and the newline.
        const QByteArray line = ';' + QByteArray(1022, 'x') + '\n';
        // Lines are added until the file is at least padding bytes, so the padded row is just over
        // archive::kLargestPart; with padding 0 the loop does not run.
        while (settings.size() < padding)
            settings += line;
        // Written directly under the given name rather than through writeSettings, so the case of
        // the name is what the program must find.
        work.writeFile(name, settings);
        Unit unit;
        QCOMPARE(shotDownload(unit, work).status, 0);
        const QString folder = archivedFolders(work).value(0);
        const archive::ReadResult read = archive::DownloadArchive::read(folder);
        QVERIFY2(read.ok(), qPrintable(read.damage));
        // settingsPath records the name as it exists on disk, not a fixed spelling.
        QCOMPARE(read.record.settingsPath, work.filePath(name));
        if (padding == 0) {
            QCOMPARE(read.record.settingsFile, settings);
            QVERIFY(!read.record.settingsNotKept);
        } else {
            // A settings file too large to keep is recorded only by its size and SHA-256, and no
            // copy of it is placed in the archive folder.
            QVERIFY(read.record.settingsFile.isEmpty());
            QVERIFY(read.record.settingsNotKept);
            QCOMPARE(read.record.settingsNotKept->size, settings.size());
            QCOMPARE(read.record.settingsNotKept->sha256,
                     QCryptographicHash::hash(settings, QCryptographicHash::Sha256));
            QVERIFY(!QFileInfo::exists(folder + "/Quorvel.ini"));
        }
        // Reprocess must still succeed when the settings file itself was not kept.
        const ProgramRun again = quorvel({"reprocess", folder, "--into", work.filePath("again")});
        QVERIFY2(again.status == 0, qPrintable(again.err));
    }

    // Without a home folder there is no archive, and the download is as ever.
    void noArchiveWithoutAHome()
    {
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=50\n");
        Unit unit;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With both HOME and XDG_DATA_HOME removed, the program has no place for the archive.
        environment.remove("HOME");
        environment.remove("XDG_DATA_HOME");
        const ProgramRun run = quorvel(
            {"shots", "--port", unit.device(), "--csv", work.filePath("out.csv")}, environment);
        // The download still succeeds and writes its report and CSV, and the error output explains
        // why the archive was skipped.
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.contains("The download could not be kept in the archive: there is no "
                                  "place for the archive: neither XDG_DATA_HOME nor HOME names "
                                  "a folder"),
                 qPrintable(run.err));
        QVERIFY(work.readFile("shots.txt").contains("Shot #001"));
        QVERIFY(!work.readFile("out.csv").isEmpty());
        // No archive folder may appear under /.local/share either.
        QVERIFY(!QFileInfo::exists("/.local/share/quorvel"));
    }

    void aRecordThatIsDamagedOrDoesNotFitIsNotWritten_data()
    {
        // A damaged memory image is no longer among them: the frames rebuild
        // it (see tamperedPartsAreFoundByHistoryAndReprocess).
        QTest::addColumn<QString>("damage");
        QTest::newRow("the record cut") << "record.json";
        QTest::newRow("an answer changed") << "frames.json";
    }
    void aRecordThatIsDamagedOrDoesNotFitIsNotWritten()
    {
        QFETCH(QString, damage);
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=50\n");
        Unit unit;
        QCOMPARE(shotDownload(unit, work).status, 0);
        const QString folder = archivedFolders(work).value(0);
        // The download's own archive folder is changed in place, without fresh checks, so
        // reprocess finds the damage when it reads the folder.
        QFile file(QDir(folder).filePath(damage));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (damage == QLatin1String("record.json")) {
            // Truncating to 100 bytes leaves record.json incomplete.
            bytes.truncate(100);
        } else {
            // The ACK becomes a NAK: the download would have ended there.
            const qsizetype ack = bytes.indexOf("\"06\"");
            QVERIFY(ack > 0);
            // Only the first quoted "06" in frames.json is replaced with "15".
            bytes.replace(ack, 4, "\"15\"");
        }
        // The file was read from the start, so it is emptied and rewound before the edited bytes
        // are written back through the same handle.
        QVERIFY(file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size());
        file.close();

        const ProgramRun run = quorvel({"reprocess", folder, "--into", work.filePath("again")});
        QCOMPARE(run.status, 1);
        // The error names the folder that could not be reprocessed.
        QVERIFY2(run.err.contains(folder), qPrintable(run.err));
    }

    void anInterruptedDownloadIsWrittenAgainAsItEnded()
    {
        ScopedWorkDir work;
        // This test uses a longer EE_READ_TIMER setting than the others, 300 instead of 50.
        testsupport::writeSettings("[General]\nEE_READ_TIMER=300\n");
        // The simulator is started directly, and the program as its own QProcess, so the test can
        // wait for frames while the download runs and then stop it.
        sim::ChronographSimulator unit(sim::Scenario::demo());
        QVERIFY(unit.start());
        QProcess process;
        process.setProcessEnvironment(testsupport::headlessEnvironment());
        process.start(QStringLiteral(QUORVEL_BINARY),
                      {"shots", "--port", QString::fromStdString(unit.devicePath()), "--csv",
                       work.filePath("out.csv")});
        // Ended by SIGTERM in the middle of the strings.
        QVERIFY(unit.waitForFrames(5, std::chrono::seconds(60)));
        process.terminate();
        const ProgramRun run = testsupport::finishProgram(process);
        // A program ended by SIGTERM is expected to exit with status 128 + SIGTERM, and its log
        // must end with the line saying so.
        QCOMPARE(run.status, 128 + SIGTERM);
        QVERIFY(work.readFile("shots.log").endsWith("Download interrupted by SIGTERM\n"));

        const QString folder = archivedFolders(work).value(0);
        // An interrupted download is still archived.
        QVERIFY(!folder.isEmpty());
        const QString again = work.filePath("again");
        const ProgramRun reprocess = quorvel({"reprocess", folder, "--into", again});
        QVERIFY2(reprocess.status == 0, qPrintable(reprocess.err));
        // Reprocess must rebuild even the partial files, including the interrupted log's last
        // line, byte for byte.
        for (const QString &name : QStringList{"shots.txt", "shots.log", "out.csv"}) {
            QFile file(QDir(again).filePath(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QCOMPARE(file.readAll(), work.readFile(name));
        }
    }

    void theWindowKeepsItsDownloadsToo()
    {
        // DownloadRig drives the same download through the window against its own simulated unit
        // and work folder.
        testsupport::DownloadRig rig;
        rig.retrieveShots();
        // The window's download must finish completely and leave one archive folder.
        QVERIFY(rig.dialog->LastDownloadComplete());
        const QStringList folders = archivedFolders(rig.work);
        QCOMPARE(folders.size(), 1);
        const archive::ReadResult read = archive::DownloadArchive::read(folders.first());
        QVERIFY2(read.ok(), qPrintable(read.damage));
        // The record keeps the CSV the window wrote and the device path it used.
        QCOMPARE(*read.record.csv, rig.file("out.csv"));
        QCOMPARE(read.record.port, QString::fromStdString(rig.unit.devicePath()));
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TestArchiveDownload,
// calling initTestCase first.
QTEST_MAIN(TestArchiveDownload)
#include "tst_archivedownload.moc"
