// Shot downloads end to end: the real window on a simulated unit over a
// pseudo-terminal, checking the frames on the line, the files byte for byte,
// the record list, the boxes and the buttons.

#include "download/MemoryImage.h"
#include "platform/Interruption.h"
#include "serial/SerialPort.h"
#include "support/DownloadRig.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Registers the simulator's scenario and fault types as metatypes, which QTest::addColumn and
// QFETCH need for data rows of these types.
Q_DECLARE_METATYPE(sim::Scenario)
Q_DECLARE_METATYPE(sim::Faults)

using namespace testsupport;
using platform::MessageBoxRequest;

namespace
{

std::vector<uint8_t> floatBytes(float value)
{
    // memcpy takes the float's bit pattern without a pointer cast. The bytes are then returned
    // most significant first, matching the unit's big-endian floats.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}

// One string of count slots of 300 fps at the address, directory entry 0.
sim::Scenario oneStringAt(uint16_t address, int count)
{
    // Directory entry 0 at 0x0080 holds the address, high byte first, and entry 1 is 0xFFFF, the
    // empty entry. Slot i holds 300 + i, so a count of 3 gives 300, 301 and 302.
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

sim::Scenario twoStrings()
{
    sim::Scenario scenario;
    // The first string has an empty slot. The second starts with 1234.5, which fills the velocity
    // field, and also holds -5 and NaN, which the decoder never lists.
    scenario.setShotStrings(
        {{301.2f, 0.0f, 299.5f}, {1234.5f, -5.0f, std::nanf(""), 280.25f, 0.04f}});
    return scenario;
}

QByteArray golden(const QString &name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_DATA_DIR "/golden/") + name);
    // On failure it returns a message naming the file, so the comparison fails visibly instead of
    // matching an empty result.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing golden file ") + name.toLatin1();
    return file.readAll();
}

// Forgets an interruption that a test caused.
struct InterruptReset {
    InterruptReset() = default;
    InterruptReset(const InterruptReset &) = delete;
    InterruptReset &operator=(const InterruptReset &) = delete;
    // The reset runs on every exit from the test, including an early return from a failed QVERIFY.
    // A signal one test raised therefore doesn't reach later tests. Copying is deleted so the
    // reset runs once.
    ~InterruptReset() { platform::resetInterruptForTesting(); }
};

// Limits the size of the files this process writes, as a full disk would,
// for its lifetime; SIGXFSZ is ignored meanwhile so that writes fail instead.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Only the soft limit is lowered and the hard limit is kept. SIGXFSZ is ignored before the
        // limit takes effect, because by default that signal would end the test process.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit first, then the saved handler, so nothing is written under the
    // limit with the default handler back in place.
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

class TestShotDownload : public QObject
{
    Q_OBJECT

private slots:
    void writesTheExactFilesAndFillsTheList()
    {
        DownloadRig rig(twoStrings());
        // The CSV name, space included, is the one chosen for saving. The report and log always go
        // to shots.txt and shots.log.
        rig.retrieveShots(QStringLiteral("my shots.csv"));

        QCOMPARE(rig.boxTexts(), QStringList());
        QCOMPARE(rig.file(QStringLiteral("shots.txt")), golden(QStringLiteral("shots.txt")));
        QCOMPARE(rig.file(QStringLiteral("my shots.csv")), golden(QStringLiteral("shots.csv")));
        QCOMPARE(rig.file(QStringLiteral("shots.log")), golden(QStringLiteral("shots.log")));

        // The list shows the whole report, the title's 0xA9 as the copyright sign.
        const QStringList report =
            QString::fromLatin1(golden(QStringLiteral("shots.txt"))).split(QStringLiteral("\r\n"));
        // The report ends with CRLF, so the split leaves an empty last element that mid drops. The
        // list shows every other line as it is in the file.
        QCOMPARE(rig.listLines(), report.mid(0, report.size() - 1));
        QVERIFY(rig.listLines().first().contains(QChar(0x00A9)));

        // The string records sit at 0x0100 and 0x010D: each is read once to
        // learn its size, then block by block from its start.
        QCOMPARE(rig.frames(),
                 QStringList({"05", "04 8F 00 80 00", "04 8F 00 A0 00", "04 8F 01 00 00",
                              "04 8F 01 00 00", "04 8F 01 0D 00", "04 8F 01 0D 00", "01 88"}));
        // A complete download beeps once, enables all four buttons again and releases the port.
        QCOMPARE(rig.host.beeps, 1);
        QVERIFY(rig.dialog->LastDownloadComplete());
        for (int id : {IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM, IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL})
            QVERIFY(rig.dialog->GetDlgItem(id)->isEnabled());
        QVERIFY(g_pSerialPort == nullptr);
        QCOMPARE(rig.dialog->m_nMode, int(MODE_SHOTS));
    }

    void filesIgnoreTheDesktopLocale()
    {
        // Both the C process locale and Qt's default locale are switched to German, whose decimal
        // separator is a comma. Both are restored when they go out of scope. The files must still
        // match the references byte for byte.
        const ScopedProcessLocale processLocale("de_DE.UTF-8");
        if (!processLocale.ok())
            QSKIP("the de_DE.UTF-8 locale is not installed (Debian's locales-all)");
        const ScopedDefaultLocale defaultLocale(QLocale(QLocale::German, QLocale::Germany));
        DownloadRig rig(twoStrings());
        rig.retrieveShots();
        QCOMPARE(rig.file(QStringLiteral("shots.txt")), golden(QStringLiteral("shots.txt")));
        // With no name given, the CSV is read back as out.csv.
        QCOMPARE(rig.file(QStringLiteral("out.csv")), golden(QStringLiteral("shots.csv")));
        QCOMPARE(rig.file(QStringLiteral("shots.log")), golden(QStringLiteral("shots.log")));
    }

    void readsTheBlocksThatHoldTheShots_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("addresses");
        // The record at 0x0200 is read once for its size, then block by block. 3 slots make 13
        // bytes and one block; 8 slots make 33 bytes, spilling into 0x0220; 16 slots make 65 bytes
        // and three blocks.
        QTest::newRow("X = 3") << 3 << QList<int>{0x80, 0xA0, 0x200, 0x200};
        QTest::newRow("X = 8") << 8 << QList<int>{0x80, 0xA0, 0x200, 0x200, 0x220};
        QTest::newRow("X = 16") << 16 << QList<int>{0x80, 0xA0, 0x200, 0x200, 0x220, 0x240};
    }
    void readsTheBlocksThatHoldTheShots()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, addresses);
        DownloadRig rig(oneStringAt(0x0200, count));
        rig.retrieveShots();
        QCOMPARE(rig.blockAddresses(), addresses);
        QCOMPARE(rig.listLines().filter(QStringLiteral("Shot #")).size(), count);
        // For example, count 16 ends with "Shot #016 -  315.0 FPS", because slot 15 holds 300 +
        // 15.
        QCOMPARE(rig.listLines().last(),
                 QString::asprintf("Shot #%03d -  %.1f FPS", count, 300.0 + count - 1));
    }

    void readsAllThirtyTwoStringsAndNoMore()
    {
        std::vector<std::vector<float>> strings;
        for (int i = 0; i < 32; ++i)
            strings.push_back({250.0f + i});
        sim::Scenario scenario;
        scenario.setShotStrings(strings);
        DownloadRig rig(scenario, {}, kShortestReadWaitMs);
        rig.retrieveShots();
        const QStringList lines = rig.listLines();
        QVERIFY(lines.contains(QStringLiteral("STRING 01")));
        QVERIFY(lines.contains(QStringLiteral("STRING 32")));
        // 32 strings fill every directory entry, and each header appears exactly once.
        QCOMPARE(lines.filter(QStringLiteral("STRING")).size(), 32);
        // Two directory blocks, two reads per one-block string, the end command.
        QCOMPARE(rig.frames().size(), 1 + 2 + 32 * 2 + 1);
        QCOMPARE(rig.frames().last(), QStringLiteral("01 88"));
    }

    void failuresAreReportedAndLeaveTheFilesAsSaid_data()
    {
        QTest::addColumn<sim::Scenario>("scenario");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<QString>("csvName");
        QTest::addColumn<QString>("box");
        QTest::addColumn<unsigned>("style");
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("filesWritten");
        QTest::addColumn<QString>("lastFrame");
        // Columns: the CSV name to save under, the expected box text and style, the expected log
        // content, whether the files are created, and the last frame sent.
        QTest::addColumn<bool>("complete"); // nothing that the unit holds is missing

        const QString attempt =
            QStringLiteral("Shot download attempt on Tuesday, March 01, 2005\n\n");
        const QString enq = QStringLiteral("ENQ (0x05) sent\n");
        sim::Faults silent;
        // The unit never answers the ENQ, so only "05" goes out and neither output file is
        // created.
        silent.noEnqAnswer = true;
        QTest::newRow("no answer")
            << twoStrings() << silent << "out.csv"
            << "ERROR: Device not ready." << 0x1030u << attempt + enq << false << "05" << false;
        sim::Faults nak;
        nak.enqAnswer = 0x15;
        // A byte other than ACK answers the ENQ, and both box and log show it in hex.
        QTest::newRow("15 instead of ACK")
            << twoStrings() << nak << "out.csv"
            << "ACK not received: 15" << 0x1010u
            << attempt + enq + QStringLiteral("ACK not received: 15\n") << false << "05" << false;
        // The CSV's folder does not exist. The open fails after the ENQ was answered, so the log
        // gains the path and the system's reason, no read follows, and neither file is created.
        QTest::newRow("CSV cannot be opened")
            << twoStrings() << sim::Faults{} << "no such folder/out.csv"
            << "It Appears the Excel file is already open.  Please close" << 0x30u
            << attempt + enq +
                   QStringLiteral(
                       "Cannot open $CWD/no such folder/out.csv: No such file or directory\n")
            << false << "05" << false;
        sim::Faults shortDirectory;
        // The first directory block yields 31 of its 32 bytes. The header-only report and the
        // empty CSV are still written, and that read is the last frame.
        shortDirectory.shortAnswers = {{0x0080, 31}};
        QTest::newRow("short directory block")
            << twoStrings() << shortDirectory << "out.csv"
            << "Address 0080: 31 bytes received." << 0x1010u << attempt + enq << true
            << "04 8F 00 80 00" << false;
        // The unit answers, both directory blocks are read and found empty, and no end command
        // follows. Finding nothing still counts as a complete download.
        sim::Scenario empty;
        QTest::newRow("no strings") << empty << sim::Faults{} << "out.csv"
                                    << "Chronograph contains no shot data" << 0x1010u
                                    << attempt + enq << true << "04 8F 00 A0 00" << true;
    }
    void failuresAreReportedAndLeaveTheFilesAsSaid()
    {
        QFETCH(sim::Scenario, scenario);
        QFETCH(sim::Faults, faults);
        QFETCH(QString, csvName);
        QFETCH(QString, box);
        QFETCH(unsigned, style);
        QFETCH(QString, log);
        QFETCH(bool, filesWritten);
        QFETCH(QString, lastFrame);
        QFETCH(bool, complete);

        DownloadRig rig(scenario, faults);
        rig.retrieveShots(csvName);

        // A result file that could not be written: the unit's data is kept.
        QStringList boxes = rig.boxTexts();
        // takeArchiveNote removes the note about the kept unit data and returns it. Only the row
        // whose CSV cannot be opened has such a note, and after its removal exactly the expected
        // box must remain.
        QCOMPARE(!testsupport::takeArchiveNote(boxes).isEmpty(),
                 box.contains(QStringLiteral("already open")));
        QCOMPARE(boxes, QStringList{box});
        QCOMPARE(rig.host.boxes.first().caption, QStringLiteral("Quorvel"));
        QCOMPARE(rig.host.boxes.first().style, style);
        QCOMPARE(QString::fromLatin1(rig.file(QStringLiteral("shots.log"))),
                 QString(log).replace(QStringLiteral("$CWD"), rig.work.path()));
        QCOMPARE(rig.frames().last(), lastFrame);
        // No failure row fills the list.
        QCOMPARE(rig.listLines(), QStringList());
        // An empty unit is a download that completed and found nothing.
        QCOMPARE(rig.dialog->LastDownloadComplete(), complete);
        QVERIFY(g_pSerialPort == nullptr);
        if (filesWritten) {
            // The report holds its three header lines only; the CSV is empty.
            QCOMPARE(rig.file(QStringLiteral("shots.txt")).count("\r\n"), 3);
            QCOMPARE(rig.file(csvName), QByteArray());
        } else {
            QVERIFY(!rig.work.exists(QStringLiteral("shots.txt")));
            QVERIFY(!rig.work.exists(csvName));
        }
        // However it ended, all four buttons are enabled again.
        for (int id : {IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM, IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL})
            QVERIFY(rig.dialog->GetDlgItem(id)->isEnabled());
    }

    void aCsvFileThatCannotHoldTheResultsIsRefusedAtOpening_data()
    {
        // The CSV file chosen in the save dialog is the download's own log
        // or report (by any name), or no regular file. "$CWD" stands for the
        // working directory.
        QTest::addColumn<QString>("setup");
        // Columns: the link or pipe to create, if any, the CSV name, the box text, and the log
        // line for the refusal.
        QTest::addColumn<QString>("csvName");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("logLine");
        const QString excel =
            QStringLiteral("It Appears the Excel file is already open.  Please close");
        const QString txt =
            QStringLiteral("It Appears the TXT file is already open.  Please close");
        const QString inUse = QStringLiteral(
            ": The file is in use: another program, or this download's log or report, holds it\n");
        QTest::newRow("the log") << ""
                                 << "shots.log" << excel << "Cannot open $CWD/shots.log" + inUse;
        // Different name, same file: a hard link shares the log's inode, so the refusal cannot
        // rely on the name alone.
        QTest::newRow("hard link to the log")
            << "hardlink"
            << "link.csv" << excel << "Cannot open $CWD/link.csv" + inUse;
        // The symbolic link resolves to the log, so it is refused as the log itself is.
        QTest::newRow("symbolic link to the log")
            << "symlink"
            << "link.csv" << excel << "Cannot open $CWD/link.csv" + inUse;
        // The report's log line is expected with the bare name, without the working folder.
        QTest::newRow("the report") << ""
                                    << "shots.txt" << txt << "Cannot open shots.txt" + inUse;
        // A named pipe is refused because it is not a regular file, not because anything holds it.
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

        DownloadRig rig(twoStrings());
        const QString log = rig.work.filePath(QStringLiteral("shots.log"));
        const QString csv = rig.work.filePath(csvName);
        // A hard link needs an existing target, so the log is written first. link returns 0 on
        // success.
        if (setup == QLatin1String("hardlink")) {
            rig.work.writeFile(QStringLiteral("shots.log"), "earlier log\n");
            QCOMPARE(::link(qPrintable(log), qPrintable(csv)), 0);
        }
        if (setup == QLatin1String("symlink"))
            QVERIFY(QFile::link(log, csv));
        int reader = -1; // a reader on the pipe, so that opening it alone cannot hang the test
        if (setup == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(qPrintable(csv), 0600), 0);
            // O_NONBLOCK lets this reader open without waiting for a writer.
            reader = ::open(qPrintable(csv), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        }
        rig.retrieveShots(csvName);
        // The reader is closed only after the download has finished with the pipe.
        if (reader >= 0)
            ::close(reader);

        // The unit answered, so its data is kept even with no file for it.
        QStringList boxes = rig.boxTexts();
        QVERIFY(!testsupport::takeArchiveNote(boxes).isEmpty());
        QCOMPARE(boxes, QStringList{box});
        // The log keeps what it had, and the reason the file was refused.
        const QString attempt =
            QStringLiteral("Shot download attempt on Tuesday, March 01, 2005\n\nENQ (0x05) sent\n");
        // The whole file is compared, so in the hard-link row the text written before the download
        // must no longer be in the log.
        QCOMPARE(QString::fromLatin1(rig.file(QStringLiteral("shots.log"))),
                 attempt + QString(logLine).replace(QStringLiteral("$CWD"), rig.work.path()));
        // The unit answered the ENQ and got nothing more.
        QCOMPARE(rig.frames(), QStringList{QStringLiteral("05")});
        QVERIFY(!rig.dialog->LastDownloadComplete());
    }

    // A full disk shows when a file is closed. Every way out of a download
    // that has written to a file closes it with that check. The limit on the
    // size of files stands for the full disk (writes fail with EFBIG).
    void aFullDiskIsReportedOnEveryWayOut_data()
    {
        QTest::addColumn<bool>("bowForce");
        QTest::addColumn<sim::Scenario>("scenario");
        QTest::addColumn<sim::Faults>("faults");
        QTest::addColumn<QString>("otherBox"); // the box of the download itself, if any
        QTest::addColumn<QStringList>("lost"); // the files reported as not written

        // A finished download writes both files, and each must be reported.
        QTest::newRow("shots complete") << false << twoStrings() << sim::Faults{} << QString()
                                        << QStringList{"shots.txt", "out.csv"};
        // Only the report is lost: the CSV stays empty, and an empty write cannot exceed a
        // zero-byte limit. The no-data box is still shown.
        QTest::newRow("empty unit")
            << false << sim::Scenario{} << sim::Faults{}
            << QStringLiteral("Chronograph contains no shot data") << QStringList{"shots.txt"};
        sim::Faults hangUp;
        // The five frames are the ENQ, the two directory reads and the first string's two reads,
        // so the line goes during the second string.
        hangUp.hangUpAfterFrames = 5; // during the second string
        QTest::newRow("line gone after the first string")
            << false << twoStrings() << hangUp << QString() << QStringList{"shots.txt", "out.csv"};
        sim::Scenario curve;
        curve.setBfmWords({7, 0, 0, 0, 0x011D, 0x107B, 0x087B});
        sim::Faults shortBlock;
        // The bow force block at 0x0160 arrives with 10 bytes, and only bfm.txt is expected to be
        // lost.
        shortBlock.shortAnswers = {{0x0160, 10}};
        QTest::newRow("bow force block short")
            << true << curve << shortBlock << QStringLiteral("Address 0160: 10 bytes received.")
            << QStringList{"bfm.txt"};
    }
    void aFullDiskIsReportedOnEveryWayOut()
    {
        QFETCH(bool, bowForce);
        QFETCH(sim::Scenario, scenario);
        QFETCH(sim::Faults, faults);
        QFETCH(QString, otherBox);
        QFETCH(QStringList, lost);

        DownloadRig rig(scenario, faults);
        {
            // With a zero limit any write that adds bytes fails with EFBIG. The limit ends with
            // this scope, before any check runs.
            FileSizeLimit full(0);
            if (bowForce)
                rig.downloadBfm();
            else
                rig.retrieveShots();
        }
        // Each lost file must be reported exactly once, with the system's text for EFBIG. Once
        // they are removed, no other write failure may remain.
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
        // A download that lost a file never counts as complete.
        QVERIFY(!rig.dialog->LastDownloadComplete());
        QVERIFY(g_pSerialPort == nullptr);
    }

    void extraBytesAfterTheAckAreThrownAway()
    {
        sim::Faults noisy;
        // Three stray bytes follow the ACK. The CSV still matches the reference, so they were
        // discarded and not taken as data.
        noisy.afterEnqAnswer = {0x55, 0xAA, 0x13};
        DownloadRig rig(twoStrings(), noisy);
        rig.retrieveShots();
        QCOMPARE(rig.boxTexts(), QStringList());
        QCOMPARE(rig.file(QStringLiteral("out.csv")), golden(QStringLiteral("shots.csv")));
    }

    void aShortStringBlockKeepsTheRestButSendsNoEndCommand()
    {
        sim::Faults faults;
        faults.shortAnswers = {{0x010D, 20}}; // the second string's block
        DownloadRig rig(twoStrings(), faults);
        rig.retrieveShots();
        // The size read and the block read both start at 0x010D and both come up short, so the
        // same box appears twice.
        QCOMPARE(rig.boxTexts(), QStringList({"Address 010D: 20 bytes received.",
                                              "Address 010D: 20 bytes received."}));
        // After a short block no end command is sent, and the download is not complete.
        QVERIFY(!rig.frames().contains(QStringLiteral("01 88")));
        QVERIFY(!rig.dialog->LastDownloadComplete());
        const QStringList lines = rig.listLines();
        QVERIFY(lines.contains(QStringLiteral("Shot #002 -  299.5 FPS")));
        QVERIFY(lines.contains(QStringLiteral("STRING 02")));
        // Of the second string only the shots that arrived whole are listed:
        // 20 bytes hold the count and four slots.
        QVERIFY(lines.contains(QStringLiteral("Shot #001 - 1234.5 FPS")));
        // 20 bytes are offsets 0–19. 280.25 in slot 3 ends at 16 and prints as 280.2. 0.04 in slot
        // 4 needs 17–20 and lacks its last byte.
        QVERIFY(lines.contains(QStringLiteral("Shot #002 -  280.2 FPS")));
        QVERIFY(!lines.contains(QStringLiteral("Shot #003 -    0.0 FPS")));
        QVERIFY(rig.file(QStringLiteral("shots.log")).contains("STRING 02: the shots from slot 5"));
    }

    void aStringOutsideTheImageIsSkippedAndTheOthersGoOn_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        // 0x1FF0 is 8176, past 8160, so not even the record's first block fits the image.
        QTest::newRow("record beyond 8160") << 0x1FF0 << 2;
        // 0x1FD0 is 8144, so the first block fits, but 16 slots need three blocks: 8144, 8176 and
        // 8208.
        QTest::newRow("blocks beyond 8160") << 0x1FD0 << 16;
    }
    void aStringOutsideTheImageIsSkippedAndTheOthersGoOn()
    {
        QFETCH(int, address);
        QFETCH(int, count);
        sim::Scenario scenario = oneStringAt(0x0200, 2);
        // Entry 0 now points at the test address, entry 1 at the two-slot string at 0x0200, and
        // entry 2 is empty.
        scenario.setShotBytes(0x0080,
                              {uint8_t(address >> 8), uint8_t(address), 0x02, 0x00, 0xFF, 0xFF});
        // Only the count byte is placed at the address, which is enough for the fit checks.
        scenario.setShotBytes(uint16_t(address), {uint8_t(count)});
        DownloadRig rig(scenario);
        rig.retrieveShots();

        // No read request may start beyond the last block address.
        for (const int block : rig.blockAddresses())
            QVERIFY2(block <= MemoryImage::kLastBlockAddress,
                     qPrintable(QString::number(block, 16)));
        QCOMPARE(rig.boxTexts().size(), 1);
        QVERIFY(rig.boxTexts().first().startsWith(QStringLiteral("STRING 01 skipped: ")));
        const QStringList lines = rig.listLines();
        QVERIFY(!lines.contains(QStringLiteral("STRING 01")));
        // The first three lines are the report header. The string that follows keeps its number 02
        // although 01 is skipped.
        QCOMPARE(lines.mid(3, 3),
                 QStringList({"STRING 02", "-----------------------", "Shot #001 -  300.0 FPS"}));
        // A skipped string also keeps the end command from being sent.
        QVERIFY(!rig.frames().contains(QStringLiteral("01 88")));
    }

    void aLineThatHangsUpIsASerialFailure()
    {
        sim::Faults faults;
        faults.hangUpAfterFrames = 5; // during the second string
        DownloadRig rig(twoStrings(), faults);
        rig.retrieveShots();

        QCOMPARE(rig.host.boxes.size(), 1);
        const MessageBoxRequest &box = rig.host.boxes.first();
        // One box only, whose prefix depends on whether the loss is seen while reading or while
        // sending.
        QCOMPARE(box.style, 0x1010u);
        QVERIFY2(box.text.startsWith(QStringLiteral("ERROR DURING READ: ")) ||
                     box.text.startsWith(QStringLiteral("ERROR TransmitByte: ")),
                 qPrintable(box.text));
        QVERIFY(g_pSerialPort == nullptr);
        QVERIFY(!rig.dialog->LastDownloadComplete());
        // The log ends with the box's text.
        QVERIFY(rig.file(QStringLiteral("shots.log")).endsWith(box.text.toLatin1()));
        // The first string arrived and is kept; nothing of the second is.
        const QByteArray report = rig.file(QStringLiteral("shots.txt"));
        // The first string's shots reach the report, but the list stays empty, as on any failure.
        QVERIFY(report.contains("Shot #002 -  299.5 FPS"));
        QVERIFY(!report.contains("STRING 02"));
        QVERIFY(!rig.file(QStringLiteral("out.csv")).contains("STRING 02"));
        QCOMPARE(rig.listLines(), QStringList());
    }

    void noWaitTakesOnlyWhatHasArrived()
    {
        sim::Faults slow;
        slow.answerDelay = std::chrono::milliseconds(300);
        // The unit answers 300 ms late and the wait is 0 ms, so no answer has arrived yet.
        DownloadRig rig(twoStrings(), slow, 0);
        rig.retrieveShots();
        QCOMPARE(rig.boxTexts(), QStringList{QStringLiteral("ERROR: Device not ready.")});
    }

    void cancellingTheFileChoiceChangesNothing()
    {
        DownloadRig rig(twoStrings());
        rig.retrieveShots();
        const QStringList before = rig.listLines();
        // Clears the records of the first download so that only this press is counted.
        rig.host.clear();
        // An empty name stands for cancelling the file choice.
        rig.press(IDC_DOWNLOAD_BFM, QString());

        QCOMPARE(rig.host.beeps, 1);
        QCOMPARE(rig.host.boxes.size(), 1);
        QCOMPARE(rig.host.boxes.first().caption, QStringLiteral("Abort Download"));
        QCOMPARE(rig.host.boxes.first().text,
                 QStringLiteral("Download Aborted.  Filename selection cancelled"));
        QCOMPARE(rig.host.boxes.first().owner, platform::BoxOwner::None);
        QCOMPARE(rig.listLines(), before);
        // The mode has switched to BFM and the CSV path is empty, although nothing was downloaded.
        QCOMPARE(rig.dialog->m_nMode, int(MODE_BFM));
        QVERIFY(rig.dialog->m_strCsvPath.isEmpty());
        QVERIFY(rig.dialog->GetDlgItem(IDC_EXPORT_NOTEPAD)->isEnabled());
        // The eight frames are all from the earlier shots download.
        QCOMPARE(rig.frames().size(), 8); // nothing more was sent
    }

    void aMissingPortIsReportedOnceAndTheButtonsComeBack()
    {
        DownloadRig rig(twoStrings());
        // With the simulated unit stopped, opening its device fails.
        rig.unit.stop();
        rig.retrieveShots();
        QCOMPARE(rig.host.boxes.size(), 1);
        QCOMPARE(rig.host.boxes.first().caption, QStringLiteral("CSerial Exception"));
        QVERIFY(rig.host.boxes.first().text.startsWith(QStringLiteral("ERROR OPENING ")));
        QVERIFY(g_pSerialPort == nullptr);
        for (int id : {IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM, IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL})
            QVERIFY(rig.dialog->GetDlgItem(id)->isEnabled());
    }

    void anErrorEscapingTheDownloadStillRestoresTheWindowAndClosesThePort()
    {
        DownloadRig rig(twoStrings());
        // Anything but a serial failure, here from the line's observer while
        // the port is still open.
        struct FailingObserver : LinkObserver {
            void sent(uint8_t) override {}
            void received(const uint8_t *, uint32_t) override
            {
                throw std::runtime_error("the line observer failed");
            }
            void failed(const CSerialException &) override {}
        } observer;
        rig.dialog->Session().SetLinkObserver(&observer);
        rig.retrieveShots();

        // The exception's text becomes the only box, and afterwards no download runs.
        QCOMPARE(rig.boxTexts(), QStringList{QStringLiteral("the line observer failed")});
        QVERIFY(g_pSerialPort == nullptr);
        QVERIFY(!rig.dialog->IsDownloading());
        for (int id : {IDC_RETRIEVE_SHOTS, IDC_DOWNLOAD_BFM, IDC_EXPORT_NOTEPAD, IDC_EXPORT_EXCEL})
            QVERIFY(rig.dialog->GetDlgItem(id)->isEnabled());
        // An empty result means no process still holds the device.
        QCOMPARE(testsupport::whatHoldsTheLine(rig.unit.devicePath()), QString());
    }

    // A signal to the window's process (kill, or the session ending) ends a
    // download as a vanished line does, then closes the window.
    void aSignalEndsTheDownloadAndClosesTheWindow()
    {
        platform::installInterruptHandlers();
        // Declared right after the handlers are installed, so the interruption is forgotten when
        // the test ends.
        const InterruptReset reset;
        DownloadRig rig(twoStrings());
        rig.dialog->show();
        bool sent = false;
        QTimer watch;
        // Polls every 5 ms and raises SIGTERM once, as soon as the unit has seen its first frame.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Once the unit has the first request: many waits are still ahead.
            if (!sent && !rig.unit.frames().empty()) {
                sent = true;
                ::raise(SIGTERM);
            }
        });
        watch.start(5);
        rig.retrieveShots();

        QVERIFY(sent);
        QCOMPARE(platform::interruptSignal(), int(SIGTERM));
        QVERIFY(!rig.dialog->LastDownloadComplete());
        QVERIFY(rig.dialog->isHidden());
        QVERIFY(g_pSerialPort == nullptr);
        QCOMPARE(testsupport::whatHoldsTheLine(rig.unit.devicePath()), QString());
        // An interruption shows no box; only the log's last line records it.
        QCOMPARE(rig.boxTexts(), QStringList());
        QVERIFY(
            rig.file(QStringLiteral("shots.log")).endsWith("Download interrupted by SIGTERM\n"));
        // A full download sends eight frames, so fewer shows that it stopped early.
        QVERIFY(rig.frames().size() < 8);
    }

    void aSignalClosesTheIdleWindow()
    {
        platform::installInterruptHandlers();
        const InterruptReset reset;
        DownloadRig rig(twoStrings());
        rig.dialog->show();
        ::raise(SIGHUP);
        // QTRY_VERIFY runs the event loop until the handler has closed the window, or its timeout
        // expires.
        QTRY_VERIFY(rig.dialog->isHidden());
        QCOMPARE(platform::interruptSignal(), int(SIGHUP));
    }

    void theWindowPaintsButTakesNoInputDuringADownload()
    {
        // A 150 ms wait stretches the download beyond the 400 ms timer, so the timer fires in the
        // middle of it.
        DownloadRig rig(twoStrings(), {}, 150);
        rig.dialog->show();
        int ticks = 0;
        bool closeRefused = false;
        bool exitIgnored = false;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        QTimer::singleShot(400, [&] {
            rig.dialog->close();
            // If the window is still downloading with the port open right after close(), the close
            // was refused.
            closeRefused = rig.dialog->IsDownloading() && g_pSerialPort != nullptr;
            QTest::mouseClick(rig.dialog->GetDlgItem(IDOK_EXIT), Qt::LeftButton);
            QTest::keyClick(rig.dialog.get(), Qt::Key_Escape);
            // A command that arrives while a handler runs (a delayed click)
            // does not start a second download inside the first.
            rig.dialog->DispatchCommand(IDC_DOWNLOAD_BFM);
            // The port still open after the exit click, Escape and the dispatched command shows
            // that all three were ignored.
            exitIgnored = g_pSerialPort != nullptr;
        });
        rig.retrieveShots();
        QVERIFY(ticks > 10); // the event loop ran during the waits
        QVERIFY(closeRefused);
        QVERIFY(exitIgnored);
        QVERIFY(rig.dialog->LastDownloadComplete());
        // A single save request means the dispatched BFM command opened no second file dialog.
        QCOMPARE(rig.host.saveRequests.size(), 1);
        QCOMPARE(rig.dialog->m_nMode, int(MODE_SHOTS));
    }
};

QTEST_MAIN(TestShotDownload)
#include "tst_shotdownload.moc"
