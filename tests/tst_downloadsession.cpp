// The downloads' logic on their own: the download session with a recording
// host against a simulated unit in the same process, which runs on a clock of
// its own. The files byte for byte, the frames the unit got and when, the
// record list, the boxes, the controls, and what every fault of the unit
// leaves behind, in the plain and in the fast read. The line itself (the
// port, its closing, signals, real waits) is tested on pseudo-terminals in
// tst_windowdownload, tst_linefaults and tst_commandline.

#include "download/MemoryImage.h"
#include "serial/SerialException.h"
#include "serial/SerialPort.h"
#include "support/FaultTable.h"
#include "support/GoldenUnit.h"
#include "support/InProcessRig.h"

#include <QtTest>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using Control = DownloadHost::Control;

namespace
{

// How the unit is read: the wait before every answer ("EE_READ_TIMER"), the
// fast read, and the unit's pace.
struct Pace {
    int waitMs = 100;
    bool fast = false;
    int delayMs = 0;
    bool lineRate = false;
};

} // namespace

Q_DECLARE_METATYPE(sim::Scenario)
Q_DECLARE_METATYPE(sim::Faults)
Q_DECLARE_METATYPE(FileState)
Q_DECLARE_METATYPE(Pace)

namespace
{

std::vector<uint8_t> floatBytes(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

// One string of count slots of 300 fps at the address, directory entry 0.
sim::Scenario oneStringAt(uint16_t address, int count)
{
    sim::Scenario scenario;
    scenario.setShotBytes(0x0080, {uint8_t(address >> 8), uint8_t(address & 0xFF), 0xFF, 0xFF});
    std::vector<uint8_t> record{uint8_t(count)};
    for (int i = 0; i < count; ++i) {
        const auto bytes = floatBytes(300.0f + i);
        record.insert(record.end(), bytes.begin(), bytes.end());
    }
    scenario.setShotBytes(address, record);
    return scenario;
}

sim::Scenario bfmWords(std::vector<uint16_t> words)
{
    sim::Scenario scenario;
    scenario.setBfmWords(words);
    return scenario;
}

QStringList bfmFrames(int blocks, bool endCommand)
{
    QStringList frames{QStringLiteral("05")};
    for (int i = 0; i < blocks; ++i)
        frames << QString::asprintf("04 8E %02X %02X 00", (i * 32) >> 8, (i * 32) & 0xFF);
    if (endCommand)
        frames << QStringLiteral("01 88");
    return frames;
}

const QStringList kGoldenShotFrames{"05",
                                    "04 8F 00 80 00",
                                    "04 8F 00 A0 00",
                                    "04 8F 01 00 00",
                                    "04 8F 01 00 00",
                                    "04 8F 01 0D 00",
                                    "04 8F 01 0D 00",
                                    "01 88"};

// When each frame's last byte goes out, and (last) when the download ends,
// in microseconds on the unit's clock, as the protocol's waits place them:
// 750 ms for the unit to settle once the line is open, the wait before the
// handshake, 1 ms before every byte sent, and after every frame the wait for
// its answer (ACK: 1 byte, a block: 32, the end: 1). The plain read waits T
// every time. The fast read waits until the answer is whole - after the
// unit's delay and, at the line's pace, its bytes' time at 115200 baud with
// 11 bits a byte - and the line has then been quiet for 1 ms, at most T.
std::vector<uint64_t> protocolTimes(const QStringList &frames, const Pace &pace)
{
    constexpr uint64_t quietUs = 1000;
    const uint64_t waitUs = uint64_t(pace.waitMs) * 1000;
    const auto answerWait = [&](uint64_t answerBytes) {
        if (!pace.fast)
            return waitUs;
        uint64_t whole = uint64_t(pace.delayMs) * 1000;
        if (pace.lineRate)
            whole += (answerBytes * 11'000'000 + 115'199) / 115'200;
        return std::min(whole + quietUs, waitUs);
    };
    uint64_t at = 750'000 + (pace.fast ? std::min(quietUs, waitUs) : waitUs);
    std::vector<uint64_t> times;
    for (const QString &frame : frames) {
        const uint64_t bytes = uint64_t(frame.size() + 1) / 3;
        at += bytes * 1000;
        times.push_back(at);
        at += answerWait(bytes == 5 ? 32 : 1);
    }
    times.push_back(at);
    return times;
}

std::vector<uint64_t> unitTimes(const InProcessRig &rig)
{
    std::vector<uint64_t> times = rig.unit.frameTimesUs();
    times.push_back(rig.unit.nowUs());
    return times;
}

// The fault table's texts, dated by the fixed clock.
const FaultTexts kTexts("Tuesday, March 01, 2005 at 02:05:09 PM", "Tuesday, March 01, 2005");
const QByteArray &kReportHeader = kTexts.reportHeader;
const QByteArray &kLogAfterEnq = kTexts.logAfterEnq;
const QByteArray &kShotLogComplete = kTexts.shotLogComplete;
const QByteArray &kBfmLogComplete = kTexts.bfmLogComplete;

// The rows of the fault table, in the columns of aFaultEndsTheDownloadPlainly.
void addFaultRows(const std::vector<FaultCase> &cases)
{
    for (const FaultCase &fault : cases) {
        QTest::newRow(fault.name.constData())
            << fault.mode << fault.unit << fault.faults << fault.boxes << fault.style
            << fault.lastFrame << fault.listed << fault.report << fault.csv << fault.log
            << fault.complete;
    }
}

int modeOf(const QString &name)
{
    return name == QLatin1String("bfm") ? MODE_BFM : MODE_SHOTS;
}

// Limits the size of the files this process writes, as a full disk would,
// for its lifetime; SIGXFSZ is ignored meanwhile so that writes fail instead.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

} // namespace

class TestDownloadSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // What downloads of the fault table's unit write without faults.
        for (const QString &mode : {QStringLiteral("shots"), QStringLiteral("bfm")}) {
            InProcessRig rig(faultUnit());
            rig.run(modeOf(mode));
            QVERIFY(rig.session.m_bLastDownloadComplete);
            m_reference[mode + QStringLiteral("/report")] = rig.file(mode + QStringLiteral(".txt"));
            m_reference[mode + QStringLiteral("/csv")] = rig.file(QStringLiteral("out.csv"));
            m_reference[mode + QStringLiteral("/log")] = rig.file(mode + QStringLiteral(".log"));
        }
        QVERIFY(m_reference.value("shots/report").endsWith("Shot #009 -  308.0 FPS\r\n"));
        QCOMPARE(m_reference.value("shots/log"), kShotLogComplete);
        QCOMPARE(m_reference.value("bfm/log"), kBfmLogComplete);
    }

    // The plain and the fast read write the same files from the same frames;
    // only the waits differ.
    void aDownloadWritesTheGoldenFiles_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("settings"); // after EE_READ_TIMER
        QTest::addColumn<bool>("fastForced");     // --fast
        QTest::addColumn<bool>("fast");           // the read expected
        for (const char *mode : {"shots", "bfm"}) {
            QTest::addRow("%s, plain", mode) << mode << QByteArray() << false << false;
            QTest::addRow("%s, FastRead=0", mode)
                << mode << QByteArray("FastRead=0\n") << false << false;
            QTest::addRow("%s, --fast", mode) << mode << QByteArray() << true << true;
            QTest::addRow("%s, FastRead=1", mode)
                << mode << QByteArray("FastRead=1\n") << false << true;
            QTest::addRow("%s, --fast over FastRead=0", mode)
                << mode << QByteArray("FastRead=0\n") << true << true;
        }
    }
    void aDownloadWritesTheGoldenFiles()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, settings);
        QFETCH(bool, fastForced);
        QFETCH(bool, fast);
        const bool shots = mode == QLatin1String("shots");
        InProcessRig rig(goldenUnit(), {}, 100, settings);
        rig.session.m_bFastReadForced = fastForced;
        rig.run(modeOf(mode), QStringLiteral("my shots.csv"));

        QCOMPARE(rig.boxTexts(), QStringList());
        QCOMPARE(rig.file(mode + QStringLiteral(".txt")),
                 goldenFile(mode + QStringLiteral(".txt")));
        QCOMPARE(rig.file(QStringLiteral("my shots.csv")),
                 goldenFile(mode + QStringLiteral(".csv")));
        QCOMPARE(rig.file(mode + QStringLiteral(".log")),
                 goldenFile(mode + QStringLiteral(".log")));
        QCOMPARE(rig.session.m_strCsvPath, rig.work.filePath(QStringLiteral("my shots.csv")));

        // The shot list is the whole report, the title's 0xA9 the copyright
        // sign; the bow force list is the curve.
        if (shots) {
            const QStringList report = QString::fromLatin1(goldenFile(QStringLiteral("shots.txt")))
                                           .split(QStringLiteral("\r\n"));
            QCOMPARE(rig.host.recordLines, report.mid(0, report.size() - 1));
            QVERIFY(rig.host.recordLines.first().contains(QChar(0x00A9)));
        } else {
            QCOMPARE(rig.host.recordLines, QStringList({"0001:  28.0,  0.00", "0002:  28.1, 12.30",
                                                        "0003:  28.0, -12.30"}));
            QCOMPARE(rig.session.m_nBfmRows, 4);
        }

        // The string records sit at 0x0100 and 0x010D: each is read once to
        // learn its size, then block by block from its start.
        const QStringList frames = shots ? kGoldenShotFrames : bfmFrames(26, true);
        QCOMPARE(rig.frames(), frames);
        QCOMPARE(unitTimes(rig), protocolTimes(frames, Pace{100, fast}));

        QCOMPARE(rig.modal.beeps, 1);
        QVERIFY(rig.session.m_bLastDownloadComplete);
        QVERIFY(rig.host.allControlsEnabled());
        QCOMPARE(rig.host.downloadingStates, QList<bool>({true, false}));
        QVERIFY(rig.unit.isClosed());
        // One step of the progress bar for every frame, and back to 0.
        QCOMPARE(rig.host.progressSteps, frames.size());
        QCOMPARE(rig.host.progress, 0);
    }

    // The waits on the unit's clock, whatever the unit's pace: the plain read
    // always waits T; the fast read until each answer is whole.
    void theWaitsAreTheProtocols_data()
    {
        QTest::addColumn<Pace>("pace");
        QTest::addColumn<bool>("noReadWaitSetting");
        QTest::newRow("plain") << Pace{100, false} << false;
        QTest::newRow("plain, no EE_READ_TIMER: 625 ms") << Pace{625, false} << true;
        QTest::newRow("plain, unit at the line's pace") << Pace{100, false, 2, true} << false;
        QTest::newRow("fast") << Pace{100, true} << false;
        QTest::newRow("fast, unit at the line's pace") << Pace{100, true, 2, true} << false;
        QTest::newRow("fast, T = 30 s") << Pace{30000, true, 2, true} << false;
    }
    void theWaitsAreTheProtocols()
    {
        QFETCH(Pace, pace);
        QFETCH(bool, noReadWaitSetting);
        sim::Faults faults;
        faults.answerDelay = std::chrono::milliseconds(pace.delayMs);
        faults.lineRate = pace.lineRate;
        InProcessRig rig(goldenUnit(), faults, noReadWaitSetting ? -1 : pace.waitMs);
        rig.session.m_bFastReadForced = pace.fast;
        rig.retrieveShots();
        QCOMPARE(rig.file(QStringLiteral("out.csv")), goldenFile(QStringLiteral("shots.csv")));
        QCOMPARE(rig.frames(), kGoldenShotFrames);
        QCOMPARE(unitTimes(rig), protocolTimes(kGoldenShotFrames, pace));
    }

    void filesIgnoreTheDesktopLocale()
    {
        const ScopedProcessLocale processLocale("de_DE.UTF-8");
        if (!processLocale.ok())
            QSKIP("the de_DE.UTF-8 locale is not installed (Debian's locales-all)");
        const ScopedDefaultLocale defaultLocale(QLocale(QLocale::German, QLocale::Germany));
        for (const QString &mode : {QStringLiteral("shots"), QStringLiteral("bfm")}) {
            InProcessRig rig(goldenUnit());
            rig.run(modeOf(mode));
            QCOMPARE(rig.file(mode + QStringLiteral(".txt")),
                     goldenFile(mode + QStringLiteral(".txt")));
            QCOMPARE(rig.file(QStringLiteral("out.csv")),
                     goldenFile(mode + QStringLiteral(".csv")));
            QCOMPARE(rig.file(mode + QStringLiteral(".log")),
                     goldenFile(mode + QStringLiteral(".log")));
        }
    }

    // Every fault of the unit ends the download with the box the user reads,
    // files that hold no more than what arrived, the controls back and the
    // line closed; a line that is still up then serves the next download.
    void aFaultEndsTheDownloadPlainly_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<sim::Scenario>("scenario");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<unsigned>("style");    // of the first box
        QTest::addColumn<QString>("lastFrame"); // the last frame the unit received
        QTest::addColumn<bool>("listed");       // the record list filled
        QTest::addColumn<FileState>("report");
        QTest::addColumn<FileState>("csv");
        QTest::addColumn<FileState>("log");
        QTest::addColumn<bool>("complete"); // nothing that the unit holds is missing
        addFaultRows(faultCases(kTexts));
    }
    void aFaultEndsTheDownloadPlainly() { checkFault(false); }

    // The fast read ends every fault of the plain read with the same box and
    // files: a missing or short answer still waits the full time, a hang-up
    // is read as one, and bytes that follow an answer are waiting for the
    // purge of the next command.
    void theFastReadEndsEachFaultTheSameWay_data()
    {
        aFaultEndsTheDownloadPlainly_data();
        addFaultRows(lineRateFaultCases(kTexts));
    }
    void theFastReadEndsEachFaultTheSameWay() { checkFault(true); }

    // The line's observer sees every byte the unit got and every answer, and
    // the failure that ends the download where it happens: at the read after
    // a hang-up, which the fast read's wait lets pass to it.
    void theObserverSeesTheLineAsItWent_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::newRow("plain") << false;
        QTest::newRow("fast") << true;
    }
    void theObserverSeesTheLineAsItWent()
    {
        QFETCH(bool, fast);
        struct Observer : LinkObserver {
            QByteArray sentBytes, receivedBytes;
            QStringList failures;
            void sent(uint8_t byte) override { sentBytes.append(char(byte)); }
            void received(const uint8_t *bytes, uint32_t count) override
            {
                receivedBytes.append(reinterpret_cast<const char *>(bytes), count);
            }
            void failed(const CSerialException &error) override
            {
                failures << QString::fromStdString(error.GetErrorMessage());
            }
        } observer;
        sim::Faults faults;
        faults.hangUpAfterFrames = 2; // at the directory's second block
        InProcessRig rig(goldenUnit(), faults);
        rig.session.m_bFastReadForced = fast;
        rig.session.SetLinkObserver(&observer);
        rig.retrieveShots();
        QCOMPARE(observer.sentBytes, QByteArray::fromHex("05 048F008000 048F00A000"));
        QCOMPARE(observer.receivedBytes.size(), 1 + 32);
        QCOMPARE(observer.receivedBytes.left(3), QByteArray::fromHex("060100"));
        QCOMPARE(observer.failures, QStringList{QString::fromLatin1(kLineGone)});
    }

    void noWaitTakesOnlyWhatHasArrived()
    {
        sim::Faults slow;
        slow.answerDelay = std::chrono::milliseconds(300);
        InProcessRig rig(goldenUnit(), slow, 0);
        rig.retrieveShots();
        QCOMPARE(rig.boxTexts(), QStringList{QStringLiteral("ERROR: Device not ready.")});
    }

    void aLineThatCannotBeOpenedGivesTheControlsBack()
    {
        InProcessRig rig(goldenUnit());
        rig.host.refuseLink = true;
        rig.retrieveShots();
        QCOMPARE(rig.host.opens, 1);
        QVERIFY(rig.host.closes >= 1);
        QVERIFY(rig.host.allControlsEnabled());
        QCOMPARE(rig.host.downloadingStates, QList<bool>({true, false}));
        QCOMPARE(rig.frames(), QStringList());
        QVERIFY(!rig.work.exists(QStringLiteral("shots.log")));
        QVERIFY(!rig.session.m_bLastDownloadComplete);
    }

    void readsTheBlocksThatHoldTheShots_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("X = 3") << 3 << QList<int>{0x80, 0xA0, 0x200, 0x200};
        QTest::newRow("X = 8") << 8 << QList<int>{0x80, 0xA0, 0x200, 0x200, 0x220};
        QTest::newRow("X = 16") << 16 << QList<int>{0x80, 0xA0, 0x200, 0x200, 0x220, 0x240};
    }
    void readsTheBlocksThatHoldTheShots()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, addresses);
        InProcessRig rig(oneStringAt(0x0200, count));
        rig.retrieveShots();
        QCOMPARE(rig.blockAddresses(), addresses);
        QCOMPARE(rig.host.recordLines.filter(QStringLiteral("Shot #")).size(), count);
        QCOMPARE(rig.host.recordLines.last(),
                 QString::asprintf("Shot #%03d -  %.1f FPS", count, 300.0 + count - 1));
    }

    void readsAllThirtyTwoStringsAndNoMore()
    {
        std::vector<std::vector<float>> strings;
        for (int i = 0; i < 32; ++i)
            strings.push_back({250.0f + i});
        sim::Scenario scenario;
        scenario.setShotStrings(strings);
        InProcessRig rig(scenario);
        rig.retrieveShots();
        const QStringList lines = rig.host.recordLines;
        QVERIFY(lines.contains(QStringLiteral("STRING 01")));
        QVERIFY(lines.contains(QStringLiteral("STRING 32")));
        QCOMPARE(lines.filter(QStringLiteral("STRING")).size(), 32);
        // Two directory blocks, two reads per one-block string, the end command.
        QCOMPARE(rig.frames().size(), 1 + 2 + 32 * 2 + 1);
        QCOMPARE(rig.frames().last(), QStringLiteral("01 88"));
    }

    void aCsvFileThatCannotHoldTheResultsIsRefusedAtOpening_data()
    {
        // The CSV file chosen in the save dialog cannot be made, is the
        // download's own log or report (by any name), or no regular file.
        // "$CWD" stands for the working directory.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("csvName");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logLine");
        const QString excel =
            QStringLiteral("It Appears the Excel file is already open.  Please close");
        const QString txt =
            QStringLiteral("It Appears the TXT file is already open.  Please close");
        const QString inUse = QStringLiteral(
            ": The file is in use: another program, or this download's log or report, holds it\n");
        QTest::newRow("no such folder")
            << ""
            << "no such folder/out.csv" << excel
            << "Cannot open $CWD/no such folder/out.csv: No such file or directory\n";
        QTest::newRow("the log") << ""
                                 << "shots.log" << excel << "Cannot open $CWD/shots.log" + inUse;
        QTest::newRow("hard link to the log")
            << "hardlink"
            << "link.csv" << excel << "Cannot open $CWD/link.csv" + inUse;
        QTest::newRow("symbolic link to the log")
            << "symlink"
            << "link.csv" << excel << "Cannot open $CWD/link.csv" + inUse;
        QTest::newRow("the report") << ""
                                    << "shots.txt" << txt << "Cannot open shots.txt" + inUse;
        QTest::newRow("named pipe") << "fifo"
                                    << "pipe.csv" << excel
                                    << QStringLiteral("Cannot open $CWD/pipe.csv: Not a regular "
                                                      "file but a named pipe\n");
    }
    void aCsvFileThatCannotHoldTheResultsIsRefusedAtOpening()
    {
        QFETCH(QString, setup);
        QFETCH(QString, csvName);
        QFETCH(QString, box);
        QFETCH(QString, logLine);

        InProcessRig rig(goldenUnit());
        const QString log = rig.work.filePath(QStringLiteral("shots.log"));
        const QString csv = rig.work.filePath(csvName);
        if (setup == QLatin1String("hardlink")) {
            rig.work.writeFile(QStringLiteral("shots.log"), "earlier log\n");
            QCOMPARE(::link(qPrintable(log), qPrintable(csv)), 0);
        }
        if (setup == QLatin1String("symlink"))
            QVERIFY(QFile::link(log, csv));
        int reader = -1; // a reader on the pipe, so that opening it alone cannot hang the test
        if (setup == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(qPrintable(csv), 0600), 0);
            reader = ::open(qPrintable(csv), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        }
        rig.retrieveShots(csvName);
        if (reader >= 0)
            ::close(reader);

        // The box's own words, then the file and the reason the log gives.
        const QString reason = QString(logLine)
                                   .replace(QStringLiteral("$CWD"), rig.work.path())
                                   .remove(QStringLiteral("Cannot open "))
                                   .chopped(1);
        const QString shown = reason.startsWith(QLatin1Char('/'))
                                  ? reason
                                  : rig.work.path() + QLatin1Char('/') + reason;
        QCOMPARE(rig.boxTexts(), QStringList{box + QLatin1Char('\n') + shown});
        QCOMPARE(rig.modal.boxes.first().caption, QStringLiteral("Quorvel"));
        QCOMPARE(rig.modal.boxes.first().style, 0x30u);
        // The log keeps what it had, and the reason the file was refused.
        QCOMPARE(QString::fromLatin1(rig.file(QStringLiteral("shots.log"))),
                 QString::fromLatin1(kLogAfterEnq) +
                     QString(logLine).replace(QStringLiteral("$CWD"), rig.work.path()));
        // The unit answered the ENQ and got nothing more.
        QCOMPARE(rig.frames(), QStringList{QStringLiteral("05")});
        QVERIFY(!rig.session.m_bLastDownloadComplete);
        QCOMPARE(rig.host.recordLines, QStringList());
        QVERIFY(rig.host.allControlsEnabled());
        QVERIFY(rig.unit.isClosed());
        if (box.contains(QLatin1String("Excel")) && csvName != QLatin1String("shots.txt"))
            QVERIFY(!rig.work.exists(QStringLiteral("shots.txt")));
    }

    // A working directory that cannot take the report and the log is said,
    // with the system's reason, before the unit is asked anything. A folder
    // without write permission binds the superuser only when it acts as
    // another user; a removed folder and a folder in the report's place bind
    // anyone.
    void aWorkingDirectoryThatCannotTakeTheResultsIsRefusedFirst_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refused"); // "$CWD" the working directory
        for (const int mode : {int(MODE_SHOTS), int(MODE_BFM)}) {
            const QString report = mode == MODE_SHOTS ? "shots.txt" : "bfm.txt";
            const char *kind = mode == MODE_SHOTS ? "shots" : "bow force";
            QTest::addRow("%s, folder without write permission", kind)
                << mode << "read-only"
                << "$CWD/" + report + ": Permission denied";
            QTest::addRow("%s, report name is a folder", kind)
                << mode << "folder"
                << "$CWD/" + report + ": Is a directory";
            QTest::addRow("%s, folder removed", kind)
                << mode << "removed" << report + ": No such file or directory";
        }
    }
    void aWorkingDirectoryThatCannotTakeTheResultsIsRefusedFirst()
    {
        QFETCH(int, mode);
        QFETCH(QString, setup);
        QFETCH(QString, refused);
        InProcessRig rig(goldenUnit());
        const QString cwd = rig.work.path();
        const QString csv = QDir(cwd).filePath(QStringLiteral("out.csv"));
        if (setup == QLatin1String("folder"))
            QVERIFY(QDir(cwd).mkdir(mode == MODE_SHOTS ? "shots.txt" : "bfm.txt"));
        if (setup == QLatin1String("removed"))
            QVERIFY(QDir(cwd).removeRecursively()); // while it is the working directory
        // The superuser acts as "nobody" meanwhile, for whom the folder is
        // readable but not writable.
        const bool asNobody = setup == QLatin1String("read-only") && ::geteuid() == 0;
        if (setup == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(cwd, QFile::ReadOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther));
        }
        constexpr uid_t kNobody = 65534;
        if (asNobody)
            QVERIFY(::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0);
        if (mode == MODE_SHOTS)
            rig.retrieveShots();
        else
            rig.downloadBfm();
        if (asNobody)
            QVERIFY(::seteuid(0) == 0 && ::setegid(0) == 0);
        if (setup == QLatin1String("read-only"))
            QVERIFY(
                QFile::setPermissions(cwd, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QCOMPARE(rig.boxTexts(),
                 QStringList{QStringLiteral("Cannot write %1; nothing was downloaded.")
                                 .arg(QString(refused).replace(QStringLiteral("$CWD"), cwd))});
        QCOMPARE(rig.modal.boxes.first().caption, QStringLiteral("Quorvel"));
        QCOMPARE(rig.modal.boxes.first().style, unsigned(platform::MB_ICONHAND));
        // The unit was not contacted, nothing was written, and the last
        // download's path stands.
        QCOMPARE(rig.host.opens, 0);
        QVERIFY(rig.unit.frames().empty());
        QVERIFY(!QFileInfo::exists(csv));
        QVERIFY(
            !QFileInfo::exists(QDir(cwd).filePath(mode == MODE_SHOTS ? "shots.log" : "bfm.log")));
        QCOMPARE(rig.session.m_strCsvPath, QString());
        QVERIFY(rig.host.allControlsEnabled());
        QVERIFY(!rig.session.m_bLastDownloadComplete);
    }

    // A full disk shows when a file is closed. Every way out of a download
    // that has written to a file closes it with that check. The limit on the
    // size of files stands for the full disk (writes fail with EFBIG).
    void aFullDiskIsReportedOnEveryWayOut_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<sim::Scenario>("scenario");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<QString>("otherBox"); // the box of the download itself, if any
        QTest::addColumn<QStringList>("lost"); // the files reported as not written

        QTest::newRow("shots complete") << "shots" << goldenUnit() << sim::Faults{} << QString()
                                        << QStringList{"shots.txt", "out.csv"};
        QTest::newRow("empty unit")
            << "shots" << sim::Scenario{} << sim::Faults{}
            << QStringLiteral("Chronograph contains no shot data") << QStringList{"shots.txt"};
        sim::Faults hangUp;
        hangUp.hangUpAfterFrames = 5; // during the second string
        QTest::newRow("line gone after the first string")
            << "shots" << goldenUnit() << hangUp << QString()
            << QStringList{"shots.txt", "out.csv"};
        sim::Faults shortBlock;
        shortBlock.shortAnswers = {{0x0160, 10}};
        QTest::newRow("bow force block short")
            << "bfm" << goldenUnit() << shortBlock
            << QStringLiteral("Address 0160: 10 bytes received.") << QStringList{"bfm.txt"};
    }
    void aFullDiskIsReportedOnEveryWayOut()
    {
        QFETCH(QString, mode);
        QFETCH(sim::Scenario, scenario);
        QFETCH(sim::Faults, faults);
        QFETCH(QString, otherBox);
        QFETCH(QStringList, lost);

        InProcessRig rig(scenario, faults);
        {
            FileSizeLimit full(0);
            rig.run(modeOf(mode));
        }
        QStringList writeBoxes = rig.boxTexts().filter(QStringLiteral("Could not write "));
        for (const QString &name : lost) {
            const QStringList matching = writeBoxes.filter(name);
            QVERIFY2(matching.size() == 1, qPrintable(name + QStringLiteral(" not reported")));
            QVERIFY(matching.first().endsWith(QStringLiteral(": File too large")));
            writeBoxes.removeOne(matching.first());
        }
        QCOMPARE(writeBoxes, QStringList());
        if (!otherBox.isEmpty())
            QVERIFY(rig.boxTexts().contains(otherBox));
        QVERIFY(!rig.session.m_bLastDownloadComplete);
        QVERIFY(rig.unit.isClosed());
    }

    void aShortStringBlockKeepsTheRestButSendsNoEndCommand()
    {
        sim::Faults faults;
        faults.shortAnswers = {{0x010D, 20}}; // the second string's block
        InProcessRig rig(goldenUnit(), faults);
        rig.retrieveShots();
        QCOMPARE(rig.boxTexts(), QStringList({"Address 010D: 20 bytes received.",
                                              "Address 010D: 20 bytes received."}));
        QVERIFY(!rig.frames().contains(QStringLiteral("01 88")));
        QVERIFY(!rig.session.m_bLastDownloadComplete);
        const QStringList lines = rig.host.recordLines;
        QVERIFY(lines.contains(QStringLiteral("Shot #002 -  299.5 FPS")));
        QVERIFY(lines.contains(QStringLiteral("STRING 02")));
        // Of the second string only the shots that arrived whole are listed:
        // 20 bytes hold the count and four slots.
        QVERIFY(lines.contains(QStringLiteral("Shot #001 - 1234.5 FPS")));
        QVERIFY(lines.contains(QStringLiteral("Shot #002 -  280.2 FPS")));
        QVERIFY(!lines.contains(QStringLiteral("Shot #003 -    0.0 FPS")));
        QVERIFY(rig.file(QStringLiteral("shots.log")).contains("STRING 02: the shots from slot 5"));
    }

    void aStringOutsideTheImageIsSkippedAndTheOthersGoOn_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::newRow("record beyond 8160") << 0x1FF0 << 2;
        QTest::newRow("blocks beyond 8160") << 0x1FD0 << 16;
    }
    void aStringOutsideTheImageIsSkippedAndTheOthersGoOn()
    {
        QFETCH(int, address);
        QFETCH(int, count);
        sim::Scenario scenario = oneStringAt(0x0200, 2);
        scenario.setShotBytes(0x0080,
                              {uint8_t(address >> 8), uint8_t(address), 0x02, 0x00, 0xFF, 0xFF});
        scenario.setShotBytes(uint16_t(address), {uint8_t(count)});
        InProcessRig rig(scenario);
        rig.retrieveShots();

        for (const int block : rig.blockAddresses())
            QVERIFY2(block <= MemoryImage::kLastBlockAddress,
                     qPrintable(QString::number(block, 16)));
        QCOMPARE(rig.boxTexts().size(), 1);
        QVERIFY(rig.boxTexts().first().startsWith(QStringLiteral("STRING 01 skipped: ")));
        const QStringList lines = rig.host.recordLines;
        QVERIFY(!lines.contains(QStringLiteral("STRING 01")));
        QCOMPARE(lines.mid(3, 3),
                 QStringList({"STRING 02", "-----------------------", "Shot #001 -  300.0 FPS"}));
        QVERIFY(!rig.frames().contains(QStringLiteral("01 88")));
    }

    void cancellingTheFileChoiceChangesNothing()
    {
        InProcessRig rig(goldenUnit());
        rig.retrieveShots();
        const QStringList before = rig.host.recordLines;
        const QList<bool> downloading = rig.host.downloadingStates;
        rig.modal.clear();
        rig.run(MODE_BFM, QString());

        QCOMPARE(rig.modal.beeps, 1);
        QCOMPARE(rig.modal.boxes.size(), 1);
        QCOMPARE(rig.modal.boxes.first().caption, QStringLiteral("Abort Download"));
        QCOMPARE(rig.modal.boxes.first().text,
                 QStringLiteral("Download Aborted.  Filename selection cancelled"));
        QCOMPARE(rig.modal.boxes.first().owner, platform::BoxOwner::None);
        QCOMPARE(rig.host.recordLines, before);
        QCOMPARE(rig.host.downloadingStates, downloading);
        QCOMPARE(rig.session.m_nMode, int(MODE_BFM));
        QVERIFY(rig.session.m_strCsvPath.isEmpty());
        QVERIFY(rig.host.controls.at(Control::ExportNotepad));
        QCOMPARE(rig.frames().size(), 8); // nothing more was sent
        QVERIFY(rig.unit.isClosed());
    }

    void debugDataListsTheRawWords()
    {
        InProcessRig rig(goldenUnit());
        rig.downloadBfm(true);
        QCOMPARE(rig.host.recordLines,
                 QStringList({"0000: 0007", "0001: 1111", "0002: 2222", "0003: 3333", "0004: 011d",
                              "0005: 107b", "0006: 087b"}));
        // The CSV is the same with and without Debug Data.
        QCOMPARE(rig.file(QStringLiteral("out.csv")), goldenFile(QStringLiteral("bfm.csv")));
        QCOMPARE(rig.session.m_nBfmRows, 4);
    }

    void bowForceRecordsOfEveryLength_data()
    {
        QTest::addColumn<sim::Scenario>("scenario");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("rows");

        QTest::newRow("N = 0") << bfmWords({0, 1, 2, 3, 0x011D, 0x107B})
                               << QStringList{"BFM Samples = 0"} << QByteArray() << 0;
        QTest::newRow("N = 4") << bfmWords({4, 1, 2, 3, 0x011D}) << QStringList()
                               << QByteArray("Distance, Weight, Notes\r\n") << 0;
        QTest::newRow("end marker in word 0")
            << bfmWords({0xF8A5, 1, 2, 3, 0x011D}) << QStringList() << QByteArray() << 0;
        QTest::newRow("end marker in word 7 of 100")
            << bfmWords({100, 1, 2, 3, 0x011D, 0x107B, 0x107B, 0xF8A5, 0x107B})
            << QStringList{"0001:  28.0,  0.00", "0002:  28.1, 12.30", "0003:  28.2, 12.30"}
            << QByteArray("Distance, Weight, Notes\r\n 28.0,  0.00, Baseline\r\n"
                          " 28.1, 12.30, Pull Weight\r\n 28.2, 12.30, Pull Weight\r\n")
            << 4;
    }
    void bowForceRecordsOfEveryLength()
    {
        QFETCH(sim::Scenario, scenario);
        QFETCH(QStringList, list);
        QFETCH(QByteArray, csv);
        QFETCH(int, rows);
        InProcessRig rig(scenario);
        rig.downloadBfm();
        QCOMPARE(rig.boxTexts(), QStringList());
        QCOMPARE(rig.host.recordLines, list);
        QCOMPARE(rig.file(QStringLiteral("out.csv")), csv);
        QCOMPARE(rig.session.m_nBfmRows, rows);
        // The finishing step ran: the download is complete.
        QVERIFY(rig.file(QStringLiteral("bfm.log")).endsWith("All Redords Processed\n"));
        QVERIFY(rig.session.m_bLastDownloadComplete);
        QCOMPARE(
            rig.file(QStringLiteral("bfm.txt")),
            kReportHeader +
                (list.isEmpty()
                     ? QByteArray()
                     : (list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1()));
    }

    void aCountBeyondTheWordsReadStopsAtTheLastWordRead()
    {
        std::vector<uint16_t> words{1000, 0, 0, 0, 0x0100};
        while (words.size() < 420)
            words.push_back(0x1001); // 0.1 lb, 0.1 inch further on
        InProcessRig rig(bfmWords(words));
        rig.downloadBfm();
        const QStringList lines = rig.host.recordLines;
        QCOMPARE(lines.size(), 414 - 4);
        QCOMPARE(lines.last(), QStringLiteral("0410:  65.9,  0.10"));
        QCOMPARE(rig.session.m_nBfmRows, 2 + 409);
        QVERIFY(rig.file(QStringLiteral("bfm.log")).contains("decoding stopped after word 413"));
        QCOMPARE(rig.frames().size(), 28);
        // A unit that sends garbage could pass for a complete curve: the user
        // is told, and the download counts as incomplete.
        QCOMPARE(rig.boxTexts(),
                 QStringList{QStringLiteral(
                     "The bow force record claims 1000 words, but the unit's memory holds only "
                     "414. The curve was cut after word 413 and may not be a real measurement.")});
        QCOMPARE(rig.modal.boxes.first().style, 0x1030u);
        QVERIFY(!rig.session.m_bLastDownloadComplete);
    }

    void everyDownloadStartsTheRowCountAfresh()
    {
        InProcessRig rig(goldenUnit());
        rig.downloadBfm();
        QCOMPARE(rig.session.m_nBfmRows, 4);
        rig.unit.setScenario(bfmWords({4, 1, 2, 3, 0x011D}));
        rig.downloadBfm(false, QStringLiteral("second.csv"));
        QCOMPARE(rig.session.m_nBfmRows, 0);
    }

private:
    // One row of the fault table, in the plain or the fast read.
    void checkFault(bool fast)
    {
        QFETCH(QString, mode);
        QFETCH(sim::Scenario, scenario);
        QFETCH(sim::Faults, faults);
        QFETCH(QStringList, boxes);
        QFETCH(unsigned, style);
        QFETCH(QString, lastFrame);
        QFETCH(bool, listed);
        QFETCH(FileState, report);
        QFETCH(FileState, csv);
        QFETCH(FileState, log);
        QFETCH(bool, complete);

        InProcessRig rig(scenario, faults);
        rig.session.m_bFastReadForced = fast;
        rig.run(modeOf(mode));

        QCOMPARE(rig.boxTexts(), boxes);
        if (!boxes.isEmpty()) {
            QCOMPARE(rig.modal.boxes.first().caption, QStringLiteral("Quorvel"));
            QCOMPARE(rig.modal.boxes.first().style, style);
        }
        QVERIFY(!rig.frames().isEmpty());
        QCOMPARE(rig.frames().last(), lastFrame);
        QCOMPARE(rig.session.m_bLastDownloadComplete, complete);

        const auto checkFile = [&](const QString &name, const FileState &expected,
                                   const QString &referenceKey) {
            QVERIFY2(rig.work.exists(name) == (expected.kind != FileState::Absent),
                     qPrintable(name));
            if (expected.kind != FileState::Absent)
                QCOMPARE(rig.file(name), expected.kind == FileState::Exact
                                             ? expected.bytes
                                             : m_reference.value(referenceKey));
        };
        checkFile(mode + QStringLiteral(".txt"), report, mode + QStringLiteral("/report"));
        if (QTest::currentTestFailed())
            return;
        checkFile(QStringLiteral("out.csv"), csv, mode + QStringLiteral("/csv"));
        if (QTest::currentTestFailed())
            return;
        checkFile(mode + QStringLiteral(".log"), log, mode + QStringLiteral("/log"));
        if (QTest::currentTestFailed())
            return;
        // The list is filled only when the download got that far, and then
        // exactly as the report ends (the bow force list leaves out its header).
        if (listed) {
            QVERIFY(!rig.host.recordLines.isEmpty());
            QVERIFY(rig.file(mode + QStringLiteral(".txt"))
                        .endsWith((rig.host.recordLines.join(QStringLiteral("\r\n")) +
                                   QStringLiteral("\r\n"))
                                      .toLatin1()));
        } else {
            QCOMPARE(rig.host.recordLines, QStringList());
        }

        // However it ended, the controls are back and the line is closed.
        QVERIFY(rig.host.allControlsEnabled());
        QCOMPARE(rig.host.downloadingStates, QList<bool>({true, false}));
        QVERIFY(rig.unit.isClosed());
        QCOMPARE(rig.host.progress, 0);

        // A unit that is still there serves the next download whole.
        if (rig.unit.hasHungUp())
            return;
        rig.unit.setScenario(faultUnit());
        rig.unit.setFaults({});
        rig.modal.clear();
        rig.run(modeOf(mode), QStringLiteral("again.csv"));
        QCOMPARE(rig.boxTexts(), QStringList());
        QVERIFY(rig.session.m_bLastDownloadComplete);
        QCOMPARE(rig.file(QStringLiteral("again.csv")),
                 m_reference.value(mode + QStringLiteral("/csv")));
    }

    QHash<QString, QByteArray> m_reference;
};

QTEST_GUILESS_MAIN(TestDownloadSession)
#include "tst_downloadsession.moc"
