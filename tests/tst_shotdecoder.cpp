/*
 * Unit tests for the shot decoder and the MemoryImage it reads. Each test fills an image by
 * storing byte runs, which also marks them as arrived. It then checks the decoder's free
 * functions: the 32-entry directory, the report and CSV lines for one string record, the blocks a
 * record needs and whether they fit the image, and the string headers. A string record is a count
 * byte followed by that many big-endian floats, so X slots take 1 + 4X bytes. Partial arrival is
 * simulated by storing only some of those bytes, which shows where decoding stops and which flags
 * it sets.
 */
#include "download/MemoryImage.h"
#include "download/ShotDecoder.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace shots;

namespace
{

// A string record as the unit stores it: the count byte, then big-endian floats.
QByteArray record(const QList<float> &velocities)
{
    // The count byte is char(size), so a list longer than 255 would wrap. The tests use at most
    // nine slots.
    QByteArray bytes(1, char(velocities.size()));
    for (const float slot : velocities) {
        // bit_cast gives the float's IEEE bit pattern, and the shifts 24, 16, 8 and 0 emit its
        // most significant byte first, which is the unit's big-endian order.
        const uint32_t bits = std::bit_cast<uint32_t>(slot);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((bits >> shift) & 0xFF));
    }
    return bytes;
}

// Goes through MemoryImage::store, which copies the bytes and also marks them arrived. A write
// through blockPointer copies but leaves them unmarked.
void store(MemoryImage &image, uint16_t address, const QByteArray &bytes)
{
    image.store(address, reinterpret_cast<const uint8_t *>(bytes.constData()),
                size_t(bytes.size()));
}

// The decoder returns std::string vectors; converting them lets QCOMPARE print both lists when
// they differ.
QStringList toStringList(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list << QString::fromStdString(line);
    return list;
}

} // namespace

class TestShotDecoder : public QObject
{
    Q_OBJECT

private slots:
    // The image ends at 8192: a 32-byte block stored at 8180 keeps only the 12 bytes up to 8191.
    // Reads that start past the end, or cross it, return 0 rather than partial data.
    void imageStaysInsideItsBounds()
    {
        MemoryImage image;
        QVERIFY(!image.arrived(0, 1));
        // A zero-length range counts as arrived, even on an empty image.
        QVERIFY(image.arrived(100, 0));

        const uint8_t block[MemoryImage::kBlockSize] = {0x12, 0x34, 0x56, 0x78};
        image.store(8180, block, sizeof block); // only 12 bytes fit
        QVERIFY(image.arrived(8180, 12));
        QVERIFY(!image.arrived(8180, 13));
        QVERIFY(!image.arrived(8192, 1));
        // A start near the top of the 32-bit range must not wrap around to a low address that did
        // arrive.
        QVERIFY(!image.arrived(0xFFFFFFFFu, 2));
        // Multi-byte reads are big-endian: bytes 12 34 56 78 give word 0x1234 and longWord
        // 0x12345678.
        QCOMPARE(image.word(8180), uint16_t(0x1234));
        QCOMPARE(image.longWord(8180), uint32_t(0x12345678));
        QCOMPARE(image.word(8191), uint16_t(0)); // half outside
        QCOMPARE(image.longWord(8189), uint32_t(0));
        QCOMPARE(image.byte(8192), uint8_t(0));

        // blockPointer only answers where a whole 32-byte block fits, so kLastBlockAddress (8160)
        // is the last such start.
        QVERIFY(image.blockPointer(MemoryImage::kLastBlockAddress) != nullptr);
        QVERIFY(image.blockPointer(MemoryImage::kLastBlockAddress + 1) == nullptr);
        uint8_t *direct = image.blockPointer(0x0100);
        direct[0] = 0xAB;
        // A write through the pointer sets no arrival flag. markArrived is the separate step that
        // makes the bytes count.
        QVERIFY(!image.arrived(0x0100, 1)); // written, but not yet marked
        image.markArrived(0x0100, 1);
        QVERIFY(image.arrived(0x0100, 1));
        QCOMPARE(image.byte(0x0100), uint8_t(0xAB));
        image.markArrived(0xFFFF, 100); // outside: ignored
        QVERIFY(!image.arrived(0xFFFF, 1));
    }

    // Directory entries are big-endian 16-bit words at kDirectoryAddress + 2 × index, so entry 1
    // sits at offset 2 and entry 31 at offset 62.
    void readsTheDirectory()
    {
        MemoryImage image;
        store(image, kDirectoryAddress, QByteArray("\x01\x23", 2));
        store(image, kDirectoryAddress + 2, QByteArray("\x1F\xE0", 2));
        store(image, kDirectoryAddress + 62, QByteArray("\xFF\xFF", 2));
        QCOMPARE(directoryEntry(image, 0), uint16_t(0x0123));
        QCOMPARE(directoryEntry(image, 1), uint16_t(0x1FE0));
        // directoryEntry does not check arrival: bytes that were never stored read as 0, a real
        // address, and not as kEmptyEntry.
        QCOMPARE(directoryEntry(image, 2), uint16_t(0)); // nothing stored there
        QCOMPARE(directoryEntry(image, 31), kEmptyEntry);
        // Indexes outside 0..31 give kEmptyEntry instead of reading beyond the directory.
        QCOMPARE(directoryEntry(image, 32), kEmptyEntry); // no 33rd entry
        QCOMPARE(directoryEntry(image, -1), kEmptyEntry);
        // 32 entries of 2 bytes fill 64 bytes, which is two blocks; the second starts one block
        // after the first.
        QCOMPARE(kDirectorySecondBlock, uint16_t(kDirectoryAddress + MemoryImage::kBlockSize));
    }

    // Each report line puts the velocity in a six-character field with one decimal. Shots are
    // numbered only among listed slots, so the numbering skips no number.
    void listsShots_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QList<float>>("velocities");
        QTest::addColumn<QStringList>("report");
        QTest::addColumn<QStringList>("csv");
        const float nan = std::numeric_limits<float>::quiet_NaN();

        // 299.5 is in the third slot but is listed as Shot #002, because the empty slot takes no
        // number.
        QTest::newRow("empty slot between two shots")
            << 0x0100 << QList<float>{301.2f, 0.0f, 299.5f}
            << QStringList{"Shot #001 -  301.2 FPS", "Shot #002 -  299.5 FPS"}
            << QStringList{"1,301.2", "2,299.5"};
        QTest::newRow("four digits fill the field")
            << 0x0100 << QList<float>{1234.5f} << QStringList{"Shot #001 - 1234.5 FPS"}
            << QStringList{"1,1234.5"};
        QTest::newRow("zero, negative and not-a-number take no number")
            << 0x0100 << QList<float>{0.0f, -0.0f, -250.0f, nan, -nan, 280.0f, 281.5f}
            << QStringList{"Shot #001 -  280.0 FPS", "Shot #002 -  281.5 FPS"}
            << QStringList{"1,280.0", "2,281.5"};
        QTest::newRow("only empty slots")
            << 0x0100 << QList<float>{0.0f, -1.0f} << QStringList{} << QStringList{};
        QTest::newRow("no slots") << 0x0100 << QList<float>{} << QStringList{} << QStringList{};
        // The record runs from 0x0101 for 1 + 36 = 37 bytes to 0x0125, crossing the block edge at
        // 0x0120. 900.25 is exact in binary and prints as 900.2.
        QTest::newRow("odd address, slots across a block boundary")
            << 0x0101
            << QList<float>{100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 600.0f, 700.0f, 800.0f, 900.25f}
            << QStringList{"Shot #001 -  100.0 FPS", "Shot #002 -  200.0 FPS",
                           "Shot #003 -  300.0 FPS", "Shot #004 -  400.0 FPS",
                           "Shot #005 -  500.0 FPS", "Shot #006 -  600.0 FPS",
                           "Shot #007 -  700.0 FPS", "Shot #008 -  800.0 FPS",
                           "Shot #009 -  900.2 FPS"}
            << QStringList{"1,100.0", "2,200.0", "3,300.0", "4,400.0", "5,500.0",
                           "6,600.0", "7,700.0", "8,800.0", "9,900.2"};
        // Infinity is greater than zero, so the unit's value is shown as it is.
        QTest::newRow("infinity") << 0x0100 << QList<float>{std::numeric_limits<float>::infinity()}
                                  << QStringList{"Shot #001 -    inf FPS"} << QStringList{"1,inf"};
    }
    void listsShots()
    {
        QFETCH(int, address);
        QFETCH(QList<float>, velocities);
        QFETCH(QStringList, report);
        QFETCH(QStringList, csv);
        MemoryImage image;
        // The whole record is stored, so no flag of incompleteness may be set and firstMissingSlot
        // stays -1.
        store(image, uint16_t(address), record(velocities));

        const ShotLines lines = shotLines(image, uint16_t(address));
        QCOMPARE(toStringList(lines.report), report);
        QCOMPARE(toStringList(lines.csv), csv);
        QCOMPARE(lines.shots, int(report.size()));
        QVERIFY(!lines.incomplete);
        QVERIFY(!lines.countMissing);
        QCOMPARE(lines.firstMissingSlot, -1);
    }

    // The record is 1 + 3 × 4 = 13 bytes; slot k occupies bytes 1 + 4k to 4 + 4k.
    void stopsAtTheFirstSlotThatDidNotArrive_data()
    {
        // One character per byte of the record (count byte, then 4 per slot):
        // '1' arrived, '0' missing. Slots: 301.2, 0.0, 299.5.
        QTest::addColumn<QByteArray>("arrival");
        QTest::addColumn<int>("shots");
        QTest::addColumn<int>("firstMissingSlot");
        QTest::addColumn<bool>("countMissing");
        QTest::newRow("whole record") << QByteArray("1111111111111") << 2 << -1 << false;
        QTest::newRow("last byte missing") << QByteArray("1111111111110") << 1 << 2 << false;
        // Bytes 6 and 7 lie inside slot 1 (bytes 5–8). Decoding stops there, although that slot
        // holds 0.0 and slot 2 arrived whole.
        QTest::newRow("empty slot partly missing")
            << QByteArray("1111110011111") << 1 << 1 << false;
        QTest::newRow("gap before a good slot") << QByteArray("1111100001111") << 1 << 1 << false;
        // The count arrived but slot 0 did not, so decoding stops at slot 0 with no shots.
        QTest::newRow("only the count") << QByteArray("1000000000000") << 0 << 0 << false;
        // Without the count no slot can be located, so firstMissingSlot stays -1 and countMissing
        // carries the failure.
        QTest::newRow("count missing") << QByteArray("0111111111111") << 0 << -1 << true;
    }
    void stopsAtTheFirstSlotThatDidNotArrive()
    {
        QFETCH(QByteArray, arrival);
        QFETCH(int, shots);
        QFETCH(int, firstMissingSlot);
        QFETCH(bool, countMissing);
        const QByteArray bytes = record({301.2f, 0.0f, 299.5f});
        QCOMPARE(arrival.size(), bytes.size());
        MemoryImage image;
        const uint16_t address = 0x0200;
        // Each arrived byte is stored on its own, so exactly the bytes marked '1' count as
        // arrived.
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (arrival.at(i) == '1')
                store(image, uint16_t(address + i), bytes.mid(i, 1));
        }

        const ShotLines lines = shotLines(image, address);
        QCOMPARE(lines.shots, shots);
        QCOMPARE(int(lines.report.size()), shots);
        QCOMPARE(int(lines.csv.size()), shots);
        QCOMPARE(lines.incomplete, firstMissingSlot >= 0 || countMissing);
        QCOMPARE(lines.firstMissingSlot, firstMissingSlot);
        QCOMPARE(lines.countMissing, countMissing);
        // slotCount has a value exactly when the count byte arrived.
        QCOMPARE(slotCount(image, address).has_value(), !countMissing);
        if (shots > 0)
            QCOMPARE(lines.report.front(), std::string("Shot #001 -  301.2 FPS"));
    }

    void recordRunningOffTheImageEnds()
    {
        MemoryImage image;
        const uint16_t address = 8185; // slot 0 at 8186..8189, slot 1 would reach 8193
        store(image, address, record({301.2f, 302.0f, 303.0f}));
        // stringFitsImage is false because the record's blocks reach past the image end.
        QVERIFY(!stringFitsImage(address, 3));
        const ShotLines lines = shotLines(image, address);
        // Running off the image ends decoding just as a missing slot does: slot 0 is listed and
        // slot 1 is reported missing.
        QCOMPARE(lines.shots, 1);
        QCOMPARE(lines.firstMissingSlot, 1);

        MemoryImage full;
        std::vector<uint8_t> ones(MemoryImage::kSize, 0x43); // every slot reads 195.26 FPS
        full.store(0, ones.data(), ones.size());
        for (const uint16_t start :
             {uint16_t(7923), uint16_t(7924), uint16_t(8191), uint16_t(0xFFFF)}) {
            // 0x43 = 67 slots: a record of 269 bytes fits up to 7923
            const ShotLines tail = shotLines(full, start);
            QCOMPARE(tail.incomplete, start != 7923);
        }
    }

    // Blocks start at the record's own address in 32-byte steps, not at aligned addresses. X = 7
    // needs 29 bytes and one block, X = 8 needs 33 bytes and two, and X = 16 at 0x0105 needs 65
    // bytes and three.
    void blockAddresses_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("X = 0") << 0x0100 << 0 << QList<int>{0x0100};
        QTest::newRow("X = 3") << 0x0100 << 3 << QList<int>{0x0100};
        QTest::newRow("X = 7") << 0x0100 << 7 << QList<int>{0x0100};
        QTest::newRow("X = 8") << 0x0100 << 8 << QList<int>{0x0100, 0x0120};
        QTest::newRow("X = 16") << 0x0105 << 16 << QList<int>{0x0105, 0x0125, 0x0145};
        // A second block at 0xFFF0 + 0x20 would wrap to 0x0010, so the list stops at the first
        // block.
        QTest::newRow("no wrap past 0xFFFF") << 0xFFF0 << 8 << QList<int>{0xFFF0};
    }
    void blockAddresses()
    {
        QFETCH(int, address);
        QFETCH(int, slotCount);
        QFETCH(QList<int>, blocks);
        QList<int> actual;
        for (const uint16_t block : stringBlockAddresses(uint16_t(address), uint8_t(slotCount)))
            actual << block;
        QCOMPARE(actual, blocks);
    }

    void blocksCoverEveryRecord()
    {
        // Every possible count gets count / 8 + 1 blocks, and together they cover at least the 1 +
        // 4 × count bytes of the record. For example, 255 slots get 32 blocks covering 1024 ≥ 1021
        // bytes.
        for (int count = 0; count <= 255; ++count) {
            const std::vector<uint16_t> blocks = stringBlockAddresses(0x0100, uint8_t(count));
            QCOMPARE(blocks.size(), size_t(count / 8 + 1));
            const int covered = int(blocks.back()) + MemoryImage::kBlockSize - 0x0100;
            QVERIFY2(covered >= 1 + 4 * count, qPrintable(QString::number(count)));
        }
    }

    // recordBlockFitsImage asks only whether the first block at the address ends inside the image
    // (address ≤ 8160). stringFitsImage asks that of every block. So 8160 with 8 slots fails,
    // because its second block would start at 8192. With 255 slots, 7168 puts the last of 32
    // blocks at 7168 + 31 × 32 = 8160, and 7169 puts it at 8161.
    void fitChecksAtTheImageEnd_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<bool>("recordBlockFits");
        QTest::addColumn<bool>("stringFits");
        QTest::newRow("last block, 7 slots") << 8160 << 7 << true << true;
        QTest::newRow("last block, 8 slots") << 8160 << 8 << true << false;
        QTest::newRow("8128, 15 slots") << 8128 << 15 << true << true;
        QTest::newRow("8128, 16 slots") << 8128 << 16 << true << false;
        QTest::newRow("8161") << 8161 << 0 << false << false;
        QTest::newRow("0xFFFE") << 0xFFFE << 255 << false << false;
        QTest::newRow("start, 255 slots") << 0 << 255 << true << true;
        QTest::newRow("7168, 255 slots") << 7168 << 255 << true << true;
        QTest::newRow("7169, 255 slots") << 7169 << 255 << true << false;
    }
    void fitChecksAtTheImageEnd()
    {
        QFETCH(int, address);
        QFETCH(int, slotCount);
        QFETCH(bool, recordBlockFits);
        QFETCH(bool, stringFits);
        QCOMPARE(recordBlockFitsImage(uint16_t(address)), recordBlockFits);
        QCOMPARE(stringFitsImage(uint16_t(address), uint8_t(slotCount)), stringFits);
        // When the string is said to fit, each block address it yields must also be a valid block
        // start.
        if (stringFits) {
            for (const uint16_t block : stringBlockAddresses(uint16_t(address), uint8_t(slotCount)))
                QVERIFY(block <= MemoryImage::kLastBlockAddress);
        }
    }

    // Every string header after the first begins with an empty line. The index is shown one-based
    // with two digits, so index 31 gives STRING 32.
    void stringHeaders_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("report");
        QTest::addColumn<QStringList>("csv");
        const QString hyphens(23, QLatin1Char('-'));
        QTest::newRow("first") << 0 << QStringList{"STRING 01", hyphens}
                               << QStringList{"STRING 01", "SHOT,VELOCITY"};
        QTest::newRow("second") << 1 << QStringList{"", "STRING 02", hyphens}
                                << QStringList{"", "STRING 02", "SHOT,VELOCITY"};
        QTest::newRow("last") << 31 << QStringList{"", "STRING 32", hyphens}
                              << QStringList{"", "STRING 32", "SHOT,VELOCITY"};
    }
    void stringHeaders()
    {
        QFETCH(int, index);
        QFETCH(QStringList, report);
        QFETCH(QStringList, csv);
        QCOMPARE(toStringList(stringHeaderReportLines(index)), report);
        QCOMPARE(toStringList(stringHeaderCsvLines(index)), csv);
    }

    // Arbitrary images must decode without reading outside the image (run
    // under the sanitizers to make that visible).
    void arbitraryImagesDecodeSafely()
    {
        // A fixed seed makes every round repeatable when a failure has to be traced.
        QRandomGenerator random(1234);
        for (int round = 0; round < 50; ++round) {
            MemoryImage image;
            std::vector<uint8_t> bytes(MemoryImage::kSize);
            for (uint8_t &byte : bytes)
                byte = uint8_t(random.bounded(256));
            // The bounded value runs from 0 to kSize inclusive, so anything from nothing to the
            // whole image has arrived, always as a prefix. Directory entries can therefore be
            // random addresses or 0.
            const int arrivedUpTo = random.bounded(MemoryImage::kSize + 1);
            image.store(0, bytes.data(), size_t(arrivedUpTo));
            for (int i = 0; i < kMaxStrings; ++i) {
                const uint16_t address = directoryEntry(image, i);
                const ShotLines lines = shotLines(image, address);
                // The count is one byte, so no record can list more than 255 shots.
                QVERIFY(lines.shots <= 255);
                // Every listed shot yields one report line and one CSV line, so the two lists stay
                // the same length.
                QCOMPARE(lines.report.size(), lines.csv.size());
            }
        }
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestShotDecoder)
#include "tst_shotdecoder.moc"
