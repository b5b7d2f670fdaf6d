// Bow force downloads end to end on a simulated unit: the 26 block reads,
// the decoded curve in the files and the list, Debug Data, the row count the
// chart uses, and what each failure leaves.

#include "serial/SerialPort.h"
#include "support/DownloadRig.h"

#include <QtTest>

Q_DECLARE_METATYPE(sim::Scenario)

using namespace testsupport;

namespace
{

sim::Scenario bfmWords(std::vector<uint16_t> words)
{
    sim::Scenario scenario;
    scenario.setBfmWords(words);
    return scenario;
}

// N = 7: three uninterpreted words, the baseline 0x011D (28 inches) and two
// samples, 0.1 inch further at 12.3 lb and 0.1 inch back at -12.3 lb.
sim::Scenario sevenWords()
{
    return bfmWords({7, 0x1111, 0x2222, 0x3333, 0x011D, 0x107B, 0x087B});
}

// A missing golden file yields a message instead of its contents, so the comparison fails showing
// the file's name rather than matching empty output.
QByteArray golden(const QString &name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_DATA_DIR "/golden/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing golden file ") + name.toLatin1();
    return file.readAll();
}

// Builds the frames a download sends: one 05, then a read per block whose address grows by 32
// (block 11 is 0x0160), and the 01 88 end frame only when the download finishes.
QStringList frameList(int blocks, bool endCommand)
{
    QStringList frames{QStringLiteral("05")};
    for (int i = 0; i < blocks; ++i)
        frames << QString::asprintf("04 8E %02X %02X 00", (i * 32) >> 8, (i * 32) & 0xFF);
    if (endCommand)
        frames << QStringLiteral("01 88");
    return frames;
}

} // namespace

class TestBfmDownload : public QObject
{
    Q_OBJECT

private slots:
    void writesTheExactFilesAndTheRowCount()
    {
        DownloadRig rig(sevenWords());
        rig.downloadBfm();

        QCOMPARE(rig.boxTexts(), QStringList());
        QCOMPARE(rig.file(QStringLiteral("bfm.txt")), golden(QStringLiteral("bfm.txt")));
        QCOMPARE(rig.file(QStringLiteral("out.csv")), golden(QStringLiteral("bfm.csv")));
        QCOMPARE(rig.file(QStringLiteral("bfm.log")), golden(QStringLiteral("bfm.log")));
        QCOMPARE(rig.listLines(),
                 QStringList({"0001:  28.0,  0.00", "0002:  28.1, 12.30", "0003:  28.0, -12.30"}));
        // The 4 rows are the CSV header, the baseline and the two samples.
        QCOMPARE(rig.dialog->m_nBfmRows, 4);
        // All 26 block reads went out, followed by the end frame.
        QCOMPARE(rig.frames(), frameList(26, true));
        QCOMPARE(rig.host.beeps, 1);
        QVERIFY(rig.dialog->LastDownloadComplete());
        // The global serial port pointer is null again once the download ends.
        QVERIFY(g_pSerialPort == nullptr);
    }

    void debugDataListsTheRawWords()
    {
        DownloadRig rig(sevenWords());
        rig.downloadBfm(true);
        QCOMPARE(rig.listLines(),
                 QStringList({"0000: 0007", "0001: 1111", "0002: 2222", "0003: 3333", "0004: 011d",
                              "0005: 107b", "0006: 087b"}));
        // The CSV is the same with and without Debug Data.
        QCOMPARE(rig.file(QStringLiteral("out.csv")), golden(QStringLiteral("bfm.csv")));
        QCOMPARE(rig.dialog->m_nBfmRows, 4);
    }

    void recordsOfEveryLength_data()
    {
        QTest::addColumn<sim::Scenario>("scenario");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("rows");

        // N = 0 writes an empty CSV, and the list holds only the sample-count line.
        QTest::newRow("N = 0") << bfmWords({0, 1, 2, 3, 0x011D, 0x107B})
                               << QStringList{"BFM Samples = 0"} << QByteArray() << 0;
        // N = 4 writes only the CSV header, with a CRLF line end, and still counts 0 rows.
        QTest::newRow("N = 4") << bfmWords({4, 1, 2, 3, 0x011D}) << QStringList()
                               << QByteArray("Distance, Weight, Notes\r\n") << 0;
        QTest::newRow("end marker in word 0")
            << bfmWords({0xF8A5, 1, 2, 3, 0x011D}) << QStringList() << QByteArray() << 0;
        // The marker in word 7 ends the record although the count claims 100; the two 0x107B
        // samples both step forward, to 28.1 and 28.2.
        QTest::newRow("end marker in word 7 of 100")
            << bfmWords({100, 1, 2, 3, 0x011D, 0x107B, 0x107B, 0xF8A5, 0x107B})
            << QStringList{"0001:  28.0,  0.00", "0002:  28.1, 12.30", "0003:  28.2, 12.30"}
            << QByteArray("Distance, Weight, Notes\r\n 28.0,  0.00, Baseline\r\n"
                          " 28.1, 12.30, Pull Weight\r\n 28.2, 12.30, Pull Weight\r\n")
            << 4;
    }
    void recordsOfEveryLength()
    {
        QFETCH(sim::Scenario, scenario);
        QFETCH(QStringList, list);
        QFETCH(QByteArray, csv);
        QFETCH(int, rows);
        DownloadRig rig(scenario);
        rig.downloadBfm();
        QCOMPARE(rig.boxTexts(), QStringList());
        QCOMPARE(rig.listLines(), list);
        QCOMPARE(rig.file(QStringLiteral("out.csv")), csv);
        QCOMPARE(rig.dialog->m_nBfmRows, rows);
        // The finishing step ran: the download is complete.
        QVERIFY(rig.file(QStringLiteral("bfm.log")).endsWith("All Redords Processed\n"));
        QVERIFY(rig.dialog->LastDownloadComplete());
        // bfm.txt must be the golden file's text before its first 0001 line, then the expected
        // list lines each ending in CRLF, or nothing more when the list is empty.
        QCOMPARE(
            rig.file(QStringLiteral("bfm.txt")),
            golden(QStringLiteral("bfm.txt"))
                    .left(golden(QStringLiteral("bfm.txt")).indexOf("0001")) +
                (list.isEmpty()
                     ? QByteArray()
                     : (list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1()));
    }

    void aCountBeyondTheWordsReadStopsAtTheLastWordRead()
    {
        std::vector<uint16_t> words{1000, 0, 0, 0, 0x0100};
        while (words.size() < 420)
            words.push_back(0x1001); // 0.1 lb, 0.1 inch further on
        DownloadRig rig(bfmWords(words), {}, kShortestReadWaitMs);
        rig.downloadBfm();
        const QStringList lines = rig.listLines();
        // Words 4 to 413 give 410 list lines; the last, 0410, is word 413, after 409 samples of
        // 0.1 inch each.
        QCOMPARE(lines.size(), 414 - 4);
        QCOMPARE(lines.last(), QStringLiteral("0410:  65.9,  0.10"));
        // The rows are the header and the baseline plus the 409 samples in words 5 to 413.
        QCOMPARE(rig.dialog->m_nBfmRows, 2 + 409);
        QVERIFY(rig.file(QStringLiteral("bfm.log")).contains("decoding stopped after word 413"));
        // The 28 frames are the opening 05, all 26 blocks and the end frame, so the transfer ran
        // to the end and only decoding was cut short.
        QCOMPARE(rig.frames().size(), 28);
        // A unit that sends garbage could pass for a complete curve: the user
        // is told, and the download counts as incomplete.
        QCOMPARE(rig.boxTexts(),
                 QStringList{QStringLiteral(
                     "The bow force record claims 1000 words, but the unit's memory holds only "
                     "414. The curve was cut after word 413 and may not be a real measurement.")});
        QCOMPARE(rig.host.boxes.first().style, 0x1030u);
        QVERIFY(!rig.dialog->LastDownloadComplete());
    }

    void aShortBlockEndsTheDownloadWithNothingDecoded()
    {
        sim::Faults faults;
        // The block at 0x0160, the twelfth read, answers with 10 bytes; no frame follows it, not
        // even the end frame.
        faults.shortAnswers = {{0x0160, 10}};
        DownloadRig rig(sevenWords(), faults);
        rig.downloadBfm();
        QCOMPARE(rig.boxTexts(), QStringList{QStringLiteral("Address 0160: 10 bytes received.")});
        QCOMPARE(rig.host.boxes.first().style, 0x1010u);
        QCOMPARE(rig.frames(), frameList(12, false));
        // bfm.txt holds only three CRLF line ends, and the CSV and list stay empty because nothing
        // was decoded.
        QCOMPARE(rig.file(QStringLiteral("bfm.txt")).count("\r\n"), 3);
        QCOMPARE(rig.file(QStringLiteral("out.csv")), QByteArray());
        QCOMPARE(rig.listLines(), QStringList());
        QVERIFY(!rig.file(QStringLiteral("bfm.log")).contains("All Redords Processed"));
        QVERIFY(!rig.dialog->LastDownloadComplete());
        QVERIFY(g_pSerialPort == nullptr);
    }

    void everyDownloadStartsTheRowCountAfresh()
    {
        DownloadRig rig(sevenWords());
        rig.downloadBfm();
        QCOMPARE(rig.dialog->m_nBfmRows, 4);
        // The second record is header only, so the count must drop to 0 rather than keep the 4
        // from the first download.
        rig.unit.setScenario(bfmWords({4, 1, 2, 3, 0x011D}));
        rig.downloadBfm(false, QStringLiteral("second.csv"));
        QCOMPARE(rig.dialog->m_nBfmRows, 0);
    }

    void aLineThatHangsUpDuringTheBlocksIsASerialFailure()
    {
        sim::Faults faults;
        // The unit stops answering after ten frames, during the block reads; the result must be an
        // ERROR box, no CSV, no list lines and an incomplete download.
        faults.hangUpAfterFrames = 10;
        DownloadRig rig(sevenWords(), faults);
        rig.downloadBfm();
        QCOMPARE(rig.host.boxes.size(), 1);
        QVERIFY(rig.host.boxes.first().text.startsWith(QStringLiteral("ERROR ")));
        QCOMPARE(rig.host.boxes.first().style, 0x1010u);
        QCOMPARE(rig.file(QStringLiteral("out.csv")), QByteArray());
        QCOMPARE(rig.listLines(), QStringList());
        QVERIFY(g_pSerialPort == nullptr);
        QVERIFY(!rig.dialog->LastDownloadComplete());
    }
};

QTEST_MAIN(TestBfmDownload)
#include "tst_bfmdownload.moc"
