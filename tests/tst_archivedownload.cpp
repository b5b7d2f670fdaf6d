// Every download that got an answer from the unit is kept in the archive,
// and "Quorvel reprocess" writes its files again from that record alone.
// Downloads run as the program against a simulated unit, and once through
// the window.

#include "archive/DownloadArchive.h"
#include "sim/ChronographSimulator.h"
#include "support/DownloadRig.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testsupport::ProgramRun;
using testsupport::ScopedWorkDir;

namespace
{

ProgramRun quorvel(const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(testsupport::headlessEnvironment());
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    return testsupport::finishProgram(process);
}

QStringList archivedFolders(const ScopedWorkDir &work)
{
    QStringList folders;
    for (const QString &name :
         QDir(work.archivePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders.append(QDir(work.archivePath()).filePath(name));
    return folders;
}

class Unit
{
public:
    explicit Unit(sim::Faults faults = {}) : m_unit(sim::Scenario::demo(), faults)
    {
        if (!m_unit.start())
            throw std::runtime_error("the simulator did not start");
    }
    QString device() const { return QString::fromStdString(m_unit.devicePath()); }

private:
    sim::ChronographSimulator m_unit;
};

} // namespace

class TestArchiveDownload : public QObject
{
    Q_OBJECT

private slots:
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
        QCOMPARE(record.frames.front().bytes, QByteArray("\x05"));
        QCOMPARE(record.frames.at(1).bytes, QByteArray("\x06"));
        QCOMPARE(record.memory.size(), 8192);
        QVERIFY(record.arrived.count(true) >= 32);
        QVERIFY(!record.localTimes.empty());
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
        const int held = ::open(QFile::encodeName(work.filePath("held.csv")).constData(), O_RDWR);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        const ProgramRun run = quorvel(
            {"shots", "--port", unit.device(), "--csv", work.filePath("held.csv"), "--overwrite"});
        ::close(held);

        QCOMPARE(run.status, 1);
        const QStringList folders = archivedFolders(work);
        QCOMPARE(folders.size(), 1);
        // Only the handshake is in the record, none of the unit's data: no
        // box points to it.
        QVERIFY2(!run.err.contains(QStringLiteral("The unit's data is kept in the archive")),
                 qPrintable(run.err));
        const archive::ReadResult read = archive::DownloadArchive::read(folders.first());
        QVERIFY2(read.ok(), qPrintable(read.damage));
        QVERIFY(!read.record.csv.has_value()); // the held file is not taken for the download's
        QVERIFY(read.record.log.has_value());
        QCOMPARE(read.record.messages,
                 QStringList{"It Appears the Excel file is already open.  Please close\n" +
                             work.filePath("held.csv") +
                             ": The file is in use: another program, or this download's log "
                             "or report, holds it"});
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
        faults.noEnqAnswer = !unitAnswers;
        Unit unit(faults);
        const ProgramRun run =
            quorvel({"shots", "--port", unit.device(), "--csv", work.filePath("out.csv")});
        QCOMPARE(run.status, unitAnswers ? 0 : 1);
        QVERIFY(!QFileInfo::exists(work.archivePath()));
    }

    void aRecordThatIsDamagedOrDoesNotFitIsNotWritten_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("memory image cut") << "memory.bin";
        QTest::newRow("an answer changed") << "frames.json";
    }
    void aRecordThatIsDamagedOrDoesNotFitIsNotWritten()
    {
        QFETCH(QString, damage);
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=50\n");
        Unit unit;
        QCOMPARE(
            quorvel({"shots", "--port", unit.device(), "--csv", work.filePath("out.csv")}).status,
            0);
        const QString folder = archivedFolders(work).value(0);
        QFile file(QDir(folder).filePath(damage));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (damage == QLatin1String("memory.bin")) {
            bytes.truncate(100);
        } else {
            // The ACK becomes a NAK: the download would have ended there.
            const qsizetype ack = bytes.indexOf("\"06\"");
            QVERIFY(ack > 0);
            bytes.replace(ack, 4, "\"15\"");
        }
        QVERIFY(file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size());
        file.close();

        const ProgramRun run = quorvel({"reprocess", folder, "--into", work.filePath("again")});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(folder), qPrintable(run.err));
    }

    void anInterruptedDownloadIsWrittenAgainAsItEnded()
    {
        ScopedWorkDir work;
        testsupport::writeSettings("[General]\nEE_READ_TIMER=300\n");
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
        QCOMPARE(run.status, 128 + SIGTERM);
        QVERIFY(work.readFile("shots.log").endsWith("Download interrupted by SIGTERM\n"));

        const QString folder = archivedFolders(work).value(0);
        QVERIFY(!folder.isEmpty());
        const QString again = work.filePath("again");
        const ProgramRun reprocess = quorvel({"reprocess", folder, "--into", again});
        QVERIFY2(reprocess.status == 0, qPrintable(reprocess.err));
        for (const QString &name : QStringList{"shots.txt", "shots.log", "out.csv"}) {
            QFile file(QDir(again).filePath(name));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            QCOMPARE(file.readAll(), work.readFile(name));
        }
    }

    void theWindowKeepsItsDownloadsToo()
    {
        testsupport::DownloadRig rig;
        rig.retrieveShots();
        QVERIFY(rig.dialog->LastDownloadComplete());
        const QStringList folders = archivedFolders(rig.work);
        QCOMPARE(folders.size(), 1);
        const archive::ReadResult read = archive::DownloadArchive::read(folders.first());
        QVERIFY2(read.ok(), qPrintable(read.damage));
        QCOMPARE(*read.record.csv, rig.file("out.csv"));
        QCOMPARE(read.record.port, QString::fromStdString(rig.unit.devicePath()));
    }
};

QTEST_MAIN(TestArchiveDownload)
#include "tst_archivedownload.moc"
