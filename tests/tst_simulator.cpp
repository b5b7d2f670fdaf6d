// The chronograph simulator: its memories, its scenario files, and its
// answers, faults and transcript on a real pseudo-terminal, spoken to through
// the program's own serial port.

#include "serial/SerialException.h"
#include "serial/SerialPort.h"
#include "sim/ChronographSimulator.h"

#include <QtTest>

#include <bit>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Registers sim::Faults with Qt's metatype system, so faults_data can put a Faults value in a data
// column and faults() can QFETCH it.
Q_DECLARE_METATYPE(sim::Faults)

namespace
{

// Wraps the bytes in a QByteArray so QCOMPARE can match them against literal frames and print any
// difference; an empty vector gives an empty array.
QByteArray toByteArray(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Reads a big-endian word, with the byte at address as the high byte: bytes 0x01 0x0D give 0x010D.
// There is no bounds check, so address + 1 must lie within memory.
uint16_t wordAt(const Bytes &memory, size_t address)
{
    return uint16_t(memory[address] << 8 | memory[address + 1]);
}

// Joins two big-endian words, high word first, and reinterprets the 32 bits as a float: bytes 43
// 96 99 9A give 0x4396999A, which the builder test pairs with 301.2f.
float floatAt(const Bytes &memory, size_t address)
{
    return std::bit_cast<float>(uint32_t(wordAt(memory, address)) << 16 |
                                wordAt(memory, address + 2));
}

// A client as the program is one: its serial port, opened as the program
// opens it.
class Client
{
public:
    // receive() polls Read in a loop and sleeps 2 ms whenever it gets nothing, so reads on this
    // port are expected to come back without waiting.
    explicit Client(const std::string &path)
    {
        m_port.Open(path, 115200, CSerialPort::EvenParity, 8, CSerialPort::OneStopBit,
                    CSerialPort::NoFlowControl);
        m_port.Set0Timeout();
    }

    // Purges the port first so each exchange starts afresh, then sends the frame one byte at a
    // time.
    void send(const QByteArray &frame)
    {
        m_port.Purge();
        for (char byte : frame)
            m_port.TransmitChar(uint8_t(byte));
    }

    // Reads until expected bytes have come (or 5 s have passed), then for a
    // further settle time, so that bytes beyond those expected show.
    QByteArray receive(int expected, std::chrono::milliseconds settle = 60ms)
    {
        // With expected = 0, settling starts on the first pass, so the call just waits out the
        // settle time and returns whatever came. The "no answer" rows in faults() rely on this.
        QByteArray received;
        Clock::time_point deadline = Clock::now() + 5s;
        bool settling = false;
        while (Clock::now() < deadline) {
            char buffer[256];
            const uint32_t got = m_port.Read(buffer, sizeof buffer);
            received.append(buffer, int(got));
            // The deadline is moved only once. After 32 expected bytes arrive at about 10 ms, the
            // loop still runs until about 70 ms with the 60 ms default, so a 33rd byte would make
            // the comparison fail. If too few bytes ever come, the caller gets them after 5 s.
            if (!settling && received.size() >= expected) {
                settling = true;
                deadline = Clock::now() + settle;
            }
            if (got == 0)
                CSerialPort::Delay(2);
        }
        return received;
    }

    // Uses the default 60 ms settle; faults() calls send and receive itself to wait longer.
    QByteArray ask(const QByteArray &frame, int expected)
    {
        send(frame);
        return receive(expected);
    }

    // Gives tests direct access for single-byte reads, changing flow control, and transmitting
    // after a hang-up.
    CSerialPort &port() { return m_port; }

private:
    CSerialPort m_port;
};

// The explicit lengths matter for frames holding zero bytes: without a length, ShotDirectory's
// literal would stop at its first 0x00. Judging by the rows in answersFromMemory_data, a block
// frame is 04, then 8F (shot memory) or 8E (BFM memory), then a big-endian address and a 00. The
// answer is the 32 bytes at that address.
const QByteArray Enq("\x05", 1);
const QByteArray ShotDirectory("\x04\x8F\x00\x80\x00", 5);

} // namespace

// The first group checks Scenario and FrameAssembler without any line. The middle group runs a
// simulator on a pseudo-terminal and talks to it through CSerialPort. The last three run the
// simulator binary as a separate process.
class TestSimulator : public QObject
{
    Q_OBJECT

private slots:
    void demoShotMemoryIsRealistic();
    void demoBowCurveIsRealistic();
    void buildersWriteExactFixtures();
    void builderRangeChecks();
    void frameAssembler_data();
    void frameAssembler();
    void scenarioFile();
    void scenarioFileErrors_data();
    void scenarioFileErrors();

    void answersFromMemory_data();
    void answersFromMemory();
    void faults_data();
    void faults();
    void delayedAnswersComeLate();
    void hangUpFailsTheClient();
    void hangUpOnRequest_data();
    void hangUpOnRequest();
    void clientsCanReconnect();
    void resynchronisesAfterNoise();
    void givesUpAnUnfinishedFrame();
    void programServesTheDemo();
    void programRejectsBadScenario();
    void programEndsAfterHangUp();
};

// Walks the string directory one big-endian word per entry until 0xFFFF. Each entry points to a
// record: a count byte followed by that many floats, where a velocity of 0.0 marks an empty slot.
void TestSimulator::demoShotMemoryIsRealistic()
{
    const Bytes memory = sim::Scenario::demo().shotMemory();
    std::vector<std::pair<size_t, size_t>> records; // start, end
    int emptySlots = 0;
    int shots = 0;
    size_t entry = 0;
    for (; entry < sim::MaxStrings; ++entry) {
        const uint16_t address = wordAt(memory, sim::StringDirectoryAddress + 2 * entry);
        if (address == 0xFFFF)
            break;
        // If the directory starts at 0x80, as the fixtures in the other tests show, then 32
        // two-byte entries end at 0xC0.
        QVERIFY(address >= 0x00C0); // clear of the directory
        const size_t count = memory[address];
        QVERIFY(count > 0);
        // A record ends after its count byte and 4 bytes per slot: a count of 3 at 0x100 ends at
        // 0x10D. That is where the builder test finds the second string.
        records.push_back({address, address + 1 + 4 * count});
        for (size_t slot = 0; slot < count; ++slot) {
            const float velocity = floatAt(memory, address + 1 + 4 * slot);
            if (velocity == 0.0f) {
                ++emptySlots;
                continue;
            }
            QVERIFY2(velocity >= 250.0f && velocity <= 350.0f,
                     qPrintable(QString::number(velocity)));
            ++shots;
        }
    }
    // An entry index of 3 means the loop broke on 0xFFFF in the fourth word, so the demo holds
    // exactly three strings.
    QCOMPARE(entry, size_t(3));
    QCOMPARE(emptySlots, 1);
    QVERIFY(shots >= 10);
    // Records must appear in directory order and none may begin before the previous one ends, so
    // no two overlap.
    for (size_t i = 1; i < records.size(); ++i)
        QVERIFY(records[i].first >= records[i - 1].second);
    QVERIFY(records.back().second <= 0x2000); // within the download's 8 KiB image
}

// The word at byte 4 is the record length in words, header included. A full 409-sample curve gives
// 414, so the header is 5 words, and the fifth header word, at byte 12, is the baseline in tenths.
void TestSimulator::demoBowCurveIsRealistic()
{
    const Bytes memory = sim::Scenario::demo().bfmMemory();
    const size_t words = wordAt(memory, 4);
    QVERIFY(words > sim::BfmHeaderWords + 100);
    QVERIFY(words <= sim::BfmMaxWords);
    QVERIFY(wordAt(memory, 12) & sim::BfmWeightMask); // a baseline

    double peak = 0.0;
    double lastForward = 0.0;
    int back = 0;
    // Index i maps to byte 4 + 2 * i, so i = BfmHeaderWords is the first sample after the header.
    for (size_t i = sim::BfmHeaderWords; i < words; ++i) {
        const uint16_t word = wordAt(memory, 4 + 2 * i);
        QVERIFY(word != 0xF8A5);
        QCOMPARE(word & sim::BfmNegativeBit, 0);
        // Weights are stored in tenths of a pound: 0x107B keeps 123 under the mask, which gives
        // 12.3 lb.
        const double weight = (word & sim::BfmWeightMask) / 10.0;
        peak = std::max(peak, weight);
        if (word & sim::BfmFurtherBit)
            lastForward = weight;
        else
            ++back;
    }
    // The demo curve must peak near 70 lb, let off near 20 lb on its last forward sample, and end
    // with at least three samples taken while drawing back.
    QVERIFY(peak >= 68.0 && peak <= 72.0);
    QVERIFY(lastForward >= 18.0 && lastForward <= 22.0);
    QVERIFY(back >= 3);
    // The last samples are the ones drawn back.
    QCOMPARE(wordAt(memory, 4 + 2 * (words - 1)) & sim::BfmFurtherBit, 0);
}

// A default scenario has an empty directory (0xFFFF at 0x80) and a BFM record count of 0.
void TestSimulator::buildersWriteExactFixtures()
{
    sim::Scenario scenario;
    QCOMPARE(wordAt(scenario.shotMemory(), 0x80), uint16_t(0xFFFF));
    QCOMPARE(wordAt(scenario.bfmMemory(), 4), uint16_t(0));

    // Two strings give directory words 0x0100 and 0x010D, then the 0xFFFF terminator. The first
    // record is a count of 3 followed by 301.2f, 0.0f and 299.5f as big-endian floats. The second,
    // empty string is a single 0x00 count at 0x10D.
    scenario.setShotStrings({{301.2f, 0.0f, 299.5f}, {}});
    QCOMPARE(toByteArray(scenario.readShot(0x80, 8)),
             QByteArray("\x01\x00\x01\x0D\xFF\xFF\xFF\xFF", 8));
    QCOMPARE(toByteArray(scenario.readShot(0x100, 14)),
             QByteArray("\x03\x43\x96\x99\x9A\x00\x00\x00\x00\x43\x95\xC0\x00\x00", 14));

    // setBfmWords stores its words unchanged from byte 4 onward and leaves bytes 0 to 3 zero, so
    // the first word given takes the place of the record count.
    scenario.setBfmWords({0x011D, 0x107B, 0x087B});
    QCOMPARE(toByteArray(scenario.readBfm(0, 10)),
             QByteArray("\x00\x00\x00\x00\x01\x1D\x10\x7B\x08\x7B", 10));

    // Baseline 28.5 becomes 0x011D. The samples encode as follows: 12.3 further is 0x107B, -12.3
    // back is 0x087B (0x0800 marking negative), and 0.0 back is 0. The count is 8, which is 5
    // header words plus 3 samples.
    scenario.setBfmCurve(28.5, {{12.3, true}, {-12.3, false}, {0.0, false}});
    QCOMPARE(toByteArray(scenario.readBfm(4, 16)),
             QByteArray("\x00\x08\x00\x00\x00\x00\x00\x00\x01\x1D\x10\x7B\x08\x7B\x00\x00", 16));

    // Writing 3 bytes at 0xFFFE puts 0xCC at address 0. Shot memory therefore spans 64 KiB, and
    // readShot wraps in the same way.
    scenario.setShotBytes(0xFFFE, {0xAA, 0xBB, 0xCC});
    QCOMPARE(toByteArray(scenario.readShot(0xFFFE, 3)), QByteArray("\xAA\xBB\xCC"));
    QCOMPARE(scenario.shotMemory()[0], uint8_t(0xCC)); // addresses wrap
}

// The limits checked are: at most 32 strings, at most 255 slots per string (one count byte), a
// baseline below 205 lb, sample weights below 204.8 lb, and at most 409 samples.
void TestSimulator::builderRangeChecks()
{
    sim::Scenario scenario;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             scenario.setShotStrings(std::vector<std::vector<float>>(33)));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             scenario.setShotStrings({std::vector<float>(256, 300.0f)}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, scenario.setBfmCurve(205.0, {}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, scenario.setBfmCurve(28.0, {{204.8, true}}));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             scenario.setBfmCurve(28.0, std::vector<sim::BfmSample>(410)));
    scenario.setBfmCurve(28.0, std::vector<sim::BfmSample>(409));
    // 409 samples plus the 5 header words gives a count of 414.
    QCOMPARE(wordAt(scenario.bfmMemory(), 4), uint16_t(414));

    // Raw words are not checked: a record too long on purpose.
    std::vector<uint16_t> words(500, 0x1001);
    // The first raw word lands at byte 4, so it is set to 500 to make the count claim all 500
    // words, more than a full curve's 414.
    words[0] = 500;
    scenario.setBfmWords(words);
    QCOMPARE(wordAt(scenario.bfmMemory(), 4), uint16_t(500));
    QCOMPARE(wordAt(scenario.bfmMemory(), 4 + 2 * 499), uint16_t(0x1001));
}

// Pieces list each emitted unit in order as hex; a '?' prefix marks skipped bytes. The rows show
// three recognised frames: 05, 04 plus 8F or 8E plus three bytes, and 01 88.
void TestSimulator::frameAssembler_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("pieces"); // hex; '?' in front: skipped bytes
    QTest::addColumn<bool>("partialLeft");

    QTest::newRow("all frames") << QList<QByteArray>{QByteArray(
                                       "\x05\x04\x8F\x00\x80\x00\x04\x8E\x03\x20\x00\x01\x88", 13)}
                                << QStringList{"05", "048f008000", "048e032000", "0188"} << false;
    // A frame may be split across feed calls. A 05 inside a block frame is data, not an ENQ.
    QTest::newRow("split anywhere")
        << QList<QByteArray>{QByteArray("\x04", 1), QByteArray("\x8F\x00", 2),
                             QByteArray("\x05\x00\x01", 3), QByteArray("\x88", 1)}
        << QStringList{"048f000500", "0188"} << false;
    QTest::newRow("noise before a frame") << QList<QByteArray>{QByteArray("\xFF\x42\x06\x05", 4)}
                                          << QStringList{"?ff4206", "05"} << false;
    // After 04, a byte other than 8F or 8E drops both bytes as noise.
    QTest::newRow("04 without a block opcode")
        << QList<QByteArray>{QByteArray("\x04\x12\x05", 3)} << QStringList{"?0412", "05"} << false;
    // A failed 01 match skips only the 01. The following byte is examined again as a possible
    // frame start, so the second 01 begins 01 88.
    QTest::newRow("01 without 88")
        << QList<QByteArray>{QByteArray("\x01\x01\x88", 3)} << QStringList{"?01", "0188"} << false;
    // An incomplete frame yields no piece and is kept for the next feed; hasPartialFrame reports
    // it.
    QTest::newRow("frame not finished")
        << QList<QByteArray>{QByteArray("\x05\x04\x8E\x00", 4)} << QStringList{"05"} << true;
    // Skipped bytes are emitted once a possible frame start follows them, even though that frame
    // is not yet complete.
    QTest::newRow("noise then unfinished")
        << QList<QByteArray>{QByteArray("\x77\x04", 2)} << QStringList{"?77"} << true;
}

// Collects pieces across every feed call, so a split frame shows up whole from the feed that
// completes it.
void TestSimulator::frameAssembler()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, pieces);
    QFETCH(bool, partialLeft);

    sim::FrameAssembler assembler;
    QStringList seen;
    for (const QByteArray &chunk : chunks) {
        for (const auto &piece :
             assembler.feed(reinterpret_cast<const uint8_t *>(chunk.data()), size_t(chunk.size())))
            seen << QString::fromLatin1((piece.recognised ? "" : "?") +
                                        toByteArray(piece.bytes).toHex());
    }
    QCOMPARE(seen, pieces);
    QCOMPARE(assembler.hasPartialFrame(), partialLeft);
}

void TestSimulator::scenarioFile()
{
    std::string error;
    const auto scenario =
        sim::Scenario::load(QUORVEL_TEST_DATA_DIR "/sim/example.scenario", &error);
    // Prints the loader's error text when the file fails to load.
    QVERIFY2(scenario, error.c_str());

    const Bytes &shot = scenario->shotMemory();
    QCOMPARE(wordAt(shot, 0x80), uint16_t(0x0100));
    QCOMPARE(shot[0x100], uint8_t(3));
    QCOMPARE(floatAt(shot, 0x101), 301.2f);
    QCOMPARE(floatAt(shot, 0x105), 0.0f);
    QCOMPARE(floatAt(shot, 0x109), 299.5f);
    QCOMPARE(wordAt(shot, 0x82), uint16_t(0x010D));
    QCOMPARE(shot[0x10D], uint8_t(0)); // an empty string: X = 0
    QCOMPARE(wordAt(shot, 0x84), uint16_t(0xFFFF));
    QCOMPARE(toByteArray(scenario->readShot(0x1F00, 3)), QByteArray("\xDE\xAD\x01", 3));

    const Bytes &bfm = scenario->bfmMemory();
    // 9 words is 5 header words plus 4 samples. A baseline of 28.5 lb is stored as 285 tenths.
    QCOMPARE(wordAt(bfm, 4), uint16_t(9));
    QCOMPARE(wordAt(bfm, 12), uint16_t(285));
    QCOMPARE(wordAt(bfm, 14), uint16_t(0x107B)); // 12.3 lb, further
    QCOMPARE(wordAt(bfm, 16), uint16_t(0x1096)); // +15.0 lb, further
    QCOMPARE(wordAt(bfm, 18), uint16_t(0x0095)); // 14.9 lb, back
    QCOMPARE(wordAt(bfm, 20), uint16_t(0x0804)); // -0.4 lb, back
    // readBfm returns bytes anywhere in the image, not only inside the record.
    QCOMPARE(toByteArray(scenario->readBfm(0x0330, 2)), QByteArray("\xF8\xA5"));

    // Raw words, and the demo set as a starting point.
    const auto words = sim::Scenario::parse("demo\nbfm words 0x011D 0x107B 4219\n", &error);
    QVERIFY2(words, error.c_str());
    QCOMPARE(toByteArray(words->readBfm(4, 6)), QByteArray("\x01\x1D\x10\x7B\x10\x7B"));
    QCOMPARE(words->shotMemory(), sim::Scenario::demo().shotMemory());
}

void TestSimulator::scenarioFileErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // what the error must contain

    QTest::newRow("unknown line") << "# fine\n\nstrng 300\n"
                                  << "test:3: unknown line 'strng'";
    QTest::newRow("bad velocity") << "string 300 fast\n"
                                  << "test:1: 'fast' is not a velocity";
    QTest::newRow("33 strings") << QString("string 300\n").repeated(33) << "test:33: more than 32";
    QTest::newRow("256 slots") << "string" + QString(" 300").repeated(256)
                               << "test:1: a string holds at most 255";
    QTest::newRow("baseline out of range") << "bfm baseline 205\n"
                                           << "test:1: 'bfm baseline' needs";
    QTest::newRow("bad sample") << "bfm baseline 28\nbfm samples 12 x3\n"
                                << "test:2: 'x3' is not a sample";
    QTest::newRow("samples without baseline") << "\nbfm samples 12\n"
                                              << "test:2: 'bfm samples' without";
    QTest::newRow("too many samples")
        << "bfm baseline 28\nbfm samples" + QString(" 1").repeated(410)
        << "test:2: more than 409 samples";
    QTest::newRow("words mixed with samples") << "bfm baseline 28\nbfm words 1\n"
                                              << "test:2: 'bfm words' cannot be mixed";
    QTest::newRow("word too large") << "bfm words 0x10000\n"
                                    << "test:1: '0x10000' is not a 16-bit word";
    QTest::newRow("bad bfm kind") << "bfm curve\n"
                                  << "test:1: 'bfm' must be followed by";
    QTest::newRow("bad address") << "shot-bytes 0x10000 00\n"
                                 << "test:1: 'shot-bytes' needs an address";
    QTest::newRow("odd hex") << "bfm-bytes 0 0F0\n"
                             << "test:1: '0F0' is not a list of hex bytes";
    // The empty quotes show that a missing byte list is reported as an empty list.
    QTest::newRow("no bytes") << "shot-bytes 0x80\n"
                              << "test:1: '' is not a list of hex bytes";
    QTest::newRow("demo late") << "string 300\ndemo\n"
                               << "test:2: 'demo' must come before";
}

// Only the start of the error text is checked, so the rows may give just a prefix.
void TestSimulator::scenarioFileErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    std::string error;
    QVERIFY(!sim::Scenario::parse(text.toStdString(), &error, "test"));
    QVERIFY2(QString::fromStdString(error).startsWith(message), error.c_str());

    // Unrelated to the row, this checks that load reports an unreadable path as "<path>: cannot be
    // read" and returns nothing.
    QVERIFY(!sim::Scenario::load("/nonexistent/quorvel.scenario", &error));
    QCOMPARE(error, std::string("/nonexistent/quorvel.scenario: cannot be read"));
}

void TestSimulator::answersFromMemory_data()
{
    // Expected block answers are read from a second demo scenario, so they depend on demo() giving
    // the same memory each time.
    const sim::Scenario demo = sim::Scenario::demo();
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("ENQ") << Enq << QByteArray("\x06");
    QTest::newRow("shot directory") << ShotDirectory << toByteArray(demo.readShot(0x80, 32));
    QTest::newRow("shot record") << QByteArray("\x04\x8F\x01\x00\x00", 5)
                                 << toByteArray(demo.readShot(0x100, 32));
    QTest::newRow("BFM block") << QByteArray("\x04\x8E\x00\x20\x00", 5)
                               << toByteArray(demo.readBfm(0x20, 32));
    QTest::newRow("last BFM block")
        << QByteArray("\x04\x8E\x03\x20\x00", 5) << toByteArray(demo.readBfm(0x320, 32));
    QTest::newRow("end of download") << QByteArray("\x01\x88") << QByteArray("\x06");
}

// Each row starts its own simulator, so the frame record holds only this row's frame. Because ask
// lets extra bytes arrive during the settle time, an answer longer than expected fails the
// comparison.
void TestSimulator::answersFromMemory()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, answer);

    sim::ChronographSimulator simulator(sim::Scenario::demo());
    std::string error;
    QVERIFY2(simulator.start(&error), error.c_str());
    Client client(simulator.devicePath());
    const Clock::time_point before = Clock::now();
    QCOMPARE(client.ask(frame, answer.size()), answer);

    const std::vector<sim::ReceivedFrame> frames = simulator.frames();
    QCOMPARE(frames.size(), size_t(1));
    QCOMPARE(toByteArray(frames.front().bytes), frame);
    QVERIFY(frames.front().recognised);
    // The frame's timestamp must not be earlier than the moment just before sending.
    QVERIFY(frames.front().at >= before);
}

// Each row pairs a Faults value with one frame and the exact bytes expected back, which may be
// none.
void TestSimulator::faults_data()
{
    const sim::Scenario demo = sim::Scenario::demo();
    QTest::addColumn<sim::Faults>("faults");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("answer");

    sim::Faults silent;
    silent.noEnqAnswer = true;
    QTest::newRow("no answer to ENQ") << silent << Enq << QByteArray();
    // Silencing the ENQ answer leaves block answers untouched.
    QTest::newRow("silent unit still reads")
        << silent << ShotDirectory << toByteArray(demo.readShot(0x80, 32));
    sim::Faults nak;
    nak.enqAnswer = 0x15;
    QTest::newRow("wrong answer to ENQ") << nak << Enq << QByteArray("\x15");
    sim::Faults noisy;
    noisy.afterEnqAnswer = {0xAA, 0x55, 0x00};
    QTest::newRow("ACK followed by noise") << noisy << Enq << QByteArray("\x06\xAA\x55\x00", 4);
    sim::Faults shortBlock;
    // shortAnswers maps a block address to how many of its 32 bytes are sent. The 0x0320 entry
    // applies to the BFM frame at that address and sends nothing; a block at 0xA0 is not listed
    // and comes back whole.
    shortBlock.shortAnswers = {{0x0080, 31}, {0x0320, 0}};
    QTest::newRow("short answer") << shortBlock << ShotDirectory
                                  << toByteArray(demo.readShot(0x80, 31));
    QTest::newRow("no bytes at all")
        << shortBlock << QByteArray("\x04\x8E\x03\x20\x00", 5) << QByteArray();
    QTest::newRow("short elsewhere") << shortBlock << QByteArray("\x04\x8F\x00\xA0\x00", 5)
                                     << toByteArray(demo.readShot(0xA0, 32));
    sim::Faults garbage;
    // Garbage replaces the answer to ENQ and to block frames alike.
    garbage.garbage = {0xDE, 0xAD};
    QTest::newRow("garbage for ENQ") << garbage << Enq << QByteArray("\xDE\xAD");
    QTest::newRow("garbage for a block") << garbage << ShotDirectory << QByteArray("\xDE\xAD");
    // The line's pace changes when the bytes come, never which.
    sim::Faults paced;
    paced.lineRate = true;
    paced.answerDelay = 2ms;
    QTest::newRow("line rate, a block")
        << paced << ShotDirectory << toByteArray(demo.readShot(0x80, 32));
    sim::Faults pacedNoise = paced;
    pacedNoise.afterEnqAnswer = {0xAA, 0x55};
    QTest::newRow("line rate, ACK and noise") << pacedNoise << Enq << QByteArray("\x06\xAA\x55");
    sim::Faults pacedShort = paced;
    pacedShort.shortAnswers = {{0x0080, 3}};
    QTest::newRow("line rate, short answer")
        << pacedShort << ShotDirectory << toByteArray(demo.readShot(0x80, 3));
}

// The clean ENQ before setFaults shows the faults were not in force earlier, and it is why two
// frames are recorded. The 150 ms settle gives absent, short or paced answers time to show any
// extra bytes.
void TestSimulator::faults()
{
    QFETCH(sim::Faults, faults);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, answer);

    // Faults set on a running simulator take effect with the next frame.
    sim::ChronographSimulator simulator(sim::Scenario::demo());
    QVERIFY(simulator.start());
    Client client(simulator.devicePath());
    QCOMPARE(client.ask(Enq, 1), QByteArray("\x06"));
    simulator.setFaults(faults);
    client.send(frame);
    QCOMPARE(client.receive(answer.size(), 150ms), answer);
    QCOMPARE(simulator.frames().size(), size_t(2));
    QCOMPARE(toByteArray(simulator.frames().back().bytes), frame);
}

// Reads one byte at a time so the moment the first answer byte arrives can be timed against the
// 150 ms delay.
void TestSimulator::delayedAnswersComeLate()
{
    sim::Faults slow;
    slow.answerDelay = 150ms;
    sim::ChronographSimulator simulator(sim::Scenario::demo(), slow);
    QVERIFY(simulator.start());
    Client client(simulator.devicePath());

    const Clock::time_point before = Clock::now();
    client.send(Enq);
    QByteArray received;
    while (received.isEmpty() && Clock::now() < before + 5s) {
        char byte = 0;
        if (client.port().Read(&byte, 1) == 1)
            received.append(byte);
        else
            CSerialPort::Delay(2);
    }
    QVERIFY(Clock::now() - before >= 150ms);
    QCOMPARE(received, QByteArray("\x06"));

    // A pending delay does not hold up stop().
    client.send(ShotDirectory);
    // Waiting for the second frame ensures its 150 ms answer is still pending when stop() is
    // called.
    QVERIFY(simulator.waitForFrames(2, 5s));
    simulator.stop();
    QVERIFY(!simulator.isRunning());
}

// With hangUpAfterFrames = 2, the first two frames are answered normally.
void TestSimulator::hangUpFailsTheClient()
{
    sim::Faults faults;
    faults.hangUpAfterFrames = 2;
    sim::ChronographSimulator simulator(sim::Scenario::demo(), faults);
    QVERIFY(simulator.start());
    Client client(simulator.devicePath());
    QCOMPARE(client.ask(Enq, 1), QByteArray("\x06"));
    QCOMPARE(client.ask(ShotDirectory, 32).size(), 32);

    // The third frame finds the line gone: the download hears about it
    // instead of waiting.
    client.send(QByteArray("\x04\x8F\x00\xA0\x00", 5));
    QTRY_VERIFY(simulator.hasHungUp());
    uint32_t error = 0;
    try {
        client.receive(1);
    } catch (const CSerialException &exception) {
        error = exception.m_dwError;
    }
    // The client's read fails with EIO, which a pseudo-terminal's peer reports once the other side
    // is closed. The simulator is no longer running, yet the third frame is still recorded.
    QCOMPARE(error, uint32_t(EIO));
    QVERIFY(!simulator.isRunning());
    QCOMPARE(simulator.frames().size(), size_t(3));
    QVERIFY_THROWS_EXCEPTION(CSerialException, client.port().TransmitChar(0x05));
}

// Both ways of hanging up must fail the client's next read.
void TestSimulator::hangUpOnRequest_data()
{
    QTest::addColumn<bool>("fromTest"); // hangUp() rather than the fault
    QTest::newRow("fault with no frames answered") << false;
    QTest::newRow("hangUp() from the test") << true;
}

void TestSimulator::hangUpOnRequest()
{
    QFETCH(bool, fromTest);
    sim::Faults faults;
    // A limit of 0 hangs up on the very first frame without answering it, so one frame is
    // recorded. hangUp() from the test leaves none.
    if (!fromTest)
        faults.hangUpAfterFrames = 0;
    sim::ChronographSimulator simulator(sim::Scenario::demo(), faults);
    QVERIFY(simulator.start());
    Client client(simulator.devicePath());
    if (fromTest)
        simulator.hangUp();
    else
        client.send(Enq);
    QTRY_VERIFY(simulator.hasHungUp());
    QVERIFY_THROWS_EXCEPTION(CSerialException, client.receive(1));
    QCOMPARE(simulator.frames().size(), size_t(fromTest ? 0 : 1));
}

// Each session opens a fresh Client on the same device path while one simulator keeps running.
void TestSimulator::clientsCanReconnect()
{
    sim::ChronographSimulator simulator(sim::Scenario::demo());
    QVERIFY(simulator.start());
    const QByteArray directory = toByteArray(sim::Scenario::demo().readShot(0x80, 32));
    for (int session = 0; session < 3; ++session) {
        Client client(simulator.devicePath());
        QCOMPARE(client.ask(Enq, 1), QByteArray("\x06"));
        // Changing the client's flow control mid-session must not stop the answers.
        client.port().SetFlowControl(CSerialPort::CtsRtsFlowControl);
        QCOMPARE(client.ask(ShotDirectory, 32), directory);
        QCOMPARE(client.ask(QByteArray("\x01\x88"), 1), QByteArray("\x06"));
    }
    // Three frames per session make 9 in total. Index 6 is the third session's first frame, its
    // ENQ.
    QCOMPARE(simulator.frameBytes().size(), size_t(9));
    QCOMPARE(simulator.frameBytes()[6], Bytes{0x05});
    QVERIFY(simulator.isRunning());

    simulator.clearFrames();
    QVERIFY(simulator.frames().empty());
}

void TestSimulator::resynchronisesAfterNoise()
{
    sim::ChronographSimulator simulator(sim::Scenario::demo());
    QVERIFY(simulator.start());
    Client client(simulator.devicePath());
    // Noise and a broken 04 12 come in one write with the ENQ. The ENQ must still be answered with
    // 06.
    QCOMPARE(client.ask(QByteArray("\xFF\x42\x04\x12\x05", 5), 1), QByteArray("\x06"));

    const std::vector<sim::ReceivedFrame> frames = simulator.frames();
    QCOMPARE(frames.size(), size_t(2));
    QVERIFY(!frames[0].recognised);
    // All skipped bytes are recorded together as one unrecognised frame, ahead of the ENQ.
    QCOMPARE(toByteArray(frames[0].bytes), QByteArray("\xFF\x42\x04\x12"));
    QVERIFY(frames[1].recognised);
    QCOMPARE(frames[1].bytes, Bytes{0x05});
    QVERIFY(frames[1].at >= frames[0].at);
}

void TestSimulator::givesUpAnUnfinishedFrame()
{
    // A client that went away mid-frame must not have the next client's
    // ENQ taken as the rest of its frame.
    sim::ChronographSimulator simulator(sim::Scenario::demo());
    QVERIFY(simulator.start());
    {
        // A plain descriptor: a port's Close would discard what the unit has
        // not read yet, and the frame would not even be begun.
        const int fd = ::open(simulator.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "\x04\x8F\x00", 3), ssize_t(3));
        ::close(fd);
    }
    // The partial frame is recorded, as unrecognised, only once it is given up after its client
    // leaves.
    QVERIFY(simulator.waitForFrames(1, 5s));
    QCOMPARE(simulator.frames().front().bytes, (Bytes{0x04, 0x8F, 0x00}));
    QVERIFY(!simulator.frames().front().recognised);

    Client second(simulator.devicePath());
    // Had the partial frame been kept, this 05 would be taken as its next byte and get no ACK.
    QCOMPARE(second.ask(Enq, 1), QByteArray("\x06"));
}

// With no --scenario the program serves the demo. It prints the pseudo-terminal's path as its
// first line and points the --link symlink at it.
void TestSimulator::programServesTheDemo()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("chronograph");
    QProcess program;
    program.start(QUORVEL_SIM_BINARY, {"--link", link});
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForReadyRead(10000));
    const QString path = QString::fromUtf8(program.readLine()).trimmed();
    QVERIFY2(path.startsWith("/dev/pts/"), qPrintable(path));
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    {
        Client client(link.toStdString());
        QCOMPARE(client.ask(Enq, 1), QByteArray("\x06"));
        QCOMPARE(client.ask(ShotDirectory, 32),
                 toByteArray(sim::Scenario::demo().readShot(0x80, 32)));
    }
    // On terminate the program must exit normally with code 0 and remove the symlink.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

// A scenario error ends the program with code 1 before any device path is printed, with the
// file:line message on stderr.
void TestSimulator::programRejectsBadScenario()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.scenario");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("string 300\nbfm samples 1 2\n");
    file.close();

    QProcess program;
    program.start(QUORVEL_SIM_BINARY, {"--scenario", path});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(program.readAllStandardOutput().isEmpty());
    const QString message = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(message.contains(path + ":2: 'bfm samples' without a 'bfm baseline'"),
             qPrintable(message));

    // This command line is rejected with exit code 2, a different code from a scenario error.
    program.start(QUORVEL_SIM_BINARY, {"--short", "0x80"});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 2);
}

// --enq-answer takes hex: "15" yields the byte 0x15. --hang-up-after 1 answers one frame and drops
// the line on the next.
void TestSimulator::programEndsAfterHangUp()
{
    QProcess program;
    program.start(QUORVEL_SIM_BINARY, {"--scenario", QUORVEL_TEST_DATA_DIR "/sim/example.scenario",
                                       "--enq-answer", "15", "--hang-up-after", "1"});
    QVERIFY(program.waitForReadyRead(10000));
    const std::string path = program.readLine().trimmed().toStdString();
    {
        Client client(path);
        QCOMPARE(client.ask(Enq, 1), QByteArray("\x15"));
        client.send(Enq); // the line drops at the second frame
        // Still open: closing the port would discard the ENQ unread.
        QVERIFY(program.waitForFinished(10000));
    }
    // After the hang-up the program ends by itself with code 0.
    QCOMPARE(program.exitCode(), 0);
}

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
