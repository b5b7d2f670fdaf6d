// Faults on the line and on the disk, end to end: the headless command line
// run as a separate program against a simulated unit that hangs up, answers
// late, answers garbage or adds noise, and against places it cannot write.
// For each: the message the user reads, the exit status, the line left free
// for the next download, and files that hold no more than what arrived.

#include "sim/ChronographSimulator.h"
#include "support/FaultTable.h"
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

Q_DECLARE_METATYPE(sim::Scenario)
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

// The fault table's texts, with the dates taken out as withoutDates does.
const testsupport::FaultTexts kTexts("DATE", "DATE");
const QByteArray &kLogAfterEnq = kTexts.logAfterEnq;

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

// The rows of the fault table, in the columns of aFaultyLineEndsTheDownloadPlainly:
// each box a line of standard error, status 0 when nothing is missing.
void addFaultRows(const std::vector<testsupport::FaultCase> &cases)
{
    for (const testsupport::FaultCase &fault : cases) {
        QString message;
        for (const QString &box : fault.boxes)
            message += QStringLiteral("Quorvel: ") + box + QLatin1Char('\n');
        QTest::newRow(fault.name.constData())
            << fault.mode << fault.unit << fault.faults << message << (fault.complete ? 0 : 1)
            << fault.lastFrame << fault.listed << fault.report << fault.csv << fault.log;
    }
}

QByteArray withoutDates(QByteArray bytes)
{
    static const QRegularExpression date(QStringLiteral(
        "on [A-Z][a-z]+day, [A-Z][a-z]+ \\d\\d, \\d{4}( at \\d\\d:\\d\\d:\\d\\d [AP]M)?"));
    return QString::fromLatin1(bytes).replace(date, QStringLiteral("on DATE")).toLatin1();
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
            sim::ChronographSimulator unit(testsupport::faultUnit());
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
        m_unit = std::make_unique<sim::ChronographSimulator>(testsupport::faultUnit());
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
        QTest::addColumn<sim::Scenario>("unit");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<QString>("message"); // standard error, whole
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lastFrame"); // the last frame the unit received
        QTest::addColumn<bool>("listed");       // the report printed on standard output
        QTest::addColumn<FileState>("report");
        QTest::addColumn<FileState>("csv");
        QTest::addColumn<FileState>("log");
        addFaultRows(testsupport::faultCases(kTexts));
    }
    void aFaultyLineEndsTheDownloadPlainly() { checkFaultyLine({}); }

    // The fast read ends every fault of the plain mode with the same message,
    // status and files: a missing or short answer still waits the full time,
    // a hang-up is read as one, and bytes that follow an answer are waiting
    // for the purge of the next command.
    void theFastReadEndsEachFaultTheSameWay_data()
    {
        aFaultyLineEndsTheDownloadPlainly_data();
        addFaultRows(testsupport::lineRateFaultCases(kTexts));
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
        QFETCH(sim::Scenario, unit);
        QFETCH(sim::Faults, faults);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QString, lastFrame);
        QFETCH(bool, listed);
        QFETCH(FileState, report);
        QFETCH(FileState, csv);
        QFETCH(FileState, log);

        m_unit->setScenario(unit);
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
        m_unit->setScenario(testsupport::faultUnit());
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
    // and a report name taken by a folder (EISDIR). The working directory
    // is refused, with the system's reason, before the unit is contacted.
    void anUnwritableWorkingDirectoryIsRefusedFirst_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("removed"); // otherwise the report's name is a folder
        QTest::newRow("removed, shots") << "shots" << true;
        QTest::newRow("removed, bow force") << "bfm" << true;
        QTest::newRow("report name is a folder, shots") << "shots" << false;
        QTest::newRow("report name is a folder, bow force") << "bfm" << false;
    }
    void anUnwritableWorkingDirectoryIsRefusedFirst()
    {
        QFETCH(QString, mode);
        QFETCH(bool, removed);
        const QString reportName = mode + QStringLiteral(".txt");
        const QString csvPath = m_work->filePath(QStringLiteral("out.csv"));
        const QStringList arguments{mode, "--port", m_port, "--csv", csvPath};
        const QString runDir = m_work->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(runDir));
        Run run;
        QString refused;
        if (removed) {
            run = quorvelInRemovedDirectory(arguments, runDir);
            // The folder has no name any more: the report is named as it is.
            refused = reportName + QStringLiteral(": No such file or directory");
        } else {
            QVERIFY(QDir(runDir).mkdir(reportName));
            QFile::copy(m_work->filePath(QStringLiteral("Quorvel.ini")),
                        runDir + QStringLiteral("/Quorvel.ini"));
            run = quorvel(arguments, runDir);
            refused = runDir + QLatin1Char('/') + reportName + QStringLiteral(": Is a directory");
        }
        QVERIFY2(run.status >= 0, qPrintable(howItEnded(run)));
        QCOMPARE(
            run.err,
            QStringLiteral("Quorvel: cannot write %1; nothing was downloaded.\n").arg(refused));
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        // Nothing was asked of the unit, and nothing was written.
        QVERIFY(m_unit->frames().empty());
        QVERIFY(!QFileInfo::exists(csvPath));
        if (!removed) {
            QVERIFY(!QFileInfo::exists(runDir + QLatin1Char('/') + mode + QStringLiteral(".log")));
            QVERIFY(QFileInfo(runDir + QLatin1Char('/') + reportName).isDir());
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
            // The unit acknowledged, and was asked nothing more. The box
            // gives the system's reason under its own words; the record
            // holds no data of the unit, so no box points to it.
            QString err = run.err;
            QVERIFY(testsupport::takeArchiveNote(err).isEmpty());
            QCOMPARE(err,
                     message +
                         QStringLiteral("Quorvel: %1: No such file or directory\n").arg(csvPath));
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
