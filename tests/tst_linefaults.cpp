// Faults on the line and on the disk, end to end: the headless command line
// run as a separate program against a simulated unit that hangs up, answers
// late, answers garbage or adds noise, and against places it cannot write.
// For each: the message the user reads, the exit status, the line left free
// for the next download, and files that hold no more than what arrived.

#include "sim/ChronographSimulator.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

using testsupport::absent;
using testsupport::complete;
using testsupport::exact;
// What a file must look like after the run, its dates replaced by "DATE"
// (the program runs on the real clock).
using testsupport::FileState;
using testsupport::ScopedWorkDir;

Q_DECLARE_METATYPE(sim::Faults)
Q_DECLARE_METATYPE(FileState)

namespace
{

// Short, for quick runs, yet long enough for the simulated unit to answer in
// time on a busy machine: the link has no retry, so a late answer is a fault.
constexpr int kReadWaitMs = 50;
// Far beyond what any run here needs (a few seconds); only a program that
// hangs gets near it.
constexpr int kProcessTimeoutMs = 60000;

const QByteArray kReportHeader = "VESK Browser v1.22 \xA9 Orvane Chronograph Download\r\n"
                                 "Generated on DATE\r\n\r\n";
const QByteArray kLogAfterEnq = "Shot download attempt on DATE\n\nENQ (0x05) sent\n";
const QByteArray kFirstStringReport = "STRING 01\r\n-----------------------\r\n"
                                      "Shot #001 -  301.2 FPS\r\nShot #002 -  299.5 FPS\r\n";
const QByteArray kFirstStringCsv = "STRING 01\r\nSHOT,VELOCITY\r\n1,301.2\r\n2,299.5\r\n";
const QByteArray kShotLogComplete =
    kLogAfterEnq + "All Records Read\nEnd of Download Squence Complete.  Now closing port\n";
const QByteArray kBfmLogComplete = kLogAfterEnq + "All Redords Processed\n";
// A line that is gone: its reads see end of file and a hang-up, its writes EIO.
const QByteArray kLineGone = "Input/output error";

struct Run {
    int status = -1; // -1: did not end in time (killed), -2: ended by a signal
    int signal = 0;
    QString out;
    QString err;
};

QString howItEnded(const Run &run)
{
    if (run.status == -1)
        return QStringLiteral("the program did not end");
    if (run.status == -2)
        return QStringLiteral("the program was ended by signal %1").arg(run.signal);
    return QStringLiteral("exit status %1").arg(run.status);
}

QProcessEnvironment commandLineEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the command line needs no display
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

Run finish(QProcess &process)
{
    Run run;
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode();
    } else {
        run.status = -2;
        run.signal = process.exitCode(); // Qt gives the signal's number here
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

Run quorvel(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(commandLineEnvironment());
    process.start(QStringLiteral(QUORVEL_BINARY), arguments);
    return finish(process);
}

// Runs the program in a working directory that is removed once the program
// is in it.
Run quorvelInRemovedDirectory(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setProcessEnvironment(commandLineEnvironment());
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", "cd \"$1\" && rmdir \"$1\" && shift && exec \"$0\" \"$@\"",
                              QStringLiteral(QUORVEL_BINARY), workDir} +
                      arguments);
    return finish(process);
}

// The unit: two strings, the second of nine slots in two blocks (frames: 05,
// the directory at 0080 and 00A0, 0100 twice, 010D twice, 012D, 01 88), and
// a bow force record of seven words (05, 26 blocks, 01 88).
sim::Scenario unitContents()
{
    sim::Scenario scenario;
    std::vector<float> second;
    for (int i = 0; i < 9; ++i)
        second.push_back(300.0f + float(i));
    scenario.setShotStrings({{301.2f, 0.0f, 299.5f}, second});
    scenario.setBfmWords({7, 0, 0, 0, 0x011D, 0x107B, 0x087B});
    return scenario;
}

QByteArray withoutDates(QByteArray bytes)
{
    static const QRegularExpression date(QStringLiteral(
        "on [A-Z][a-z]+day, [A-Z][a-z]+ \\d\\d, \\d{4}( at \\d\\d:\\d\\d:\\d\\d [AP]M)?"));
    return QString::fromLatin1(bytes).replace(date, QStringLiteral("on DATE")).toLatin1();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString hexBytes(const std::vector<uint8_t> &bytes)
{
    QStringList parts;
    for (const uint8_t byte : bytes)
        parts << QString::asprintf("%02X", byte);
    return parts.join(QLatin1Char(' '));
}

QStringList framesOf(const sim::ChronographSimulator &unit)
{
    QStringList frames;
    for (const auto &frame : unit.frameBytes())
        frames << hexBytes(frame);
    return frames;
}

} // namespace

class TestLineFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // What downloads without faults write, to compare complete files with.
        for (const QString &mode : {QStringLiteral("shots"), QStringLiteral("bfm")}) {
            sim::ChronographSimulator unit(unitContents());
            QVERIFY(unit.start());
            ScopedWorkDir work;
            testsupport::writeSettings(QByteArray("[General]\nEE_READ_TIMER=") +
                                       QByteArray::number(kReadWaitMs) + "\n");
            const Run run = quorvel(
                {mode, "--port", QString::fromStdString(unit.devicePath()), "--csv", "out.csv"},
                work.path());
            QCOMPARE(run.err, QString());
            QVERIFY2(run.status == 0, qPrintable(howItEnded(run)));
            m_reference[mode + QStringLiteral("/report")] =
                withoutDates(work.readFile(mode + QStringLiteral(".txt")));
            m_reference[mode + QStringLiteral("/csv")] = work.readFile(QStringLiteral("out.csv"));
            m_reference[mode + QStringLiteral("/log")] =
                withoutDates(work.readFile(mode + QStringLiteral(".log")));
            m_reference[mode + QStringLiteral("/out")] = withoutDates(run.out.toUtf8());
            m_reference[mode + QStringLiteral("/frames")] =
                framesOf(unit).join(QLatin1Char('\n')).toLatin1();
        }
        QVERIFY(m_reference.value("shots/report").endsWith("Shot #009 -  308.0 FPS\r\n"));
    }

    void init()
    {
        m_unit = std::make_unique<sim::ChronographSimulator>(unitContents());
        QVERIFY(m_unit->start());
        m_port = QString::fromStdString(m_unit->devicePath());
        m_work = std::make_unique<ScopedWorkDir>();
        testsupport::writeSettings(QByteArray("[General]\nEE_READ_TIMER=") +
                                   QByteArray::number(kReadWaitMs) + "\n");
    }
    void cleanup()
    {
        m_work.reset();
        m_unit.reset();
    }

    void aFaultyLineEndsTheDownloadPlainly_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<QString>("message"); // standard error, whole
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lastFrame"); // the last frame the unit received
        QTest::addColumn<bool>("listed");       // the report printed on standard output
        QTest::addColumn<FileState>("report");
        QTest::addColumn<FileState>("csv");
        QTest::addColumn<FileState>("log");

        const QString lineGoneReading =
            QStringLiteral("Quorvel: ERROR DURING READ: ") + kLineGone + QLatin1Char('\n');
        const QByteArray logLineGoneReading = kLogAfterEnq + "ERROR DURING READ: " + kLineGone;
        auto hangUpAfter = [](size_t frames) {
            sim::Faults faults;
            faults.hangUpAfterFrames = frames;
            return faults;
        };

        QTest::newRow("hang-up during the handshake")
            << "shots" << hangUpAfter(0)
            << QStringLiteral("Quorvel: ERROR: Device not found. ") + kLineGone + "\n"
            << 1 << "05" << false << absent() << absent()
            << exact(kLogAfterEnq + "ERROR: Device not found. " + kLineGone);
        QTest::newRow("hang-up during the directory")
            << "shots" << hangUpAfter(1) << lineGoneReading << 1 << "04 8F 00 80 00" << false
            << exact(kReportHeader) << exact("") << exact(logLineGoneReading);
        // The first string arrived whole and is kept; nothing of the second,
        // whose first block had arrived, is written.
        QTest::newRow("hang-up in the middle of a string")
            << "shots" << hangUpAfter(7) << lineGoneReading << 1 << "04 8F 01 2D 00" << false
            << exact(kReportHeader + kFirstStringReport) << exact(kFirstStringCsv)
            << exact(logLineGoneReading);
        QTest::newRow("hang-up during the bow force blocks")
            << "bfm" << hangUpAfter(10) << lineGoneReading << 1 << "04 8E 01 20 00" << false
            << exact(kReportHeader) << exact("") << exact(logLineGoneReading);
        // Everything had arrived and been written; only the unit's answer to
        // the end of the download is missing.
        QTest::newRow("hang-up during the end of a shot download")
            << "shots" << hangUpAfter(8) << lineGoneReading << 1 << "01 88" << true << complete()
            << complete() << exact(kShotLogComplete + "ERROR DURING READ: " + kLineGone);
        // All 26 blocks had arrived: the curve is written and listed, and the
        // failure of the closing exchange is reported after it.
        QTest::newRow("hang-up during the end of a bow force download")
            << "bfm" << hangUpAfter(27) << lineGoneReading << 1 << "01 88" << true << complete()
            << complete() << exact(kBfmLogComplete + "ERROR DURING READ: " + kLineGone);

        sim::Faults late;
        late.answerDelay = std::chrono::milliseconds(10 * kReadWaitMs);
        for (const char *mode : {"shots", "bfm"}) {
            QTest::addRow("answers later than the wait (%s)", mode)
                << mode << late << "Quorvel: ERROR: Device not ready.\n"
                << 1 << "05" << false << absent() << absent() << exact(kLogAfterEnq);
        }

        sim::Faults garbage;
        garbage.garbage = {0x15, 0x3F, 0xFF};
        QTest::newRow("garbage instead of answers")
            << "shots" << garbage << "Quorvel: ACK not received: 15\n"
            << 1 << "05" << false << absent() << absent()
            << exact(kLogAfterEnq + "ACK not received: 15\n");
        // Garbage that happens to begin like an acknowledgement passes the
        // handshake and is caught by its length at the first block.
        sim::Faults ackGarbage;
        ackGarbage.garbage = {0x06, 0xE0, 0x1F};
        QTest::newRow("garbage starting with 06, shots")
            << "shots" << ackGarbage << "Quorvel: Address 0080: 3 bytes received.\n"
            << 1 << "04 8F 00 80 00" << false << exact(kReportHeader) << exact("")
            << exact(kLogAfterEnq);
        QTest::newRow("garbage starting with 06, bow force")
            << "bfm" << ackGarbage << "Quorvel: Address 0000: 3 bytes received.\n"
            << 1 << "04 8E 00 00 00" << false << exact(kReportHeader) << exact("")
            << exact(kLogAfterEnq);

        // The noise is thrown away with the purge that starts the first
        // block read: the download completes.
        sim::Faults noise;
        noise.afterEnqAnswer = {0x55, 0xAA, 0x13, 0x00, 0xFF, 0x06};
        QTest::newRow("06 followed by noise, shots")
            << "shots" << noise << "" << 0 << "01 88" << true << complete() << complete()
            << complete();
        QTest::newRow("06 followed by noise, bow force")
            << "bfm" << noise << "" << 0 << "01 88" << true << complete() << complete()
            << complete();
    }
    void aFaultyLineEndsTheDownloadPlainly() { checkFaultyLine({}); }

    // The fast read ends every fault of the plain mode with the same message,
    // status and files: a missing or short answer still waits the full time,
    // a hang-up is read as one, and bytes that follow an answer are waiting
    // for the purge of the next command.
    void theFastReadEndsEachFaultTheSameWay_data()
    {
        aFaultyLineEndsTheDownloadPlainly_data();
        // At the line's pace the bytes after an ACK come one by one after
        // it: the read must not end before they are in, or the purge of the
        // first block would miss them and they would land in its answer.
        // Forty-eight bytes take 4.6 ms, longer than the program needs from
        // the ACK to the first purge.
        sim::Faults noise;
        noise.afterEnqAnswer.assign(48, 0x55);
        noise.lineRate = true;
        for (const char *mode : {"shots", "bfm"}) {
            QTest::addRow("06 followed by noise at the line's pace, %s", mode)
                << mode << noise << "" << 0 << "01 88" << true << complete() << complete()
                << complete();
        }
        sim::Faults ackGarbage;
        ackGarbage.garbage.assign(31, 0x1F);
        ackGarbage.garbage.front() = 0x06;
        ackGarbage.lineRate = true;
        QTest::newRow("garbage starting with 06 at the line's pace")
            << "shots" << ackGarbage << "Quorvel: Address 0080: 31 bytes received.\n"
            << 1 << "04 8F 00 80 00" << false << exact(kReportHeader) << exact("")
            << exact(kLogAfterEnq);
    }
    void theFastReadEndsEachFaultTheSameWay() { checkFaultyLine({QStringLiteral("--fast")}); }

    // A download without faults writes the same files, prints the same list
    // and ends with the same status in the fast read as in the plain mode.
    // The wait is far longer than the process may run (29 plain waits of
    // 30 s), so only a read that ends as soon as each answer is whole can
    // complete.
    void theFastReadWritesTheSameFiles_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("settings"); // after EE_READ_TIMER
        QTest::addColumn<QStringList>("options");
        for (const char *mode : {"shots", "bfm"}) {
            QTest::addRow("--fast, %s", mode) << mode << QByteArray() << QStringList{"--fast"};
            QTest::addRow("FastRead=1, %s", mode)
                << mode << QByteArray("FastRead=1\n") << QStringList();
            QTest::addRow("--fast over FastRead=0, %s", mode)
                << mode << QByteArray("FastRead=0\n") << QStringList{"--fast"};
        }
    }
    void theFastReadWritesTheSameFiles()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, options);
        testsupport::writeSettings("[General]\nEE_READ_TIMER=30000\n" + settings);
        const Run run = quorvel(QStringList{mode, "--port", m_port, "--csv", "out.csv"} + options,
                                m_work->path());
        QVERIFY2(run.status == 0, qPrintable(howItEnded(run)));
        QCOMPARE(run.err, QString());
        QCOMPARE(withoutDates(run.out.toUtf8()), m_reference.value(mode + QStringLiteral("/out")));
        QCOMPARE(withoutDates(m_work->readFile(mode + QStringLiteral(".txt"))),
                 m_reference.value(mode + QStringLiteral("/report")));
        QCOMPARE(m_work->readFile(QStringLiteral("out.csv")),
                 m_reference.value(mode + QStringLiteral("/csv")));
        QCOMPARE(withoutDates(m_work->readFile(mode + QStringLiteral(".log"))),
                 m_reference.value(mode + QStringLiteral("/log")));
        // The unit was asked the same frames in the same order.
        QCOMPARE(framesOf(*m_unit).join(QLatin1Char('\n')).toLatin1(),
                 m_reference.value(mode + QStringLiteral("/frames")));
    }

private:
    // One row of the fault table, run with the given options added.
    void checkFaultyLine(const QStringList &options)
    {
        QFETCH(QString, mode);
        QFETCH(sim::Faults, faults);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QString, lastFrame);
        QFETCH(bool, listed);
        QFETCH(FileState, report);
        QFETCH(FileState, csv);
        QFETCH(FileState, log);

        m_unit->setFaults(faults);
        const Run run = quorvel(QStringList{mode, "--port", m_port, "--csv", "out.csv"} + options,
                                m_work->path());
        QVERIFY2(run.status >= 0, qPrintable(howItEnded(run)));
        QCOMPARE(run.err, message);
        QCOMPARE(run.status, status);
        const QStringList frames = framesOf(*m_unit);
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.last(), lastFrame);

        const QString reportName = mode + QStringLiteral(".txt");
        const auto checkFile = [&](const QString &name, const FileState &expected,
                                   const QString &referenceKey) {
            const bool exists = m_work->exists(name);
            QVERIFY2(exists == (expected.kind != FileState::Absent), qPrintable(name));
            if (expected.kind == FileState::Absent)
                return;
            const QByteArray bytes = withoutDates(m_work->readFile(name));
            QCOMPARE(bytes, expected.kind == FileState::Exact ? expected.bytes
                                                              : m_reference.value(referenceKey));
        };
        checkFile(reportName, report, mode + QStringLiteral("/report"));
        if (QTest::currentTestFailed())
            return;
        checkFile(QStringLiteral("out.csv"), csv, mode + QStringLiteral("/csv"));
        if (QTest::currentTestFailed())
            return;
        checkFile(mode + QStringLiteral(".log"), log, mode + QStringLiteral("/log"));
        if (QTest::currentTestFailed())
            return;
        // The list's lines are printed only when the list is filled, and then
        // exactly as the report ends (the bow force list leaves out its header).
        if (listed) {
            const QByteArray printed = run.out.toLatin1().replace("\n", "\r\n");
            QVERIFY(!printed.isEmpty());
            QVERIFY(m_work->readFile(reportName).endsWith(printed));
        } else {
            QCOMPARE(run.out, QString());
        }

        // The port is closed: a line that is still up is free, and the next
        // download on it completes. (A line that hung up is gone.)
        if (m_unit->hasHungUp())
            return;
        QCOMPARE(testsupport::whatHoldsTheLine(m_unit->devicePath()), QString());
        m_unit->setFaults({});
        m_unit->clearFrames();
        const Run again = quorvel(
            QStringList{mode, "--port", m_port, "--csv", "again.csv"} + options, m_work->path());
        QCOMPARE(again.err, QString());
        QVERIFY2(again.status == 0, qPrintable(howItEnded(again)));
        QCOMPARE(m_work->readFile(QStringLiteral("again.csv")),
                 m_reference.value(mode + QStringLiteral("/csv")));
    }

private slots:
    // Root passes permission bits (chmod 0555 on a folder does not stop it),
    // so these cases use what stops root too: a working directory removed
    // after the program has entered it (files made there fail with ENOENT),
    // and a report name taken by a folder (EISDIR).
    void anUnwritableWorkingDirectoryIsTheReportsBox_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("removed"); // otherwise the report's name is a folder
        QTest::newRow("removed, shots") << "shots" << true;
        QTest::newRow("removed, bow force") << "bfm" << true;
        QTest::newRow("report name is a folder, shots") << "shots" << false;
        QTest::newRow("report name is a folder, bow force") << "bfm" << false;
    }
    void anUnwritableWorkingDirectoryIsTheReportsBox()
    {
        QFETCH(QString, mode);
        QFETCH(bool, removed);
        const QString reportName = mode + QStringLiteral(".txt");
        const QString csvPath = m_work->filePath(QStringLiteral("out.csv"));
        const QStringList arguments{mode, "--port", m_port, "--csv", csvPath};
        const QString runDir = m_work->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(runDir));
        Run run;
        if (removed) {
            // No Quorvel.ini can be read there either: the usual wait applies.
            run = quorvelInRemovedDirectory(arguments, runDir);
        } else {
            QVERIFY(QDir(runDir).mkdir(reportName));
            QFile::copy(m_work->filePath(QStringLiteral("Quorvel.ini")),
                        runDir + QStringLiteral("/Quorvel.ini"));
            run = quorvel(arguments, runDir);
        }
        QVERIFY2(run.status >= 0, qPrintable(howItEnded(run)));
        QString err = run.err;
        QVERIFY(!testsupport::takeArchiveNote(err).isEmpty());
        QCOMPARE(err, QStringLiteral(
                          "Quorvel: It Appears the TXT file is already open.  Please close\n"));
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        // The CSV file was opened (emptied) before the report failed; nothing
        // was asked of the unit after its acknowledgement.
        QCOMPARE(readFile(csvPath), QByteArray());
        QVERIFY(QFileInfo::exists(csvPath));
        QCOMPARE(framesOf(*m_unit), QStringList{"05"});
        if (removed) {
            QVERIFY(!QFileInfo::exists(runDir));
        } else {
            QVERIFY(QFileInfo(runDir + QLatin1Char('/') + reportName).isDir());
            // The log keeps the system's reason the box does not give.
            QCOMPARE(
                withoutDates(readFile(runDir + QLatin1Char('/') + mode + QStringLiteral(".log"))),
                kLogAfterEnq + "Cannot open " + reportName.toLatin1() + ": Is a directory\n");
        }
    }

    // What stops root from creating the CSV file: a folder on its path that
    // does not exist (ENOENT), a file standing where a folder should be
    // (ENOTDIR), or a file system that makes no files, such as /proc (ENOENT).
    // What the path shows beforehand (a folder missing, a file where a
    // folder should be, a folder given as the CSV file) is refused before
    // anything is sent, with the system's reason; what only the opening finds
    // is the spreadsheet's box, with the reason in the log.
    void anUnwritableCsvPathIsRefusedOrTheSpreadsheetsBox_data()
    {
        QTest::addColumn<QString>("csv"); // relative to the working directory unless absolute
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        const QString refused =
            QStringLiteral("Quorvel: cannot write %1: %2; nothing was downloaded.\n");
        QTest::newRow("folder missing")
            << "missing/out.csv" << refused.arg("%1", "No such file or directory") << 2;
        QTest::newRow("file in place of a folder")
            << "plain.txt/out.csv" << refused.arg("%1", "Not a directory") << 2;
        // Only root gets as far as opening it: anyone else is refused at the
        // folder's permissions.
        if (::geteuid() == 0) {
            QTest::newRow("under /proc") << "/proc/quorvel-out.csv"
                                         << QStringLiteral("Quorvel: It Appears the Excel file is "
                                                           "already open.  Please close\n")
                                         << 1;
        } else {
            QTest::newRow("under /proc")
                << "/proc/quorvel-out.csv" << refused.arg("%1", "Permission denied") << 2;
        }
        QTest::newRow("a folder") << "folder"
                                  << "Quorvel: %1 is a directory\n"
                                  << 2;
    }
    void anUnwritableCsvPathIsRefusedOrTheSpreadsheetsBox()
    {
        QFETCH(QString, csv);
        QFETCH(QString, message);
        QFETCH(int, status);
        m_work->writeFile(QStringLiteral("plain.txt"), "not a folder");
        QVERIFY(QDir(m_work->path()).mkdir(QStringLiteral("folder")));
        const QString csvPath = QDir(m_work->path()).absoluteFilePath(csv);

        for (const QString &mode : {QStringLiteral("shots"), QStringLiteral("bfm")}) {
            m_unit->clearFrames();
            const Run run = quorvel({mode, "--port", m_port, "--csv", csv}, m_work->path());
            QVERIFY2(run.status >= 0, qPrintable(howItEnded(run)));
            const QString expected =
                message.contains(QLatin1String("%1")) ? message.arg(csvPath) : message;
            QCOMPARE(run.err.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n'), expected);
            QCOMPARE(run.status, status);
            QCOMPARE(run.out, QString());
            QVERIFY(!QFileInfo(csvPath).isFile());
            QVERIFY(!m_work->exists(mode + QStringLiteral(".txt")));
            if (status == 2) {
                QVERIFY(m_unit->frames().empty());
                continue;
            }
            // The unit acknowledged, and was asked nothing more; its answer
            // is kept.
            QString err = run.err;
            QVERIFY(!testsupport::takeArchiveNote(err).isEmpty());
            QCOMPARE(err, message);
            QCOMPARE(framesOf(*m_unit), QStringList{"05"});
            QCOMPARE(withoutDates(m_work->readFile(mode + QStringLiteral(".log"))),
                     kLogAfterEnq + "Cannot open " + csvPath.toUtf8() +
                         ": No such file or directory\n");
        }
    }

private:
    QHash<QString, QByteArray> m_reference; // "mode/report|csv|log": a download without faults
    std::unique_ptr<sim::ChronographSimulator> m_unit;
    std::unique_ptr<ScopedWorkDir> m_work;
    QString m_port;
};

QTEST_MAIN(TestLineFaults)
#include "tst_linefaults.moc"
