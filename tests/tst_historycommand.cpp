// "Quorvel history", run as a separate program on an archive in a temporary
// XDG_DATA_HOME: the table and the JSON array exactly, a damaged folder
// among good ones, an empty or missing archive, and wrong command lines.

#include "support/ArchiveRecords.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using Run = testsupport::ProgramRun;

// The program with its data home in dataHome, one hour east of UTC.
Run history(const QStringList &arguments, const QString &dataHome)
{
    // TZ "XST-1" follows the POSIX rule that a negative offset lies east of UTC, so 08:46:12Z
    // prints as 09:46:12 in the table.
    QProcessEnvironment environment = testsupport::headlessEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("TZ"), QStringLiteral("XST-1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    // QUORVEL_BINARY names the program under test; "history" always comes first, followed by the
    // test's own arguments.
    process.start(QStringLiteral(QUORVEL_BINARY),
                  QStringList{QStringLiteral("history")} + arguments);
    // finishProgram yields the captured stdout, stderr and exit status that every slot compares.
    return testsupport::finishProgram(process);
}

} // namespace

// Each slot lays out an archive under a temporary XDG_DATA_HOME and compares the program's exact
// output, stderr and exit status.
class TestHistoryCommand : public QObject
{
    Q_OBJECT

private slots:
    void tableListsNewestFirstInLocalTime()
    {
        QTemporaryDir home;
        const QString root = home.path() + "/quorvel/downloads";
        // Checking for four folders first ties the four expected lines to a known archive.
        QCOMPARE(testsupport::writeDemoArchive(root).size(), 4);
        const Run run = history({}, home.path());
        // Damaged and incomplete downloads are reported in the table, not on stderr, and do not
        // change the exit status.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        // Rows run newest first by start time. Time and kind columns are 21 and 7 wide (19
        // characters plus two spaces; "shots" plus two), and descriptions are padded to the
        // longest one, here the 43-character "damaged: …" text, then two spaces before the folder.
        QCOMPARE(run.out,
                 QStringLiteral(
                     "2026-12-17 09:46:12  bfm    215 samples, peak 70.00 lb                   "
                     "%1/20261217T084612Z-bfm\n"
                     "2026-12-17 09:45:12  shots  3 strings, 15 shots                          "
                     "%1/20261217T084512Z-shots\n"
                     "2026-12-16 09:45:12  shots  damaged: memory.bin has 100 bytes, not 8192  "
                     "%1/20261216T084512Z-shots\n"
                     "2026-12-14 09:45:12  bfm    no CSV file, incomplete                      "
                     "%1/20261214T084512Z-bfm\n")
                     .arg(root));
    }

    // A folder that tells neither when nor what leaves the blank the
    // window's tables leave, an en dash, in both columns.
    void unknownTimeAndKindAreBlank()
    {
        QTemporaryDir home;
        const QString folder = home.path() + "/quorvel/downloads/odd-folder";
        QVERIFY(QDir().mkpath(folder));
        const Run run = history({}, home.path());
        QCOMPARE(run.status, 0);
        // Each en dash is padded to its column's width: one dash plus 20 spaces makes 21, one dash
        // plus 6 makes 7; the only description is as wide as its column.
        QCOMPARE(run.out, QStringLiteral("\u2013                    \u2013      damaged: not a "
                                         "Quorvel download (no record.json)  %1\n")
                              .arg(folder));
    }

    void jsonHasTheSameKeysForEveryDownload()
    {
        QTemporaryDir home;
        const QString root = home.path() + "/quorvel/downloads";
        QCOMPARE(testsupport::writeDemoArchive(root).size(), 4);
        const Run run = history({"--json"}, home.path());
        QCOMPARE(run.status, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
        // Comparing against a default QJsonParseError's message makes a parse failure print its
        // own reason.
        QCOMPARE(error.errorString(), QJsonParseError().errorString());
        const auto entry = [&](const char *name, const char *started, const char *kind,
                               bool complete, QJsonValue summary, QJsonValue strings,
                               QJsonValue shots, QJsonValue samples, QJsonValue peak,
                               QJsonValue csv, QJsonValue damaged) {
            // Every entry carries all twelve keys; a figure that does not apply is JSON null
            // rather than absent, and comparing whole objects fails on any extra or missing key.
            return QJsonObject{{"folder", root + '/' + name},
                               {"started_utc", started},
                               {"kind", kind},
                               {"complete", complete},
                               {"summary", summary},
                               {"strings", strings},
                               {"shots", shots},
                               {"samples", samples},
                               {"peak_lb", peak},
                               {"csv", csv},
                               {"damaged", damaged},
                               {"verifiable", true}};
        };
        // A default QJsonValue is null, the value expected for every figure that does not apply.
        const QJsonValue null;
        const QJsonArray expected{
            entry("20261217T084612Z-bfm", "2026-12-17T08:46:12.000Z", "bfm", true,
                  "215 samples, peak 70.00 lb", null, null, 215, 70,
                  root + "/20261217T084612Z-bfm/csv/bfm-demo.csv", null),
            entry("20261217T084512Z-shots", "2026-12-17T08:45:12.000Z", "shots", true,
                  "3 strings, 15 shots", 3, 15, null, null,
                  root + "/20261217T084512Z-shots/csv/shots-demo.csv", null),
            entry("20261216T084512Z-shots", "2026-12-16T08:45:12.000Z", "shots", false, null, null,
                  null, null, null, null, "memory.bin has 100 bytes, not 8192"),
            entry("20261214T084512Z-bfm", "2026-12-14T08:45:12.000Z", "bfm", false,
                  "no CSV file, incomplete", null, null, null, null, null, null),
        };
        QCOMPARE(document.array(), expected);
    }

    void emptyArchiveIsAnEmptyList_data()
    {
        QTest::addColumn<bool>("made");
        // Both a missing downloads folder and an empty one count as an empty archive.
        QTest::newRow("never written") << false;
        QTest::newRow("every download removed") << true;
    }
    void emptyArchiveIsAnEmptyList()
    {
        QFETCH(bool, made);
        QTemporaryDir home;
        const QString root = home.path() + "/quorvel/downloads";
        if (made)
            QVERIFY(QDir().mkpath(root));
        const Run json = history({"--json"}, home.path());
        QCOMPARE(json.status, 0);
        // The empty JSON array is still printed in full, on two lines.
        QCOMPARE(json.out, QStringLiteral("[\n]\n"));
        const Run plain = history({}, home.path());
        QCOMPARE(plain.status, 0);
        QCOMPARE(plain.out, QString());
        // The plain listing prints nothing on stdout, says why on stderr and still exits with 0.
        QCOMPARE(plain.err, QStringLiteral("Quorvel: no downloads in %1\n").arg(root));
    }

    // An archive that is there but cannot be read is no empty archive.
    void unreadableArchiveIsAnError_data()
    {
        QTest::addColumn<QString>("how");
        // The reasons are the system's error texts for a file used as a folder and for a folder
        // without permissions.
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file where the folder should be") << "file"
                                                           << "Not a directory";
        QTest::newRow("a folder without permissions") << "mode 000"
                                                      << "Permission denied";
    }
    void unreadableArchiveIsAnError()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        // root's effective user ignores mode 000, so that row cannot fail there and is skipped.
        if (how == "mode 000" && ::geteuid() == 0)
            QSKIP("permissions do not hold back root");
        QTemporaryDir home;
        const QString root = home.path() + "/quorvel/downloads";
        // Only the parent is made, so that root can be either a plain file or a folder.
        QVERIFY(QDir().mkpath(QFileInfo(root).path()));
        if (how == "file") {
            QFile file(root);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QCOMPARE(testsupport::writeDemoArchive(root).size(), 4);
            // An empty permission set is mode 000: the folder exists but cannot be listed.
            QVERIFY(QFile::setPermissions(root, QFileDevice::Permissions()));
        }
        // Both forms must fail alike, with status 1, no stdout and the same message.
        for (const QStringList &arguments : {QStringList{}, QStringList{"--json"}}) {
            const Run run = history(arguments, home.path());
            QCOMPARE(run.status, 1);
            QCOMPARE(run.out, QString());
            QCOMPARE(run.err,
                     QStringLiteral("Quorvel: cannot read the archive %1: %2\n").arg(root, reason));
        }
        // Permissions are restored so that the folder's contents can be deleted when home goes out
        // of scope; for the file row this only changes the file's mode.
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }

    // A download kept before its parts had checksums reads as ever, but is
    // not passed off as checked.
    void downloadsWithoutManifestAreNotVerifiable()
    {
        QTemporaryDir home;
        const QString root = home.path() + "/quorvel/downloads";
        // The second folder written is the one the listing shows second, "3 strings, 15 shots",
        // which is why lines and entries are read at index 1.
        const QString folder = testsupport::writeDemoArchive(root).value(1);
        QVERIFY(!folder.isEmpty());
        QFile record(folder + "/record.json");
        QVERIFY(record.open(QIODevice::ReadOnly));
        QJsonObject object = QJsonDocument::fromJson(record.readAll()).object();
        record.close();
        // Format 1 without the manifest keys stands for a record kept before parts had checksums.
        object["format"] = 1;
        for (const char *key : {"parts", "checksum", "settings_path", "settings_not_kept"})
            object.remove(key);
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(QJsonDocument(object).toJson());
        record.close();

        const Run run = history({}, home.path());
        QCOMPARE(run.status, 0);
        const QString line = run.out.split('\n').value(1);
        // The summary gains ", not verifiable" while the folder stays at the end of the line.
        QVERIFY2(line.contains("  3 strings, 15 shots, not verifiable ") && line.endsWith(folder),
                 qPrintable(run.out));
        const Run json = history({"--json"}, home.path());
        const QJsonArray entries = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(entries.at(1).toObject().value("verifiable"), QJsonValue(false));
        // Lacking a manifest does not make the download damaged.
        QCOMPARE(entries.at(1).toObject().value("damaged"), QJsonValue());
        // The unchanged newest download stays verifiable.
        QCOMPARE(entries.at(0).toObject().value("verifiable"), QJsonValue(true));
    }

    // The record of checked downloads, .verified.json, is never written
    // through what stands at its name and never holds the listing: a link
    // (even one to nothing), a folder, a named pipe. It is said why, and the
    // downloads are listed (and checked in full) all the same.
    void theCheckRecordIsNeverWrittenThroughNorHolds_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link to a file") << "link"
                                          << "it is a symbolic link";
        QTest::newRow("a link to nothing") << "dangling"
                                           << "it is a symbolic link";
        QTest::newRow("a folder") << "folder"
                                  << "it is a folder, not a file";
        QTest::newRow("a named pipe") << "pipe"
                                      << "it is a named pipe, not a file";
    }
    void theCheckRecordIsNeverWrittenThroughNorHolds()
    {
        QFETCH(QString, planted);
        QFETCH(QString, reason);
        QTemporaryDir home;
        const QString root = home.path() + "/quorvel/downloads";
        QCOMPARE(testsupport::writeDemoArchive(root).size(), 4);
        // The check record sits in the archive folder itself; outside.json lies beside the
        // archive, in home.
        const QString record = root + "/.verified.json";
        const QString outside = home.filePath("outside.json");
        if (planted == "link") {
            QFile file(outside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("theirs");
            file.close();
            // A link to a real file whose content must still read "theirs" afterwards.
            QVERIFY(QFile::link(outside, record));
        } else if (planted == "dangling") {
            // outside.json does not exist here, so a write through the link would create it.
            QVERIFY(QFile::link(outside, record));
        } else if (planted == "folder") {
            QVERIFY(QDir().mkpath(record));
        } else {
            // A read of a named pipe waits for a writer, so the program has to tell it apart
            // before opening it.
            QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        }

        // A second run meets whatever the first left at the record's name, so nothing may have
        // been replaced in between.
        for (int run = 0; run < 2; ++run) {
            const Run listed = history({}, home.path());
            QVERIFY2(listed.status == 0, qPrintable(listed.err));
            // Four lines, one for each demo download, despite the record.
            QCOMPARE(listed.out.count('\n'), 4);
            // The damaged download is still found, since every download is checked in full.
            QVERIFY(listed.out.contains("  damaged: memory.bin has 100 bytes, not 8192  "));
            QCOMPARE(listed.err, QStringLiteral("Quorvel: %1 is neither read nor written (%2); "
                                                "every download is checked in full\n")
                                     .arg(record, reason));
        }
        // After both runs: a link is still a link and its target still reads "theirs"; otherwise
        // outside.json was never created and a dangling link is still a link.
        const QFileInfo after(record);
        if (planted == "link") {
            QVERIFY(after.isSymLink());
            QFile file(outside);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("theirs"));
        } else {
            QVERIFY(!QFileInfo::exists(outside));
            QVERIFY(planted != "dangling" || after.isSymLink());
        }
    }

    void wrongCommandLinesAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--jsn"};
        QTest::newRow("a folder") << QStringList{"/tmp"};
        QTest::newRow("extra after --json") << QStringList{"--json", "all"};
    }
    void wrongCommandLinesAreUsageErrors()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir home;
        const Run run = history(arguments, home.path());
        // Usage errors exit with 2, distinct from the 1 of an unreadable archive.
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        // The message names the last argument ("--jsn", "/tmp" or "all") and must start with the
        // usage line; more may follow.
        QVERIFY2(run.err.startsWith(
                     QStringLiteral("Quorvel: unexpected '%1'\nUsage: Quorvel history [--json]\n")
                         .arg(arguments.last())),
                 qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestHistoryCommand)
#include "tst_historycommand.moc"
