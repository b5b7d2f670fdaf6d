/*
 * Checks decodeBfm, which turns the bow force record in a MemoryImage into report lines, CSV
 * lines, a row count and flags that say why decoding stopped. Most tests build the image with
 * imageWithWords, which stores the words big-endian from byte 4 and fills all kBlockCount blocks.
 * Other tests store the bytes themselves to leave holes or random data. Each case is decoded with
 * and without Debug Data. The cases cover record lengths, the end marker, counts larger than the
 * words read, a missing block, decimal-comma locales and random images.
 */
#include "download/BfmDecoder.h"
#include "download/MemoryImage.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <string>

using namespace bfm;

namespace
{

// An image with the record's words (word i at 4 + 2i) and every byte of the
// 26 blocks marked as arrived, as after a complete download.
MemoryImage imageWithWords(const QList<quint16> &words)
{
    // The buffer covers all kBlockCount blocks, and each word is stored high byte first; at()
    // throws if more words are given than the blocks hold.
    std::vector<uint8_t> bytes(MemoryImage::kBlockSize * kBlockCount, 0);
    for (qsizetype i = 0; i < words.size(); ++i) {
        bytes.at(size_t(4 + 2 * i)) = uint8_t(words[i] >> 8);
        bytes.at(size_t(5 + 2 * i)) = uint8_t(words[i] & 0xFF);
    }
    MemoryImage image;
    image.store(kFirstBlock, bytes.data(), bytes.size());
    return image;
}

QStringList toStringList(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list << QString::fromStdString(line);
    return list;
}

// These bits name the stop flags a row expects; decodesTheRecord tests each flag with &, so one
// row could expect several.
enum Flags { None = 0, NoSamples = 1, EndMarker = 2, ImageEnd = 4, MissingData = 8 };

} // namespace

class TestBfmDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodesTheRecord_data()
    {
        QTest::addColumn<QList<quint16>>("words");
        QTest::addColumn<bool>("debugData");
        QTest::addColumn<QStringList>("report");
        QTest::addColumn<QStringList>("csv");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("wordsDecoded");

        // Shared by the rows with the baseline and two samples: 0x107B steps 0.1 inch forward at
        // 12.30 lb, and 0x087B steps back with the weight negated.
        const QStringList twoSamplesCsv{"Distance, Weight, Notes", " 28.0,  0.00, Baseline",
                                        " 28.1, 12.30, Pull Weight", " 28.0, -12.30, Pull Weight"};
        QTest::newRow("baseline only")
            << QList<quint16>{5, 0, 0, 0, 0x011D} << false << QStringList{"0001:  28.0,  0.00"}
            << QStringList{"Distance, Weight, Notes", " 28.0,  0.00, Baseline"} << 2 << int(None)
            << 5;
        QTest::newRow("one sample further on")
            << QList<quint16>{6, 0, 0, 0, 0x011D, 0x107B} << false
            << QStringList{"0001:  28.0,  0.00", "0002:  28.1, 12.30"}
            << QStringList{"Distance, Weight, Notes", " 28.0,  0.00, Baseline",
                           " 28.1, 12.30, Pull Weight"}
            << 3 << int(None) << 6;
        QTest::newRow("N = 7: a negative weight a step back")
            << QList<quint16>{7, 0, 0, 0, 0x011D, 0x107B, 0x087B} << false
            << QStringList{"0001:  28.0,  0.00", "0002:  28.1, 12.30", "0003:  28.0, -12.30"}
            << twoSamplesCsv << 4 << int(None) << 7;
        QTest::newRow("Debug Data: raw words, same CSV")
            << QList<quint16>{7, 0x1111, 0x2222, 0x3333, 0x011D, 0x107B, 0x087B} << true
            << QStringList{"0000: 0007", "0001: 1111", "0002: 2222", "0003: 3333",
                           "0004: 011d", "0005: 107b", "0006: 087b"}
            << twoSamplesCsv << 4 << int(None) << 7;
        // N = 4 ends the record just before the baseline word: the CSV gets only its header, yet
        // rows stays 0 because the baseline was never reached.
        QTest::newRow("N = 4: column header only")
            << QList<quint16>{4, 0, 0, 0, 0x011D} << false << QStringList{}
            << QStringList{"Distance, Weight, Notes"} << 0 << int(None) << 4;
        // N = 0 reads only the count word, so wordsDecoded is 1 and the report holds just the
        // sample-count line in either mode.
        QTest::newRow("N = 0") << QList<quint16>{0, 0, 0, 0, 0x011D} << false
                               << QStringList{"BFM Samples = 0"} << QStringList{} << 0
                               << int(NoSamples) << 1;
        QTest::newRow("N = 0, Debug Data")
            << QList<quint16>{0} << true << QStringList{"BFM Samples = 0"} << QStringList{} << 0
            << int(NoSamples) << 1;
        QTest::newRow("end marker in word 7")
            << QList<quint16>{100, 0, 0, 0, 0x011D, 0x107B, 0x087B, kEndMarker, 0x107B} << false
            << QStringList{"0001:  28.0,  0.00", "0002:  28.1, 12.30", "0003:  28.0, -12.30"}
            << twoSamplesCsv << 4 << int(EndMarker) << 7;
        // A marker in word 0 stops decoding before the count is used, so nothing is decoded,
        // reported or written, even with Debug Data.
        QTest::newRow("end marker in word 0")
            << QList<quint16>{kEndMarker, 0, 0, 0, 0x011D, 0x107B} << true << QStringList{}
            << QStringList{} << 0 << int(EndMarker) << 0;
        // With Debug Data the raw words before the marker still appear, here words 0 to 2, and
        // wordsDecoded equals the marker's index.
        QTest::newRow("end marker in word 3, Debug Data")
            << QList<quint16>{9, 1, 2, kEndMarker, 0x011D} << true
            << QStringList{"0000: 0009", "0001: 0001", "0002: 0002"} << QStringList{} << 0
            << int(EndMarker) << 3;
        // 0xF91D and 0x011D share bits 0 to 10, so both give the 28.0-inch baseline.
        QTest::newRow("baseline keeps whole inches and bits 0-10 only")
            << QList<quint16>{5, 0, 0, 0, 0xF91D} << false << QStringList{"0001:  28.0,  0.00"}
            << QStringList{"Distance, Weight, Notes", " 28.0,  0.00, Baseline"} << 2 << int(None)
            << 5;
        // 0xE7FF has bits 13 to 15 set and bit 12 clear: the distance steps back to 27.9, and the
        // low 11 bits, 2047, give 204.70 lb.
        QTest::newRow("bits 13-15 of a sample are not looked at")
            << QList<quint16>{6, 0, 0, 0, 0x011D, 0xE7FF} << false
            << QStringList{"0001:  28.0,  0.00", "0002:  27.9, 204.70"}
            << QStringList{"Distance, Weight, Notes", " 28.0,  0.00, Baseline",
                           " 27.9, 204.70, Pull Weight"}
            << 3 << int(None) << 6;
        // printf prints negative zero with its sign: a zero weight with the
        // sign bit, and a distance that drifts just below zero coming back.
        QTest::newRow("negative zeros as printf prints them")
            << QList<quint16>{11, 0, 0, 0, 0x0005, 0x0800, 0x0000, 0x0000, 0x1000, 0x1000, 0x1000}
            << false
            << QStringList{"0001:   0.0,  0.00", "0002:  -0.1, -0.00", "0003:  -0.2,  0.00",
                           "0004:  -0.3,  0.00", "0005:  -0.2,  0.00", "0006:  -0.1,  0.00",
                           "0007:  -0.0,  0.00"}
            << QStringList{"Distance, Weight, Notes",   "  0.0,  0.00, Baseline",
                           " -0.1, -0.00, Pull Weight", " -0.2,  0.00, Pull Weight",
                           " -0.3,  0.00, Pull Weight", " -0.2,  0.00, Pull Weight",
                           " -0.1,  0.00, Pull Weight", " -0.0,  0.00, Pull Weight"}
            << 8 << int(None) << 11;
    }
    void decodesTheRecord()
    {
        QFETCH(QList<quint16>, words);
        QFETCH(bool, debugData);
        QFETCH(QStringList, report);
        QFETCH(QStringList, csv);
        QFETCH(int, rows);
        QFETCH(int, flags);
        QFETCH(int, wordsDecoded);

        const MemoryImage image = imageWithWords(words);
        const BfmResult result = decodeBfm(image, debugData);
        QCOMPARE(toStringList(result.reportLines), report);
        QCOMPARE(toStringList(result.csvLines), csv);
        QCOMPARE(result.rows, rows);
        // rows is above zero exactly when the baseline was reached, so reachedBaseline is checked
        // through it.
        QCOMPARE(result.reachedBaseline, rows > 0);
        QCOMPARE(result.noSamples, bool(flags & NoSamples));
        QCOMPARE(result.endMarker, bool(flags & EndMarker));
        QCOMPARE(result.stoppedAtImageEnd, bool(flags & ImageEnd));
        QCOMPARE(result.missingData, bool(flags & MissingData));
        QCOMPARE(result.wordsDecoded, wordsDecoded);
        // Once the baseline is reached, rows counts every CSV line, header included; for example,
        // a header, a baseline and two samples give 4.
        if (result.reachedBaseline)
            QCOMPARE(size_t(result.rows), result.csvLines.size());

        // Debug Data changes the report and the list, never the CSV.
        QCOMPARE(toStringList(decodeBfm(image, !debugData).csvLines), csv);
    }

    void countBeyondTheBlocksReadStopsAtWord413_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("endMarkerAt"); // -1: none
        QTest::addColumn<bool>("stoppedAtImageEnd");
        QTest::addColumn<int>("wordsDecoded");
        // Decoding never goes past word 413. A count of 414 fits exactly, and any larger count
        // sets stoppedAtImageEnd with 414 words decoded. A marker in word 413 stops one word
        // short.
        QTest::newRow("N = 414 is the whole image") << 414 << -1 << false << 414;
        QTest::newRow("N = 415") << 415 << -1 << true << 414;
        QTest::newRow("N = 0xFFFF") << 0xFFFF << -1 << true << 414;
        QTest::newRow("end marker in word 413") << 500 << 413 << false << 413;
    }
    void countBeyondTheBlocksReadStopsAtWord413()
    {
        QFETCH(int, count);
        QFETCH(int, endMarkerAt);
        QFETCH(bool, stoppedAtImageEnd);
        QFETCH(int, wordsDecoded);

        QList<quint16> words(kWordsRead, 0x1001); // 0.1 inch further on, 0.10 pound
        words[0] = quint16(count);
        words[4] = 0x0064; // 10 inches
        if (endMarkerAt >= 0)
            words[endMarkerAt] = kEndMarker;
        MemoryImage image = imageWithWords(words);
        // Bytes beyond the 26 blocks, as a later download might leave them:
        // never part of this record.
        const uint8_t beyond[2] = {0x10, 0x01};
        // These bytes sit just after the last word read and hold a valid sample, so a decoder that
        // read past the record would decode one word more and fail the counts.
        image.store(4 + 2 * kWordsRead, beyond, sizeof beyond);

        const BfmResult result = decodeBfm(image, false);
        QCOMPARE(result.stoppedAtImageEnd, stoppedAtImageEnd);
        QCOMPARE(result.endMarker, endMarkerAt >= 0);
        QCOMPARE(result.wordsDecoded, wordsDecoded);
        QCOMPARE(result.rows, wordsDecoded - 3); // header row, baseline, samples
        // Report lines start at the baseline, word 4, so there are wordsDecoded − 4 of them and
        // the last carries that number, e.g. 0410 for 414 words.
        QCOMPARE(result.reportLines.size(), size_t(wordsDecoded - 4));
        QCOMPARE(QByteArray::fromStdString(result.reportLines.back()).left(6),
                 QByteArray::number(wordsDecoded - 4).rightJustified(4, '0') + ": ");
        QCOMPARE(result.csvLines.size(), size_t(result.rows));
    }

    void stopsWhereTheImageHasAHole()
    {
        MemoryImage image;
        // Every word in these blocks except the count is 0x1010, a valid sample, so only the hole
        // can stop decoding.
        std::vector<uint8_t> block(MemoryImage::kBlockSize, 0x10); // words read 0x1010
        block[4] = 0;
        block[5] = 100; // N = 100
        image.store(kFirstBlock, block.data(), block.size());
        image.store(0x0040, block.data(), block.size()); // block 0x0020 never came

        const BfmResult result = decodeBfm(image, false);
        QVERIFY(result.missingData);
        QCOMPARE(result.wordsDecoded, 14); // words 0 to 13 lie in the first block
        // Words 5 to 13 give nine samples, plus the header and the baseline in word 4.
        QCOMPARE(result.rows, 2 + 9);
        QVERIFY(!result.stoppedAtImageEnd);
        QVERIFY(!result.endMarker);
    }

    void decodesTheSameUnderADesktopLocale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("German") << QByteArray("de_DE.UTF-8");
        QTest::newRow("French") << QByteArray("fr_FR.UTF-8");
    }
    // A German or French process locale uses a decimal comma, yet the output must still match the
    // point-separated lines; decoding runs inside the scope, and the comparisons run after it.
    void decodesTheSameUnderADesktopLocale()
    {
        QFETCH(QByteArray, locale);
        const MemoryImage image = imageWithWords({7, 0, 0, 0, 0x011D, 0x107B, 0x087B});
        BfmResult result;
        {
            const testsupport::ScopedProcessLocale scope(locale.constData());
            QVERIFY2(scope.ok(), "locale not installed (Debian: locales-all)");
            result = decodeBfm(image, false);
        }
        QCOMPARE(toStringList(result.reportLines),
                 (QStringList{"0001:  28.0,  0.00", "0002:  28.1, 12.30", "0003:  28.0, -12.30"}));
        QCOMPARE(QString::fromStdString(result.csvLines.back()),
                 QStringLiteral(" 28.0, -12.30, Pull Weight"));
    }

    // Arbitrary images must decode without reading outside the image (run
    // under the sanitizers to make that visible).
    void arbitraryImagesDecodeSafely()
    {
        // A fixed seed makes the 50 rounds repeatable. Each round stores a random-length prefix, 0
        // to kSize bytes, from address 0, so the rest of the image never arrives.
        QRandomGenerator random(4321);
        for (int round = 0; round < 50; ++round) {
            std::vector<uint8_t> bytes(MemoryImage::kSize);
            for (uint8_t &byte : bytes)
                byte = uint8_t(random.bounded(256));
            MemoryImage image;
            image.store(0, bytes.data(), size_t(random.bounded(MemoryImage::kSize + 1)));
            for (const bool debug : {false, true}) {
                const BfmResult result = decodeBfm(image, debug);
                // Whatever the bytes, neither the decoded word count nor the report may exceed
                // kWordsRead.
                QVERIFY(result.wordsDecoded <= kWordsRead);
                QVERIFY(result.reportLines.size() <= size_t(kWordsRead));
            }
        }
    }
};

QTEST_MAIN(TestBfmDecoder)
#include "tst_bfmdecoder.moc"
