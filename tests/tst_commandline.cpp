// The headless command line, run as a separate program against a simulated
// unit: what it prints, what it writes and its exit status.

#include "sim/ChronographSimulator.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScopedWorkDir;

namespace
{

using Run = testsupport::ProgramRun;

// The user "nobody", for runs that must meet file permissions even when the
// tests run as the superuser.
constexpr uid_t kNobody = 65534;

// Whether any user may pass through every folder on the way to the path and
// the path itself (search permission for others).
bool anyoneCanReach(const QString &path)
{
    // The path is made absolute first, so the walk ends at the root. stat follows symbolic links,
    // so each step is judged by the folder it leads to.
    std::filesystem::path step =
        QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    for (;;) {
        struct stat info;
        // Only the others' execute bit is checked: that bit lets a user who is neither owner nor
        // in the group pass through a folder.
        if (::stat(step.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
        // The root test comes before parent_path, because the root's parent is the root itself and
        // the loop would otherwise never end.
        if (step == step.root_path())
            return true;
        step = step.parent_path();
    }
}

// The program as "nobody" can start it: a copy in a folder that every user
// can reach. The build folder may lie where only its owner can (a checkout
// in root's home folder, mode 0700). A sanitizer's suppressions file named
// in the environment is copied beside it for the same reason.
class ProgramForNobody
{
public:
    ProgramForNobody()
    {
        // Bases are tried in order, starting with QDir::tempPath(), which TMPDIR can set. A base
        // that some step above it blocks is skipped, since a copy inside it could not be started.
        const QStringList bases{QDir::tempPath(), QStringLiteral("/tmp"),
                                QStringLiteral("/var/tmp")};
        for (const QString &base : bases) {
            if (!anyoneCanReach(base))
                continue;
            // The new folder gets kOpen before the copy, so that nobody may enter it and run the
            // program. If any step fails, the folder is dropped and the next base is tried.
            m_dir =
                std::make_unique<QTemporaryDir>(base + QStringLiteral("/quorvel-nobody-XXXXXX"));
            if (m_dir->isValid() && QFile::setPermissions(m_dir->path(), kOpen) &&
                copyOpen(QStringLiteral(QUORVEL_BINARY), program()))
                return;
            m_dir.reset();
        }
    }

    // Empty when no folder that every user can reach could take the copy.
    QString program() const
    {
        // The copy is named Quorvel inside the temporary folder, which lives only as long as this
        // object, so the object must outlive the runs that use it.
        return m_dir ? m_dir->filePath(QStringLiteral("Quorvel")) : QString();
    }

    // The environment with every sanitizer suppressions file replaced by a
    // copy beside the program.
    QProcessEnvironment environment(QProcessEnvironment environment) const
    {
        // Without a folder there is nowhere to put the copies, so the environment passes through
        // unchanged.
        if (!m_dir)
            return environment;
        for (const QString &name : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("LSAN_OPTIONS"),
                                    QStringLiteral("UBSAN_OPTIONS")}) {
            // Each variable holds a colon-separated option list, and only options starting with
            // suppressions= are rewritten. Example: "detect_leaks=1:suppressions=/build/lsan.supp"
            // in LSAN_OPTIONS becomes "detect_leaks=1:suppressions=<folder>/LSAN_OPTIONS.supp".
            QStringList options = environment.value(name).split(QLatin1Char(':'));
            for (QString &option : options) {
                const QString key = QStringLiteral("suppressions=");
                if (!option.startsWith(key))
                    continue;
                const QString copy = m_dir->filePath(name + QStringLiteral(".supp"));
                // A copy that fails leaves the option pointing at the original file.
                if (copyOpen(option.mid(key.size()), copy))
                    option = key + copy;
            }
            // A variable that was not set is not added, even though splitting its empty value gave
            // one empty option.
            if (environment.contains(name))
                environment.insert(name, options.join(QLatin1Char(':')));
        }
        return environment;
    }

private:
    // rwxr-xr-x (0755): only the owner may write, while group and others may read, enter and run.
    static constexpr auto kOpen = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                  QFile::ExeOther;
    static bool copyOpen(const QString &from, const QString &to)
    {
        // An existing destination is not copied over, but its permissions are set either way, so a
        // later call for the same name reuses the earlier copy.
        return (QFile::exists(to) || QFile::copy(from, to)) && QFile::setPermissions(to, kOpen);
    }

    // Owns the temporary folder and the copies in it; null when no base could take the copy.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Configures and starts the program without waiting, so a caller can either wait through
// finishProgram or signal the running process first.
void start(QProcess &process, const QStringList &arguments, const QString &workDir,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
           const ProgramForNobody *asNobody = nullptr)
{
    process.setWorkingDirectory(workDir);
    // When running as nobody, the suppressions paths are first moved to the copies;
    // testsupport::headlessEnvironment is then applied to the result.
    process.setProcessEnvironment(testsupport::headlessEnvironment(
        asNobody ? asNobody->environment(environment) : environment));
    // A test run in the background may have been started with SIGINT
    // ignored; the program gets the signals as a terminal would send them.
    process.setChildProcessModifier([asNobody] {
        // This runs in the child between fork and exec, so the test's own signal handling stays as
        // it was. An ignored disposition would otherwise survive exec.
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signalNumber, SIG_DFL);
        // Groups are dropped before the user, since once setuid gives up root, setgroups and
        // setgid would fail. Any failure ends the child with status 127 instead of running the
        // program as root.
        if (asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(127);
    });
    // As nobody, the copy is started, since the build's own binary may lie where nobody cannot
    // reach it.
    process.start(asNobody ? asNobody->program() : QStringLiteral(QUORVEL_BINARY), arguments);
}

Run quorvel(const QStringList &arguments, const QString &workDir,
            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
            const ProgramForNobody *asNobody = nullptr)
{
    QProcess process;
    start(process, arguments, workDir, environment, asNobody);
    // Waits for the program to end and returns what finishProgram gathered: exit status, standard
    // output and standard error.
    return testsupport::finishProgram(process);
}

// As on a server, where Qt warns that XDG_RUNTIME_DIR is not set.
QProcessEnvironment withoutRuntimeDirectory()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return env;
}

sim::Scenario shots()
{
    sim::Scenario scenario;
    // One string of three speeds. The 0.0 shot gets no line in the CSV that
    // shotDownloadPrintsTheReport expects, where only 301.2 and 299.5 appear, numbered 1 and 2.
    scenario.setShotStrings({{301.2f, 0.0f, 299.5f}});
    // Bow force words; the debug listing prints words 4 to 6 as 011d, 107b and 087b.
    scenario.setBfmWords({7, 0, 0, 0, 0x011D, 0x107B, 0x087B});
    return scenario;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test, and each data row, gets a fresh simulated unit that must start before its
        // device path is taken.
        m_unit = std::make_unique<sim::ChronographSimulator>(shots());
        QVERIFY(m_unit->start());
        m_work = std::make_unique<ScopedWorkDir>();
        // The settings are written after the working folder exists; the signal test writes its own
        // value over this one for its row.
        testsupport::writeSettings("[General]\nEE_READ_TIMER=100\n");
        m_port = QString::fromStdString(m_unit->devicePath());
    }
    void cleanup()
    {
        // The working folder goes before the unit, the reverse of the order in init.
        m_work.reset();
        m_unit.reset();
    }

    void shotDownloadPrintsTheReport()
    {
        // The relative out.csv lands in the working folder that start() sets for the program.
        const Run run = quorvel({"shots", "--port", m_port, "--csv", "out.csv"}, m_work->path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        QVERIFY(lines.first().contains(QChar(0x00A9))); // the title, in UTF-8
        QVERIFY(lines.contains(QStringLiteral("Shot #002 -  299.5 FPS")));
        // The same lines as the report, which stays single-byte.
        const QByteArray report = m_work->readFile(QStringLiteral("shots.txt"));
        // Converting to Latin-1 and turning \n into \r\n makes standard output comparable byte for
        // byte with the report file.
        QCOMPARE(run.out.toLatin1().replace("\n", "\r\n"), report);
        QCOMPARE(m_work->readFile(QStringLiteral("out.csv")),
                 QByteArray("STRING 01\r\nSHOT,VELOCITY\r\n1,301.2\r\n2,299.5\r\n"));
        // The log's last line shows the port was closed at the end of the download.
        QVERIFY(m_work->readFile(QStringLiteral("shots.log")).endsWith("Now closing port\n"));
    }

    void bowForceDownloadWithDebugData()
    {
        // --debug-data adds a word listing to standard output, one line a word: a four-digit index
        // and the word in lowercase hex.
        const Run run = quorvel({"bfm", "--port", m_port, "--csv", "curve.csv", "--debug-data"},
                                m_work->path());
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.endsWith(QStringLiteral("0004: 011d\n0005: 107b\n0006: 087b\n")));
        QCOMPARE(m_work->readFile(QStringLiteral("curve.csv")),
                 QByteArray("Distance, Weight, Notes\r\n 28.0,  0.00, Baseline\r\n"
                            " 28.1, 12.30, Pull Weight\r\n 28.0, -12.30, Pull Weight\r\n"));
    }

    void anExistingCsvIsReplacedOnlyWhenAsked()
    {
        m_work->writeFile(QStringLiteral("keep.csv"), "precious");
        Run run = quorvel({"shots", "--port", m_port, "--csv", "keep.csv"}, m_work->path());
        // An existing CSV without --overwrite is a usage error (status 2) found before anything is
        // sent, so the unit has received no frame and the file keeps its content.
        QCOMPARE(run.status, 2);
        QVERIFY(run.err.contains(QStringLiteral("--overwrite")));
        QCOMPARE(m_work->readFile(QStringLiteral("keep.csv")), QByteArray("precious"));
        QVERIFY(m_unit->frames().empty());

        // The same run with --overwrite replaces the file and succeeds.
        run = quorvel({"shots", "--port", m_port, "--csv", "keep.csv", "--overwrite"},
                      m_work->path());
        QCOMPARE(run.status, 0);
        QVERIFY(m_work->readFile(QStringLiteral("keep.csv")).startsWith("STRING 01"));
    }

    void failuresPrintTheirBoxAndEndWithStatusOne_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("silentUnit");
        QTest::addColumn<QString>("message");
        // An empty port stands for the simulator's own device, and noEnqAnswer makes that device
        // stay silent.
        QTest::newRow("unit not answering")
            << QString() << true << QStringLiteral("Quorvel: ERROR: Device not ready.\n");
        QTest::newRow("no such port")
            << QStringLiteral("/dev/quorvel-missing") << false
            << QStringLiteral("CSerial Exception: ERROR OPENING /dev/quorvel-missing: No such "
                              "file or directory\n");
    }
    void failuresPrintTheirBoxAndEndWithStatusOne()
    {
        QFETCH(QString, port);
        QFETCH(bool, silentUnit);
        QFETCH(QString, message);
        if (silentUnit) {
            sim::Faults faults;
            faults.noEnqAnswer = true;
            m_unit->setFaults(faults);
        }
        const Run run =
            quorvel({"shots", "--port", port.isEmpty() ? m_port : port, "--csv", "out.csv"},
                    m_work->path());
        // Both failures end with status 1, the box's line alone on standard error, nothing on
        // standard output and no CSV left behind.
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, message);
        QCOMPARE(run.out, QString());
        QVERIFY(!QFile::exists(m_work->filePath(QStringLiteral("out.csv"))));
    }

    void csvPathsThatCannotBeWrittenAreRefusedFirst_data()
    {
        // What the working directory holds before the run: "log" an earlier
        // shots.log, "fifo" a named pipe pipe.csv, "file" a file plain.csv,
        // "locked" a folder that only its owner may read.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "shots"
                                        << ""
                                        << "nowhere/out.csv"
                                        << "No such file or directory";
        QTest::newRow("file as folder") << "shots"
                                        << "file"
                                        << "plain.csv/out.csv"
                                        << "Not a directory";
        // 300 characters plus .csv exceed the 255-byte name limit of common Linux file systems.
        QTest::newRow("name too long") << "shots"
                                       << "" << QString(300, QLatin1Char('n')) + ".csv"
                                       << "File name too long";
        QTest::newRow("folder without write permission") << "shots"
                                                         << "locked"
                                                         << "locked/out.csv"
                                                         << "Permission denied";
        QTest::newRow("named pipe") << "shots"
                                    << "fifo"
                                    << "pipe.csv"
                                    << "named pipe";
        // The CSV may not be the download's own log, whether it is named directly, through
        // ./sub/../, through a hard link or through a symbolic link.
        QTest::newRow("the log") << "shots"
                                 << "log"
                                 << "shots.log"
                                 << "shots.log";
        QTest::newRow("the log by another name") << "shots"
                                                 << "log"
                                                 << "./sub/../shots.log"
                                                 << "shots.log";
        QTest::newRow("hard link to the log") << "shots"
                                              << "log hardlink"
                                              << "link.csv"
                                              << "shots.log";
        // Setup "symlink" writes no shots.log, so link.csv dangles until the download would create
        // the log.
        QTest::newRow("link to a log not yet written") << "shots"
                                                       << "symlink"
                                                       << "link.csv"
                                                       << "shots.log";
        // The report, and the bow force download's log and report, are refused the same way.
        QTest::newRow("the report") << "shots"
                                    << ""
                                    << "shots.txt"
                                    << "shots.txt";
        QTest::newRow("the bow force log") << "bfm"
                                           << ""
                                           << "bfm.log"
                                           << "bfm.log";
        QTest::newRow("the bow force report") << "bfm"
                                              << ""
                                              << "bfm.txt"
                                              << "bfm.txt";
    }
    void csvPathsThatCannotBeWrittenAreRefusedFirst()
    {
        QFETCH(QString, command);
        QFETCH(QString, setup);
        QFETCH(QString, csv);
        QFETCH(QString, reason);
        const QDir work(m_work->path());
        // sub is made for every row, and only the ./sub/../shots.log row passes through it.
        QVERIFY(work.mkdir(QStringLiteral("sub")));
        // Setups are matched by substring, so "log hardlink" writes the log and then links
        // link.csv to it.
        if (setup.contains(QLatin1String("log")))
            m_work->writeFile(QStringLiteral("shots.log"), "earlier log\n");
        if (setup.contains(QLatin1String("hardlink")))
            QCOMPARE(::link(qPrintable(work.filePath(QStringLiteral("shots.log"))),
                            qPrintable(work.filePath(QStringLiteral("link.csv")))),
                     0);
        // The link's target is relative, resolved in the working folder where link.csv lies.
        if (setup == QLatin1String("symlink"))
            QVERIFY(QFile::link(QStringLiteral("shots.log"),
                                work.filePath(QStringLiteral("link.csv"))));
        if (setup == QLatin1String("file"))
            m_work->writeFile(QStringLiteral("plain.csv"), "");
        // pipe.csv becomes a named pipe, mode 0600.
        if (setup == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(qPrintable(work.filePath(QStringLiteral("pipe.csv"))), 0600), 0);
        // File permissions do not bind the superuser: such a run is made as
        // "nobody", for whom the working directory is opened up and the
        // folder "locked" is anyone's to read but nobody's to write.
        std::optional<ProgramForNobody> nobody;
        // nobody is used only for the locked row, and only when the test runs with effective uid
        // 0.
        if (setup == QLatin1String("locked") && ::geteuid() == 0)
            nobody.emplace();
        if (setup == QLatin1String("locked")) {
            QVERIFY(work.mkdir(QStringLiteral("locked")));
            // r-xr-xr-x: anyone may list and enter locked, but only root may create a file in it.
            const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
            QVERIFY(QFile::setPermissions(work.filePath(QStringLiteral("locked")), readable));
        }
        if (nobody) {
            // Without a reachable copy the row fails with a message instead of running as root,
            // where permissions would refuse nothing.
            QVERIFY2(!nobody->program().isEmpty(),
                     "no temporary folder that every user can reach for the program");
            // Others get read and search on the working folder so that nobody can reach locked;
            // anyoneCanReach then checks each folder above it as well.
            QVERIFY(QFile::setPermissions(work.path(), QFile::permissions(work.path()) |
                                                           QFile::ReadOther | QFile::ExeOther));
            QVERIFY2(anyoneCanReach(work.path()),
                     qPrintable(work.path() + " cannot be reached by every user: set TMPDIR"));
        }

        // --overwrite, so that only the path itself stands in the way.
        const Run run =
            quorvel({command, "--port", m_port, "--csv", csv, "--overwrite"}, m_work->path(),
                    QProcessEnvironment::systemEnvironment(), nobody ? &*nobody : nullptr);
        // Status 2 with a message naming the path. "Please close" belongs to the file-in-use box
        // and must not appear, and the unit has received nothing.
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("Quorvel: cannot write ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("Please close")));
        QVERIFY(m_unit->frames().empty());
        // A refused run leaves an existing log exactly as it was.
        if (setup.contains(QLatin1String("log")))
            QCOMPARE(m_work->readFile(QStringLiteral("shots.log")), QByteArray("earlier log\n"));
    }

    void aCsvHeldByAnotherProgramIsFoundAtOpening()
    {
        // Only the opening finds a lock that another program holds: the unit
        // has answered by then, and nothing more is sent to it.
        m_work->writeFile(QStringLiteral("held.csv"), "theirs");
        // The test process opens held.csv and keeps an exclusive flock on it while the program
        // runs, releasing it only after the program has ended.
        const int holder =
            ::open(qPrintable(m_work->filePath(QStringLiteral("held.csv"))), O_RDONLY);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        // --overwrite so that the existing file is not refused at the start, and the lock is met
        // only when the file is opened.
        const Run run = quorvel({"shots", "--port", m_port, "--csv", "held.csv", "--overwrite"},
                                m_work->path());
        ::close(holder);
        // Status 1, as for failures after the unit has been contacted, not the 2 of a path refused
        // beforehand.
        QCOMPARE(run.status, 1);
        // The box's own words, then the file and the reason; the record holds
        // only the handshake, none of the unit's data, so no box points to it.
        QString err = run.err;
        // takeArchiveNote is expected to find nothing in err, which is then compared whole.
        QVERIFY(testsupport::takeArchiveNote(err).isEmpty());
        QCOMPARE(err, QStringLiteral(
                          "Quorvel: It Appears the Excel file is already open.  Please close\n"
                          "Quorvel: %1: The file is in use: another program, or this "
                          "download's log or report, holds it\n")
                          .arg(m_work->filePath(QStringLiteral("held.csv"))));
        // The held file keeps its content, and the log records the failed opening.
        QCOMPARE(m_work->readFile(QStringLiteral("held.csv")), QByteArray("theirs"));
        QVERIFY(m_work->readFile(QStringLiteral("shots.log")).contains("Cannot open "));
        // The unit saw exactly one frame, of the single byte 0x05, and nothing after it.
        QCOMPARE(m_unit->frameBytes(), (std::vector<std::vector<uint8_t>>{{0x05}}));
    }

    void usageErrorsEndWithStatusTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Every row must end in status 2 with usage text and no frame sent. "value missing" gives
        // --port without its value.
        QTest::newRow("no port") << QStringList{"shots", "--csv", "a.csv"};
        QTest::newRow("no csv") << QStringList{"bfm", "--port", "/dev/null"};
        QTest::newRow("unknown option")
            << QStringList{"shots", "--port", "/dev/x", "--csv", "a.csv", "--quick"};
        // The fast read belongs to the downloads only.
        QTest::newRow("fast for the port list") << QStringList{"ports", "--fast"};
        QTest::newRow("debug data for shots")
            << QStringList{"shots", "--port", "/dev/x", "--csv", "a.csv", "--debug-data"};
        QTest::newRow("value missing") << QStringList{"shots", "--port"};
        QTest::newRow("ports with options") << QStringList{"ports", "--all"};
        // Anything given that is no known form must never open the window,
        // which on a machine without a screen nobody would see.
        QTest::newRow("mistyped command")
            << QStringList{"shot", "--port", "/dev/x", "--csv", "a.csv"};
        QTest::newRow("unknown option alone") << QStringList{"--bogus"};
        // A Qt window option such as -style is not accepted either.
        QTest::newRow("a window option") << QStringList{"-style", "fusion"};
        // An empty argument is not treated as no argument.
        QTest::newRow("an empty argument") << QStringList{""};
        // The menu's window option stands alone.
        QTest::newRow("the window option with a command") << QStringList{"--in-documents", "ports"};
    }
    void usageErrorsEndWithStatusTwo()
    {
        QFETCH(QStringList, arguments);
        // With XDG_RUNTIME_DIR removed, any Qt warning would reach standard error ahead of the
        // program's prefix, and the check below would fail.
        const Run run = quorvel(arguments, m_work->path(), withoutRuntimeDirectory());
        QCOMPARE(run.status, 2);
        // The problem comes first: no diagnostics of Qt's own before it.
        QVERIFY2(run.err.startsWith(QStringLiteral("Quorvel: ")), qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("Usage:")));
        QVERIFY(m_unit->frames().empty());
    }

    // One rule for both downloads: a unit that holds nothing is a download
    // that completed (0); data that should be there and is not is 1.
    void exitStatusFollowsWhatTheUnitHolds_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("bfmWords"); // empty: a unit with nothing stored
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty unit, shots")
            << "shots" << QList<int>{} << 0
            << QStringLiteral("Quorvel: Chronograph contains no shot data\n");
        QTest::newRow("empty unit, bow force") << "bfm" << QList<int>{} << 0 << QString();
        // A first word of 1000, four more words, then 0x1001 fill words up to 420 in all. The
        // expected message reads the 1000 as the claimed length.
        QList<int> overlong{1000, 0, 0, 0, 0x0100};
        while (overlong.size() < 420)
            overlong << 0x1001;
        // A cut curve still counts as a failure: status 1, the message, and a CSV holding what was
        // read.
        QTest::newRow("bow force record longer than the memory")
            << "bfm" << overlong << 1
            << QStringLiteral("Quorvel: The bow force record claims 1000 words, but the unit's "
                              "memory holds only 414. The curve was cut after word 413 and may "
                              "not be a real measurement.\n");
    }
    void exitStatusFollowsWhatTheUnitHolds()
    {
        QFETCH(QString, mode);
        QFETCH(QList<int>, bfmWords);
        QFETCH(int, status);
        QFETCH(QString, message);
        sim::Scenario scenario;
        // With no words given, the scenario stays empty: no shots and no bow force record.
        if (!bfmWords.isEmpty())
            scenario.setBfmWords(std::vector<uint16_t>(bfmWords.begin(), bfmWords.end()));
        m_unit->setScenario(scenario);
        const Run run = quorvel({mode, "--port", m_port, "--csv", "out.csv"}, m_work->path());
        QCOMPARE(run.err, message);
        QCOMPARE(run.status, status);
        // The CSV must read back empty exactly when the status is 0, and hold data when it is 1.
        QVERIFY(m_work->readFile(QStringLiteral("out.csv")).isEmpty() == (status == 0));
    }

    // Ctrl+C, kill or a closed terminal in the middle of a download end it
    // as a vanished line does: the port is closed (its lock and exclusive
    // mode dropped), the log says so, and the status is 128 + the signal.
    void aSignalEndsTheDownloadAndFreesTheLine_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        // The fast read waits for an ACK that does not come, for far longer
        // than the test may run: only the signal can end its wait.
        QTest::addColumn<bool>("fast");
        // Expected status is 128 plus the signal number: 143 for SIGTERM, 130 for SIGINT and 129
        // for SIGHUP on Linux.
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM" << false;
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT" << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP" << false;
        QTest::newRow("SIGTERM, fast read") << int(SIGTERM) << "SIGTERM" << true;
        QTest::newRow("SIGINT, fast read") << int(SIGINT) << "SIGINT" << true;
        QTest::newRow("SIGHUP, fast read") << int(SIGHUP) << "SIGHUP" << true;
    }
    void aSignalEndsTheDownloadAndFreesTheLine()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        QFETCH(bool, fast);
        QStringList options;
        if (fast) {
            // The settings are rewritten for this row only; init writes the short value again
            // before the next test.
            testsupport::writeSettings("[General]\nEE_READ_TIMER=600000\n");
            sim::Faults silent;
            silent.noEnqAnswer = true;
            m_unit->setFaults(silent);
            options << QStringLiteral("--fast");
        }
        QProcess process;
        // start() returns at once, so the test can watch the unit and signal the program while it
        // runs.
        start(process, QStringList{"shots", "--port", m_port, "--csv", "out.csv"} + options,
              m_work->path());
        // Sent once the unit has the first request: many waits are still ahead.
        QVERIFY(QTest::qWaitFor([&] { return !m_unit->frames().empty(); }, 60000));
        // The signal goes to the program's process id, as kill from a terminal would send it.
        QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
        const Run run = testsupport::finishProgram(process);

        QCOMPARE(run.status, 128 + signalNumber);
        QCOMPARE(run.err, QStringLiteral("Quorvel: Download interrupted by %1\n").arg(name));
        // No process may still hold the device once the program has ended.
        QCOMPARE(testsupport::whatHoldsTheLine(m_unit->devicePath()), QString());
        const QByteArray log = m_work->readFile(QStringLiteral("shots.log"));
        QVERIFY2(log.endsWith(QByteArray("Download interrupted by ") + name.toLatin1() + "\n"),
                 log.constData());
        QVERIFY(m_unit->frames().back().bytes != std::vector<uint8_t>({0x01, 0x88}));

        // The line is free: the next download completes.
        m_unit->setFaults({});
        const Run again = quorvel(
            QStringList{"shots", "--port", m_port, "--csv", "again.csv"} + options, m_work->path());
        QCOMPARE(again.status, 0);
    }

    void portsListsTheExtraLines()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QUORVEL_EXTRA_PORTS adds the simulator's device to the list. It must appear on exactly
        // one line, as "<device>: ", and the path is escaped because it may hold regex characters
        // such as dots.
        env.insert(QStringLiteral("QUORVEL_EXTRA_PORTS"), m_port);
        const Run run = quorvel({"ports"}, m_work->path(), env);
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.split(QLatin1Char('\n'))
                    .filter(QRegularExpression(QStringLiteral("^") +
                                               QRegularExpression::escape(m_port) +
                                               QStringLiteral(": ")))
                    .size() == 1);
    }

    void helpAndVersion()
    {
        Run run = quorvel({"--version"}, m_work->path());
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.startsWith(QStringLiteral("Quorvel ")));
        // --help without XDG_RUNTIME_DIR must still leave standard error empty.
        run = quorvel({"--help"}, m_work->path(), withoutRuntimeDirectory());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QString()); // Qt's diagnostics stay off, as for the downloads
        QVERIFY(run.out.contains(QStringLiteral("Quorvel bfm   --port DEVICE")));
        QVERIFY(run.out.contains(QStringLiteral("Quorvel --in-documents\n")));
    }

    // Every command's --help (or -h, wherever it stands) prints that
    // command's help on standard output, and nothing else happens: no unit
    // is contacted, no file read.
    void everyCommandPrintsItsHelp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("usage"); // its first line
        QTest::addColumn<QStringList>("mentions");
        // Plain commands are checked only for their usage line; the rows after them also list
        // words the help must contain.
        for (const char *command :
             {"shots", "bfm", "ports", "compare", "plan", "report", "history", "reprocess"})
            QTest::newRow(command)
                << QStringList{command, "--help"}
                << QStringLiteral("Usage: Quorvel %1").arg(command) << QStringList{};
        QTest::newRow("analyze") << QStringList{"analyze", "--help"}
                                 << "Usage: Quorvel analyze FILE..."
                                 << QStringList{"--no-notes", "--exclude S:N", "notebook"};
        // -h after a file name still prints the help, and nowhere.csv is never opened.
        QTest::newRow("-h after a file")
            << QStringList{"analyze", "nowhere.csv", "-h"} << "Usage: Quorvel analyze FILE..."
            << QStringList{"--arrow"};
        // --help amid a download's options wins over the port and CSV given, so no frame is sent
        // and a.csv is not created.
        QTest::newRow("a download's help amid its options")
            << QStringList{"shots", "--port", "/dev/x", "--help", "--csv", "a.csv"}
            << "Usage: Quorvel shots --port DEVICE --csv FILE"
            << QStringList{"--overwrite", "Exit status"};
        QTest::newRow("compare's")
            << QStringList{"compare", "-h"} << "Usage: Quorvel compare A[:S] B[:S]"
            << QStringList{"--no-notes", "--exclude A:N"};
    }
    void everyCommandPrintsItsHelp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, usage);
        QFETCH(QStringList, mentions);
        const Run run = quorvel(arguments, m_work->path(), withoutRuntimeDirectory());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith(usage), qPrintable(run.out));
        for (const QString &mention : mentions)
            QVERIFY2(run.out.contains(mention), qPrintable(mention));
        QVERIFY(m_unit->frames().empty());
        QVERIFY(!m_work->exists(QStringLiteral("a.csv")));
    }

    // A mistyped command names the nearest one; it is still a usage error.
    void aMistypedCommandSuggestsTheNearest_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("meant"); // empty: nothing near enough
        // The rows cover a changed letter, a swapped pair, a missing letter and a case difference.
        // file.csv follows each typed word, so the word stands where a command goes.
        QTest::newRow("analyse") << "analyse"
                                 << "analyze";
        QTest::newRow("Analyze") << "Analyze"
                                 << "analyze";
        QTest::newRow("comapre") << "comapre"
                                 << "compare";
        QTest::newRow("raport") << "raport"
                                << "report";
        QTest::newRow("shot") << "shot"
                              << "shots";
        QTest::newRow("bmf") << "bmf"
                             << "bfm";
        QTest::newRow("--verison") << "--verison"
                                   << "--version";
        QTest::newRow("nothing near") << "--bogus" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void aMistypedCommandSuggestsTheNearest()
    {
        QFETCH(QString, typed);
        QFETCH(QString, meant);
        const Run run = quorvel({typed, "file.csv"}, m_work->path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        // Only the first line of standard error is compared; a suggestion, when there is one, ends
        // that line.
        QCOMPARE(
            run.err.section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("Quorvel: unknown command '%1'").arg(typed) +
                (meant.isEmpty() ? QString() : QStringLiteral("; did you mean '%1'?").arg(meant)));
    }

    // --help says in a line what each command does, and in a line each what
    // its options do.
    void helpSaysWhatEachCommandDoes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("shots") << "shots"
                               << QStringList{"--port", "--csv", "--overwrite", "--fast"};
        QTest::newRow("bfm") << "bfm"
                             << QStringList{"--port", "--csv", "--debug-data", "--overwrite",
                                            "--fast"};
        QTest::newRow("ports") << "ports" << QStringList{};
        QTest::newRow("analyze") << "analyze"
                                 << QStringList{"--grains", "--fps", "--exclude", "--no-notes",
                                                "--json"};
        QTest::newRow("compare") << "compare" << QStringList{"--exclude", "--no-notes", "--json"};
        QTest::newRow("plan") << "plan"
                              << QStringList{"--sd", "--within", "--detect", "--power", "--json"};
        QTest::newRow("history") << "history" << QStringList{"--json"};
        QTest::newRow("reprocess") << "reprocess" << QStringList{"--into", "--overwrite"};
    }
    void helpSaysWhatEachCommandDoes()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, options);
        const Run run = quorvel({"--help"}, m_work->path());
        QCOMPARE(run.status, 0);
        // The Commands section runs from its heading to the first blank line.
        const qsizetype start = run.out.indexOf(QStringLiteral("\nCommands:\n"));
        QVERIFY2(start >= 0, qPrintable(run.out));
        const QStringList lines =
            run.out.mid(start + 1).section(QStringLiteral("\n\n"), 0, 0).split(QLatin1Char('\n'));
        // "  NAME  what it does", then its options: "    OPTION  what it does".
        const qsizetype at = lines.indexOf(QRegularExpression(
            QStringLiteral("^  %1 +\\S.*$").arg(QRegularExpression::escape(command))));
        QVERIFY2(at > 0, qPrintable(run.out));
        QStringList described;
        // Option lines follow with a four-space indent; the first line with less indent ends the
        // command's block.
        for (qsizetype i = at + 1;
             i < lines.size() && lines.at(i).startsWith(QStringLiteral("    ")); ++i) {
            // The option column ends at the first run of two or more spaces. It is then split on
            // spaces and commas, so "--exclude S:N" gives "--exclude" and "S:N".
            const QRegularExpressionMatch option =
                QRegularExpression(QStringLiteral("^    (\\S.*?) {2,}(\\S.*)$")).match(lines.at(i));
            QVERIFY2(option.hasMatch(), qPrintable(lines.at(i)));
            for (const QString &word : option.captured(1).split(QRegularExpression("[ ,]+")))
                described << word;
        }
        for (const QString &option : options)
            QVERIFY2(described.contains(option), qPrintable(command + " " + option));
        // And only the options the command has.
        for (const QString &word : described) {
            // Only words starting with -- are checked, so argument names such as S:N need not be
            // in the list.
            if (word.startsWith(QStringLiteral("--")))
                QVERIFY2(options.contains(word), qPrintable(command + " " + word));
        }
    }

    // "plan": how many shots a load test needs, as a sentence or JSON; what
    // cannot be planned is a usage error with the reason, and nothing on
    // standard output.
    void planSaysHowManyShots_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // what standard error starts with
        // Output and status are compared exactly. An error row needs empty standard output and a
        // standard error that begins with the expected text.
        QTest::newRow("within") << QStringList{"--sd", "10", "--within", "5"} << 0
                                << "18 shots give the mean within ±5 fps at 95 % when the SD is "
                                   "10 fps.\n"
                                << QString();
        QTest::newRow("within, JSON")
            << QStringList{"--json", "--sd", "10", "--within", "5"} << 0 << "{\"shots\": 18}\n"
            << QString();
        QTest::newRow("detect")
            << QStringList{"--sd", "12", "--detect", "10"} << 0
            << "24 shots per load tell loads 10 fps apart (two-sided test at 5 %, power 0.80 "
               "reached 0.806) when each has an SD of 12 fps.\n"
            << QString();
        QTest::newRow("detect at power 0.9")
            << QStringList{"--sd", "12", "--detect", "10", "--power", "0.9"} << 0
            << "32 shots per load tell loads 10 fps apart (two-sided test at 5 %, power 0.90 "
               "reached 0.906) when each has an SD of 12 fps.\n"
            << QString();
        // 100000 shots is the cap the message names.
        QTest::newRow("past the cap")
            << QStringList{"--sd", "10000", "--within", "0.1"} << 2 << QString()
            << "Quorvel: the mean within ±0.1 fps when the SD is 10000 fps would take more "
               "than 100000 shots";
        QTest::newRow("negative SD") << QStringList{"--sd", "-10", "--within", "5"} << 2
                                     << QString() << "Quorvel: --sd: -10 fps is not a velocity";
        QTest::newRow("zero half-width")
            << QStringList{"--sd", "10", "--within", "0"} << 2 << QString()
            << "Quorvel: --within: 0 fps is not a velocity";
        QTest::newRow("not a number") << QStringList{"--sd", "ten", "--within", "5"} << 2
                                      << QString() << "Quorvel: --sd needs the SD in fps";
        QTest::newRow("infinite difference")
            << QStringList{"--sd", "10", "--detect", "inf"} << 2 << QString()
            << "Quorvel: --detect: inf fps is not a velocity";
        QTest::newRow("NaN") << QStringList{"--sd", "nan", "--detect", "5"} << 2 << QString()
                             << "Quorvel: --sd: nan fps is not a velocity";
        // Power must lie strictly between 0 and 1, so both 0 and 1 are refused.
        QTest::newRow("power 1") << QStringList{"--sd", "10", "--detect", "5", "--power", "1"} << 2
                                 << QString() << "Quorvel: --power needs a number between 0 and 1";
        QTest::newRow("power 0") << QStringList{"--sd", "10", "--detect", "5", "--power", "0"} << 2
                                 << QString() << "Quorvel: --power needs a number between 0 and 1";
        QTest::newRow("both") << QStringList{"--sd", "10", "--within", "5", "--detect", "5"} << 2
                              << QString()
                              << "Quorvel: plan needs --within or --detect, one of them";
        QTest::newRow("neither") << QStringList{"--sd", "10"} << 2 << QString()
                                 << "Quorvel: plan needs --within or --detect, one of them";
        QTest::newRow("no SD") << QStringList{"--within", "5"} << 2 << QString()
                               << "Quorvel: plan needs --sd";
        QTest::newRow("power without --detect")
            << QStringList{"--sd", "10", "--within", "5", "--power", "0.9"} << 2 << QString()
            << "Quorvel: --power goes with --detect";
        QTest::newRow("value missing") << QStringList{"--sd", "10", "--within"} << 2 << QString()
                                       << "Quorvel: --within needs the half-width in fps";
        QTest::newRow("unknown option") << QStringList{"--sd", "10", "--within", "5", "--shots"}
                                        << 2 << QString() << "Quorvel: unexpected '--shots'";
    }
    void planSaysHowManyShots()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run run =
            quorvel(QStringList{"plan"} + arguments, m_work->path(), withoutRuntimeDirectory());
        QCOMPARE(run.out, out);
        QCOMPARE(run.status, status);
        // An empty err column requires standard error to be empty; otherwise only its start is
        // checked.
        if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
    }

private:
    // The simulated chronograph, made anew by init and destroyed by cleanup.
    std::unique_ptr<sim::ChronographSimulator> m_unit;
    // The working folder each run starts in.
    std::unique_ptr<ScopedWorkDir> m_work;
    // The simulator's device path, passed as --port.
    QString m_port;
};

// QTEST_MAIN creates an application object, whose event loop QTest::qWaitFor drives while waiting
// for the unit.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
