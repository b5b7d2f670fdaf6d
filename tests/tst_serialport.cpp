// The serial port on real pseudo-terminals: what it leaves on the line, how
// it fails, and the error texts it reports.

#include "platform/Interruption.h"
#include "platform/MsClock.h"
#include "platform/SystemErrorText.h"
#include "serial/LineSettings.h"
#include "serial/SerialException.h"
#include "serial/SerialPort.h"

#include <QtTest>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{

// A pseudo-terminal pair. The test keeps a descriptor of the port's side
// itself, to look at the line settings the port leaves behind.
class PtyPair
{
public:
    // openpty gives both descriptors and the name of the port's side. When it fails the path stays
    // empty, isValid is false, and every test checks that first.
    PtyPair()
    {
        char name[PATH_MAX] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_path = name;
    }
    // Both descriptors are closed here; closeMaster resets its own to -1, so an early hang-up is
    // not closed twice.
    ~PtyPair()
    {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    // Copies are forbidden because two objects would close the same descriptors.
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return !m_path.empty(); }
    const std::string &path() const { return m_path; }
    int master() const { return m_master; }

    // Reads through the test's own descriptor of the port's side; the result of tcgetattr is not
    // checked and the record starts zeroed.
    termios settings() const
    {
        termios result{};
        ::tcgetattr(m_slave, &result);
        return result;
    }
    // TCSANOW applies the settings at once, before the port opens the line.
    void setSettings(const termios &settings) const { ::tcsetattr(m_slave, TCSANOW, &settings); }

    // Whether the line is in exclusive mode (TIOCEXCL), whoever set it.
    bool isExclusive() const
    {
        int exclusive = 0;
        ::ioctl(m_slave, TIOCGEXCL, &exclusive);
        return exclusive != 0;
    }

    // Writes bytes as the far end and waits until they can be read on the
    // port's side.
    bool sendFromFarEnd(const QByteArray &bytes) const
    {
        // A short write counts as failure.
        if (::write(m_master, bytes.constData(), size_t(bytes.size())) != bytes.size())
            return false;
        // Waiting until the port's side is readable lets a port set to zero timeout find the bytes
        // on its first read.
        pollfd readable{m_slave, POLLIN, 0};
        return ::poll(&readable, 1, 5000) == 1;
    }

    // What the far end has received, waiting up to 5 s for count bytes.
    QByteArray receiveAtFarEnd(int count) const
    {
        QByteArray received;
        // Reads in pieces of up to 256 bytes. A 5 s silence or an end of line stops it early, so a
        // comparison fails instead of the test hanging.
        while (received.size() < count) {
            pollfd readable{m_master, POLLIN, 0};
            if (::poll(&readable, 1, 5000) != 1)
                break;
            char buffer[256];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            received.append(buffer, int(got));
        }
        return received;
    }

    // Writes on the port's side, without waiting, until the line takes no
    // more: output that the far end has not read yet. Returns the bytes written.
    int fillFromPortSide() const
    {
        // The descriptor is made non-blocking only for this loop, so a full line ends the loop
        // with EAGAIN instead of blocking; the old flags are restored afterwards.
        const int flags = ::fcntl(m_slave, F_GETFL);
        ::fcntl(m_slave, F_SETFL, flags | O_NONBLOCK);
        const QByteArray block(1024, 'x');
        int written = 0;
        for (;;) {
            const ssize_t done = ::write(m_slave, block.constData(), size_t(block.size()));
            if (done <= 0)
                break;
            written += int(done);
        }
        ::fcntl(m_slave, F_SETFL, flags);
        return written;
    }

    // Everything the far end can still read, until the line stays quiet.
    int drainAtFarEnd() const
    {
        int total = 0;
        for (;;) {
            pollfd readable{m_master, POLLIN, 0};
            // poll also reports a hang-up without data, so POLLIN is checked too; 500 ms without
            // data ends the drain.
            if (::poll(&readable, 1, 500) != 1 || !(readable.revents & POLLIN))
                break;
            char buffer[4096];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            total += int(got);
        }
        return total;
    }

    // Closing the far end makes the port's side see a hang-up.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// The error code a call throws; 0 when it throws nothing.
uint32_t errorOf(const std::function<void()> &call)
{
    // Only CSerialException is caught; any other exception leaves errorOf and fails the test.
    try {
        call();
    } catch (const CSerialException &exception) {
        return exception.m_dwError;
    }
    return 0;
}

// Opens at 115200 baud, even parity, 8 data bits and one stop bit. Flow control 0 is none, as the
// flowControl rows show.
void openAsTheProgramDoes(CSerialPort &port, const std::string &path, int flowControl = 0)
{
    port.Open(path, 115200, CSerialPort::EvenParity, 8, CSerialPort::OneStopBit, flowControl);
}

using PortOperation = std::function<void(CSerialPort &)>;

} // namespace

// Lets a PortOperation be stored in a QTest data column.
Q_DECLARE_METATYPE(PortOperation)

class TestSerialPort : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so each test starts with m_port closed. Close on a port that
    // is already closed is accepted, as openFailures checks.
    void cleanup() { m_port.Close(); }

    void openLeavesARawLine();
    void bytesPassUnaltered();
    void lineFormatReachesTheLine_data();
    void lineFormatReachesTheLine();
    void lineFormatMapping_data();
    void lineFormatMapping();
    void flowControl_data();
    void flowControl();
    void openFailures_data();
    void openFailures();
    void heldPortCannotBeOpenedTwice();
    void programSetupSucceedsOnPseudoTerminal();
    void readTakesWhatHasArrived();
    void hungUpLineFails();
    void purgeResetsCheckAndDiscardsInput();
    void closeDiscardsWhatTheFarEndHasNotTaken();
    void closedPortOperationsFail_data();
    void closedPortOperationsFail();
    void getDefaultConfig();
    void getDefaultConfigFailures_data();
    void getDefaultConfigFailures();
    void delayWaitsAtLeastItsTime();
    void delayUsesTheWaitHandler();
    void aLongDelayEndsWhenTheProgramIsInterrupted();
    void transmittedBytesAreSpaced();
    void errorMessageInBuffer_data();
    void errorMessageInBuffer();
    void errorMessageWithoutSystemText();
    void errorTextsAdviseTheUser();
    void accessAdviceOnlyWhereJoiningHelps_data();
    void accessAdviceOnlyWhereJoiningHelps();
    void throwTakesErrno();

private:
    // Shared by the test functions and reset by cleanup.
    CSerialPort m_port;
};

void TestSerialPort::openLeavesARawLine()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    openAsTheProgramDoes(m_port, pty.path());
    QVERIFY(m_port.IsOpen());

    const termios line = pty.settings();
    // None of the input processing may remain: break handling, parity marking, stripping, CR/NL
    // translation and software flow control.
    QCOMPARE(line.c_iflag &
                 (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY),
             tcflag_t(0));
    // With OPOST off, output is sent without processing.
    QCOMPARE(line.c_oflag & OPOST, tcflag_t(0));
    // No echo, no line editing, and no signals from characters.
    QCOMPARE(line.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), tcflag_t(0));
    // The receiver is on and modem control lines are ignored.
    QCOMPARE(line.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    QCOMPARE(line.c_cflag & CSIZE, tcflag_t(CS8));
    // PARENB is not checked, since a pseudo-terminal drops it; even parity shows as PARODD and
    // CMSPAR clear.
    QCOMPARE(line.c_cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS), tcflag_t(0));
    // Both directions run at the requested rate.
    QCOMPARE(cfgetospeed(&line), speed_t(B115200));
    QCOMPARE(cfgetispeed(&line), speed_t(B115200));

    m_port.Close();
    QVERIFY(!m_port.IsOpen());
}

void TestSerialPort::bytesPassUnaltered()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    openAsTheProgramDoes(m_port, pty.path());
    // With zero timeout, Read returns at once with what has arrived, possibly nothing.
    m_port.Set0Timeout();

    // Every byte value once, 0 to 255 in order.
    QByteArray every(256, '\0');
    for (int i = 0; i < 256; ++i)
        every[i] = char(i);
    QVERIFY(pty.sendFromFarEnd(every));
    QByteArray received;
    // Up to 500 reads, with a 2 ms pause after each empty one, before the comparison gives up.
    for (int round = 0; round < 500 && received.size() < every.size(); ++round) {
        char buffer[300];
        // A 300-byte buffer can take all 256 bytes in one read, but the loop also accepts smaller
        // pieces.
        const uint32_t got = m_port.Read(buffer, sizeof buffer);
        received.append(buffer, int(got));
        if (got == 0)
            CSerialPort::Delay(2);
    }
    QCOMPARE(received, every);

    // The length is given because the literal contains a NUL, which would otherwise end it.
    const QByteArray sent("\x0A\x0D\x11\x13\x03\x04\x7F\xFF\x00", 9);
    // Sent one byte at a time; the far end must get every byte unchanged.
    for (char byte : sent)
        m_port.TransmitChar(uint8_t(byte));
    QCOMPARE(pty.receiveAtFarEnd(sent.size()), sent);
}

void TestSerialPort::lineFormatReachesTheLine_data()
{
    // A pseudo-terminal keeps speed, stop bits and the parity kind (PARODD,
    // CMSPAR) but forces CS8 and drops PARENB; lineFormatMapping checks those.
    QTest::addColumn<uint32_t>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<speed_t>("speed");
    QTest::addColumn<tcflag_t>("flags");

    // Even parity with one stop bit must end with all three compared bits clear, although the test
    // sets PARODD and CSTOPB before the open.
    QTest::newRow("115200 even, one stop bit")
        << 115200u << int(CSerialPort::EvenParity) << int(CSerialPort::OneStopBit)
        << speed_t(B115200) << tcflag_t(0);
    QTest::newRow("9600 odd, two stop bits")
        << 9600u << int(CSerialPort::OddParity) << int(CSerialPort::TwoStopBits) << speed_t(B9600)
        << tcflag_t(PARODD | CSTOPB);
    QTest::newRow("mark") << 57600u << int(CSerialPort::MarkParity) << int(CSerialPort::OneStopBit)
                          << speed_t(B57600) << tcflag_t(PARODD | CMSPAR);
    QTest::newRow("space") << 19200u << int(CSerialPort::SpaceParity)
                           << int(CSerialPort::OneStopBit) << speed_t(B19200) << tcflag_t(CMSPAR);
    // Codes outside the table leave the line's earlier bits in place, here the PARODD set before
    // the open.
    QTest::newRow("parity code outside the table keeps odd")
        << 4800u << 5 << int(CSerialPort::OneStopBit) << speed_t(B4800) << tcflag_t(PARODD);
    QTest::newRow("stop-bit code outside the table keeps two")
        << 2400u << int(CSerialPort::OddParity) << 3 << speed_t(B2400) << tcflag_t(PARODD | CSTOPB);
}

void TestSerialPort::lineFormatReachesTheLine()
{
    QFETCH(uint32_t, baud);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(speed_t, speed);
    QFETCH(tcflag_t, flags);

    PtyPair pty;
    QVERIFY(pty.isValid());
    termios before = pty.settings();
    // Clearing CMSPAR and setting PARODD and CSTOPB before the open makes both clearing and
    // leftover bits visible in the result.
    before.c_cflag = (before.c_cflag & ~tcflag_t(CMSPAR)) | PARODD | CSTOPB;
    pty.setSettings(before);

    m_port.Open(pty.path(), baud, parity, 8, stopBits, CSerialPort::NoFlowControl);
    const termios line = pty.settings();
    QCOMPARE(cfgetospeed(&line), speed);
    // Only these three bits are compared, since the pseudo-terminal forces the data size and drops
    // PARENB.
    QCOMPARE(line.c_cflag & (PARODD | CMSPAR | CSTOPB), flags);
}

// applyLineFormat works on a plain termios record with no device, so PARENB and the data size can
// be checked here.
void TestSerialPort::lineFormatMapping_data()
{
    QTest::addColumn<uint32_t>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("error");
    QTest::addColumn<tcflag_t>("flags"); // PARENB PARODD CMSPAR CSIZE CSTOPB afterwards

    const int one = CSerialPort::OneStopBit;
    // The record starts as odd parity, 7 data bits, two stop bits.
    const tcflag_t start = PARENB | PARODD | CS7 | CSTOPB;
    QTest::newRow("even 8N1") << 115200u << int(CSerialPort::EvenParity) << 8 << one << 0
                              << tcflag_t(PARENB | CS8);
    QTest::newRow("odd") << 115200u << int(CSerialPort::OddParity) << 8 << one << 0
                         << tcflag_t(PARENB | PARODD | CS8);
    QTest::newRow("none") << 115200u << int(CSerialPort::NoParity) << 8 << one << 0
                          << tcflag_t(CS8);
    QTest::newRow("mark") << 115200u << int(CSerialPort::MarkParity) << 8 << one << 0
                          << tcflag_t(PARENB | PARODD | CMSPAR | CS8);
    QTest::newRow("space") << 115200u << int(CSerialPort::SpaceParity) << 8 << one << 0
                           << tcflag_t(PARENB | CMSPAR | CS8);
    // An unknown parity code still applies the data bits, CS8 here, but keeps PARENB and PARODD
    // from the record.
    QTest::newRow("parity 5 keeps odd")
        << 115200u << 5 << 8 << one << 0 << tcflag_t(PARENB | PARODD | CS8);
    QTest::newRow("parity -1 keeps odd")
        << 115200u << -1 << 8 << one << 0 << tcflag_t(PARENB | PARODD | CS8);
    QTest::newRow("5 data bits") << 115200u << int(CSerialPort::NoParity) << 5 << one << 0
                                 << tcflag_t(CS5);
    QTest::newRow("6 data bits") << 115200u << int(CSerialPort::NoParity) << 6 << one << 0
                                 << tcflag_t(CS6);
    QTest::newRow("two stop bits") << 115200u << int(CSerialPort::NoParity) << 7
                                   << int(CSerialPort::TwoStopBits) << 0 << tcflag_t(CS7 | CSTOPB);
    // An unknown stop-bit code keeps CSTOPB from the record.
    QTest::newRow("stop-bit code 3 keeps two")
        << 115200u << int(CSerialPort::NoParity) << 8 << 3 << 0 << tcflag_t(CS8 | CSTOPB);
    QTest::newRow("1.5 stop bits") << 115200u << int(CSerialPort::NoParity) << 8
                                   << int(CSerialPort::OnePointFiveStopBits) << EINVAL << start;
    QTest::newRow("9 data bits") << 115200u << int(CSerialPort::EvenParity) << 9 << one << EINVAL
                                 << start;
    QTest::newRow("4 data bits") << 115200u << int(CSerialPort::EvenParity) << 4 << one << EINVAL
                                 << start;
    // 12345 is not one of the standard rates, and 0 is refused too.
    QTest::newRow("rate 12345") << 12345u << int(CSerialPort::EvenParity) << 8 << one << EINVAL
                                << start;
    QTest::newRow("rate 0") << 0u << int(CSerialPort::EvenParity) << 8 << one << EINVAL << start;
}

void TestSerialPort::lineFormatMapping()
{
    QFETCH(uint32_t, baud);
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, error);
    QFETCH(tcflag_t, flags);

    // The record starts at 300 baud with odd parity, 7 bits, two stop bits and CREAD. CREAD must
    // survive every row, as it lies outside the format bits.
    termios settings{};
    cfsetospeed(&settings, B300);
    settings.c_cflag |= PARENB | PARODD | CS7 | CSTOPB | CREAD;
    // The function returns an errno value, 0 on success.
    QCOMPARE(serial::applyLineFormat(settings, baud, parity, uint8_t(dataBits), stopBits), error);
    QCOMPARE(settings.c_cflag & (PARENB | PARODD | CMSPAR | CSIZE | CSTOPB), flags);
    QVERIFY(settings.c_cflag & CREAD);
    // A rejected format leaves the speed at 300; otherwise the speed is what speedFor gives for
    // the rate.
    QCOMPARE(cfgetospeed(&settings), error ? speed_t(B300) : serial::speedFor(baud));
}

void TestSerialPort::flowControl_data()
{
    // before is the handshake Open sets and code the value passed to SetFlowControl. error is the
    // expected code, and after the handshake the line must show.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("after"); // the handshake the line has afterwards

    using P = CSerialPort;
    // Codes 0, 1 and 5 switch to none, RTS/CTS and XON/XOFF.
    QTest::newRow("none after XON/XOFF") << int(P::XonXoffFlowControl) << 0 << 0 << 0;
    QTest::newRow("RTS/CTS") << int(P::NoFlowControl) << 1 << 0 << 1;
    QTest::newRow("XON/XOFF after RTS/CTS") << int(P::CtsRtsFlowControl) << 5 << 0 << 5;
    // The DSR and DTR handshakes fail with ENOTSUP and leave the handshake set at open.
    QTest::newRow("CTS/DTR") << int(P::CtsRtsFlowControl) << 2 << ENOTSUP << 1;
    QTest::newRow("DSR/RTS") << int(P::NoFlowControl) << 3 << ENOTSUP << 0;
    QTest::newRow("DSR/DTR") << int(P::XonXoffFlowControl) << 4 << ENOTSUP << 5;
    // Codes outside the table raise nothing and change nothing.
    QTest::newRow("code 6 changes nothing") << int(P::XonXoffFlowControl) << 6 << 0 << 5;
    QTest::newRow("code 99 changes nothing") << int(P::CtsRtsFlowControl) << 99 << 0 << 1;
    QTest::newRow("code -1 changes nothing") << int(P::NoFlowControl) << -1 << 0 << 0;
}

void TestSerialPort::flowControl()
{
    QFETCH(int, before);
    QFETCH(int, code);
    QFETCH(int, error);
    QFETCH(int, after);

    PtyPair pty;
    QVERIFY(pty.isValid());
    termios start = pty.settings();
    start.c_cc[VSTART] = 0x01; // so that code 5 has to set the characters
    start.c_cc[VSTOP] = 0x02;
    pty.setSettings(start);
    openAsTheProgramDoes(m_port, pty.path(), before);

    // 0 here means SetFlowControl threw nothing.
    QCOMPARE(errorOf([&] { m_port.SetFlowControl(code); }), uint32_t(error));

    const termios line = pty.settings();
    QCOMPARE(bool(line.c_cflag & CRTSCTS), after == CSerialPort::CtsRtsFlowControl);
    // XON/XOFF needs both IXON and IXOFF; every other handshake needs both clear.
    QCOMPARE(line.c_iflag & (IXON | IXOFF),
             after == CSerialPort::XonXoffFlowControl ? tcflag_t(IXON | IXOFF) : tcflag_t(0));
    if (after == CSerialPort::XonXoffFlowControl) {
        // Under XON/XOFF the start and stop characters must be changed from the 0x01 and 0x02
        // planted above.
        QCOMPARE(int(line.c_cc[VSTART]), 0x11);
        QCOMPARE(int(line.c_cc[VSTOP]), 0x13);
    }
}

// device is a path, "pty" for the pseudo-terminal or "file" for a plain file made here. leftOpen
// says whether the port counts as open after the throw.
void TestSerialPort::openFailures_data()
{
    QTest::addColumn<QString>("device"); // "pty" for a pseudo-terminal
    QTest::addColumn<uint32_t>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flowControl");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("leftOpen");

    // The device cannot be opened, so the port is not left open.
    QTest::newRow("no such device")
        << QString("/dev/quorvel-no-such-port") << 115200u << 8 << 0 << 0 << ENOENT << false;
    // A plain file opens but is not a terminal, so the line calls fail with ENOTTY.
    QTest::newRow("not a terminal") << QString("file") << 115200u << 8 << 0 << 0 << ENOTTY << true;
    // 100000 is not a standard rate.
    QTest::newRow("rate outside the standard rates")
        << QString("pty") << 100000u << 8 << 0 << 0 << EINVAL << true;
    QTest::newRow("1.5 stop bits") << QString("pty") << 115200u << 8 << 1 << 0 << EINVAL << true;
    QTest::newRow("9 data bits") << QString("pty") << 115200u << 9 << 0 << 0 << EINVAL << true;
    // Flow control code 4, the DSR/DTR handshake, is refused.
    QTest::newRow("DSR handshake") << QString("pty") << 115200u << 8 << 0 << 4 << ENOTSUP << true;
}

void TestSerialPort::openFailures()
{
    QFETCH(QString, device);
    QFETCH(uint32_t, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, flowControl);
    QFETCH(int, error);
    QFETCH(bool, leftOpen);

    PtyPair pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    std::string path = device.toStdString();
    if (device == "pty") {
        path = pty.path();
    } else if (device == "file") {
        // The empty file is created and then closed at the end of this block, before Open runs.
        path = dir.filePath("plain-file").toStdString();
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QCOMPARE(errorOf([&] {
                 m_port.Open(path, baud, CSerialPort::EvenParity, uint8_t(dataBits), stopBits,
                             flowControl);
             }),
             uint32_t(error));
    // A port whose device was opened counts as open until its owner closes it.
    QCOMPARE(m_port.IsOpen(), leftOpen);
    // Closing must end the open state, and a second Close on the closed port must do no harm.
    m_port.Close();
    QVERIFY(!m_port.IsOpen());
    m_port.Close();
}

void TestSerialPort::heldPortCannotBeOpenedTwice()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    openAsTheProgramDoes(m_port, pty.path());
    // Open puts the line in exclusive mode.
    QVERIFY(pty.isExclusive());

    // Refused even to root, who passes TIOCEXCL: the lock keeps it out.
    CSerialPort second;
    // Overwritten in the catch; if Open does not throw, QFAIL ends the test first.
    CSerialException caught(0);
    try {
        openAsTheProgramDoes(second, pty.path());
        QFAIL("a second open of a held port succeeded");
    } catch (const CSerialException &exception) {
        caught = exception;
    }
    QCOMPARE(caught.m_dwError, uint32_t(EBUSY));
    QVERIFY(caught.GetErrorMessage().find("Another program") != std::string::npos);

    // Closing the refused port must not end the holder's exclusive mode.
    second.Close();
    QVERIFY(pty.isExclusive());

    // Closing the holder lets the next program in, although the line stays
    // open elsewhere (here by the test, as by a simulator).
    m_port.Close();
    // Close clears exclusive mode even though the test still holds the port's side open, and a
    // second port can then open it.
    QVERIFY(!pty.isExclusive());
    openAsTheProgramDoes(second, pty.path());
    QVERIFY(second.IsOpen());
}

void TestSerialPort::programSetupSucceedsOnPseudoTerminal()
{
    // The steps with which the program opens its line, in its order, on the
    // pseudo-terminal that the simulator offers.
    PtyPair pty;
    QVERIFY(pty.isValid());
    CSerialPort::Config config;
    // GetDefaultConfig reads the line before Open, in the program's order.
    CSerialPort::GetDefaultConfig(pty.path(), config);
    openAsTheProgramDoes(m_port, pty.path());
    m_port.ClearBreak();
    m_port.Set0Timeout();
    // Preset to a non-zero value so the check sees ClearError overwrite it.
    uint32_t errors = 0xFFFF;
    m_port.ClearError(errors);
    QCOMPARE(errors, 0u);
    m_port.Setup(4096, 4096);
    m_port.SetFlowControl(CSerialPort::CtsRtsFlowControl);

    const termios line = pty.settings();
    // VMIN and VTIME stay 0 after the later Setup and SetFlowControl, so reads still return at
    // once.
    QCOMPARE(int(line.c_cc[VMIN]), 0);
    QCOMPARE(int(line.c_cc[VTIME]), 0);
    m_port.Close();
    // The second Close on a closed port is harmless.
    m_port.Close();
}

void TestSerialPort::readTakesWhatHasArrived()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    openAsTheProgramDoes(m_port, pty.path());
    m_port.Set0Timeout();

    char buffer[32];
    // With nothing there, Read returns 0 at once rather than waiting.
    QCOMPARE(m_port.Read(buffer, sizeof buffer), 0u);

    const QByteArray ten("0123456789");
    QVERIFY(pty.sendFromFarEnd(ten));
    // All ten bytes arrive in one read of a 32-byte buffer.
    QCOMPARE(m_port.Read(buffer, sizeof buffer), 10u);
    QCOMPARE(QByteArray(buffer, 10), ten);
    QCOMPARE(m_port.Read(buffer, sizeof buffer), 0u);
    // A zero-length buffer yields 0.
    QCOMPARE(m_port.Read(buffer, 0), 0u);
}

void TestSerialPort::hungUpLineFails()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    openAsTheProgramDoes(m_port, pty.path());
    m_port.Set0Timeout();

    // The far end goes away, as when the USB adapter is pulled: an empty
    // read must not pass for silence.
    pty.closeMaster();
    char buffer[32];
    // After the hang-up, Read throws EIO instead of returning 0 bytes, and so does TransmitChar.
    QCOMPARE(errorOf([&] { m_port.Read(buffer, sizeof buffer); }), uint32_t(EIO));
    QCOMPARE(errorOf([&] { m_port.TransmitChar(0x05); }), uint32_t(EIO));
    // Closing after a failure still works.
    m_port.Close();
    QVERIFY(!m_port.IsOpen());
}

void TestSerialPort::purgeResetsCheckAndDiscardsInput()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    openAsTheProgramDoes(m_port, pty.path());
    m_port.Set0Timeout();

    // sendFromFarEnd waits until the bytes are readable, so Purge has input to discard.
    QVERIFY(pty.sendFromFarEnd("stale answer"));
    m_port.Purge();
    // Purge also resets the check byte to 0.
    QCOMPARE(m_port.GetCheckByte(), uint8_t(0));
    char buffer[32];
    QCOMPARE(m_port.Read(buffer, sizeof buffer), 0u);

    // What arrives after the purge stays for the next read.
    QVERIFY(pty.sendFromFarEnd("\x06"));
    QCOMPARE(m_port.Read(buffer, sizeof buffer), 1u);
    QCOMPARE(buffer[0], '\x06');
}

void TestSerialPort::closeDiscardsWhatTheFarEndHasNotTaken()
{
    // Output that cannot leave (on a UART: CTS dropped with RTS/CTS flow
    // control on) would make close() wait for the driver's closing time,
    // 30 s by default. The port throws it away before it closes.
    PtyPair pty;
    QVERIFY(pty.isValid());
    openAsTheProgramDoes(m_port, pty.path(), CSerialPort::CtsRtsFlowControl);
    // The port's side is written until the line takes no more, leaving output the far end has not
    // read.
    const int queued = pty.fillFromPortSide();
    QVERIFY(queued > 0);
    m_port.Close();
    // If Close had kept the output, the far end would read everything queued.
    QVERIFY2(pty.drainAtFarEnd() < queued, "the queued output was still delivered");
}

void TestSerialPort::closedPortOperationsFail_data()
{
    // Each row holds a call on the port, run in the test against a never-opened and a closed port.
    QTest::addColumn<PortOperation>("operation");

    using Operation = PortOperation;
    QTest::newRow("Read") << Operation([](CSerialPort &port) {
        char buffer[4];
        port.Read(buffer, sizeof buffer);
    });
    QTest::newRow("TransmitChar") << Operation([](CSerialPort &port) { port.TransmitChar(5); });
    QTest::newRow("Purge") << Operation([](CSerialPort &port) { port.Purge(); });
    QTest::newRow("ClearError") << Operation([](CSerialPort &port) {
        uint32_t errors = 0;
        port.ClearError(errors);
    });
    QTest::newRow("ClearBreak") << Operation([](CSerialPort &port) { port.ClearBreak(); });
    QTest::newRow("Setup") << Operation([](CSerialPort &port) { port.Setup(4096, 4096); });
    QTest::newRow("Set0Timeout") << Operation([](CSerialPort &port) { port.Set0Timeout(); });
    QTest::newRow("SetFlowControl") << Operation([](CSerialPort &port) { port.SetFlowControl(1); });
    QTest::newRow("SetFlowControl 99")
        << Operation([](CSerialPort &port) { port.SetFlowControl(99); });
}

void TestSerialPort::closedPortOperationsFail()
{
    QFETCH(PortOperation, operation);

    CSerialPort never;
    // A port never opened throws EBADF for every operation.
    QCOMPARE(errorOf([&] { operation(never); }), uint32_t(EBADF));

    PtyPair pty;
    QVERIFY(pty.isValid());
    CSerialPort closed;
    openAsTheProgramDoes(closed, pty.path());
    closed.Close();
    // After Close the same holds, including SetFlowControl with an unknown code that changes
    // nothing on an open port, and the check byte reads 0.
    QCOMPARE(errorOf([&] { operation(closed); }), uint32_t(EBADF));
    QCOMPARE(closed.GetCheckByte(), uint8_t(0));
}

void TestSerialPort::getDefaultConfig()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    // The line is set to 9600 baud with two stop bits, RTS/CTS and no XON/XOFF, so
    // GetDefaultConfig must read these back.
    termios line = pty.settings();
    cfsetspeed(&line, B9600);
    // The bits are cleared and then set, so only these two change.
    line.c_cflag = (line.c_cflag & ~tcflag_t(CSTOPB | CRTSCTS)) | CSTOPB | CRTSCTS;
    line.c_iflag &= ~tcflag_t(IXON | IXOFF);
    pty.setSettings(line);

    CSerialPort::Config config;
    CSerialPort::GetDefaultConfig(pty.path(), config);
    QCOMPARE(config.baudRate, 9600u);
    // 8 data bits, because the pseudo-terminal keeps CS8.
    QCOMPARE(int(config.dataBits), 8);
    QCOMPARE(config.stopBits, int(CSerialPort::TwoStopBits));
    // CRTSCTS is reported as RTS/CTS flow control.
    QCOMPARE(config.flowControl, int(CSerialPort::CtsRtsFlowControl));
    // Looking leaves the line free for the program's own open.
    openAsTheProgramDoes(m_port, pty.path());
}

void TestSerialPort::getDefaultConfigFailures_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("error");
    // The path never exists.
    QTest::newRow("no such device") << QString("/dev/quorvel-no-such-port") << ENOENT;
    // /dev/null opens but is not a terminal.
    QTest::newRow("not a terminal") << QString("/dev/null") << ENOTTY;
    // A directory gives EISDIR.
    QTest::newRow("a directory") << QString("/dev") << EISDIR;
}

void TestSerialPort::getDefaultConfigFailures()
{
    QFETCH(QString, device);
    QFETCH(int, error);
    CSerialPort::Config config;
    QCOMPARE(errorOf([&] { CSerialPort::GetDefaultConfig(device.toStdString(), config); }),
             uint32_t(error));
}

void TestSerialPort::delayWaitsAtLeastItsTime()
{
    // A zero delay returns without waiting.
    CSerialPort::Delay(0);

    // Both the steady clock and the millisecond tick count must advance by 60. The tick count is
    // compared after an unsigned subtraction, so a wrap of the 32-bit counter still gives the
    // right difference.
    const uint32_t ticksBefore = platform::TickCountMs();
    const Clock::time_point before = Clock::now();
    CSerialPort::Delay(60);
    QVERIFY(Clock::now() - before >= 60ms);
    QVERIFY(uint32_t(platform::TickCountMs() - ticksBefore) >= 60u);
}

void TestSerialPort::delayUsesTheWaitHandler()
{
    // A handler that returns too early: the wait still lasts its full time.
    std::vector<Clock::time_point> deadlines;
    // The handler records its deadline and returns at once.
    platform::setWaitHandler([&](Clock::time_point deadline) { deadlines.push_back(deadline); });
    const Clock::time_point before = Clock::now();
    CSerialPort::Delay(40);
    const Clock::time_point after = Clock::now();
    // Delay(0) does not call the handler, so only one deadline is recorded.
    CSerialPort::Delay(0);
    // An empty function removes the handler.
    platform::setWaitHandler({});

    QCOMPARE(deadlines.size(), size_t(1));
    // The deadline handed over lies at least 40 ms after the start, and the delay lasted that long
    // although the handler returned early.
    QVERIFY(deadlines.front() >= before + 40ms);
    QVERIFY(after >= before + 40ms);

    CSerialPort::Delay(1);
    // Once removed, the handler is no longer called.
    QCOMPARE(deadlines.size(), size_t(1));
}

void TestSerialPort::aLongDelayEndsWhenTheProgramIsInterrupted()
{
    // The wait sleeps on a timer descriptor; the interruption's descriptor
    // must still wake it at once, or this test waits out its minute.
    std::thread interrupter([] {
        // After 50 ms the thread requests an interruption with SIGTERM while the main thread is
        // inside Delay.
        std::this_thread::sleep_for(50ms);
        platform::requestInterrupt(SIGTERM);
    });
    int signalNumber = 0;
    try {
        CSerialPort::Delay(60000);
    } catch (const platform::Interrupted &interrupted) {
        // The signal number travels in the exception.
        signalNumber = interrupted.signalNumber();
    }
    // The thread is joined and resetInterruptForTesting called before the comparison. A failing
    // QCOMPARE returns at once and would otherwise leave a joinable thread, whose destruction
    // calls std::terminate.
    interrupter.join();
    platform::resetInterruptForTesting();
    QCOMPARE(signalNumber, SIGTERM);
}

void TestSerialPort::transmittedBytesAreSpaced()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    openAsTheProgramDoes(m_port, pty.path());

    // Each byte waits for the millisecond counter to move on by at least
    // one from its entry: ten bytes take at least 10 ms and 10 ticks.
    const QByteArray frame("\x04\x8F\x00\x80\x00\x04\x8E\x03\x20\x00", 10);
    const uint32_t ticksBefore = platform::TickCountMs();
    const Clock::time_point before = Clock::now();
    for (char byte : frame)
        m_port.TransmitChar(uint8_t(byte));
    QVERIFY(Clock::now() - before >= 10ms);
    QVERIFY(uint32_t(platform::TickCountMs() - ticksBefore) >= 10u);
    QCOMPARE(pty.receiveAtFarEnd(frame.size()), frame);
}

void TestSerialPort::errorMessageInBuffer_data()
{
    // size is the buffer length passed; kept is how many characters of the text must fit.
    QTest::addColumn<unsigned>("size");
    QTest::addColumn<int>("kept"); // characters of the text kept; -1: all

    // One character has room only for the terminating NUL.
    QTest::newRow("one character holds only the NUL") << 1u << 0;
    // Five characters keep four plus the NUL.
    QTest::newRow("five keep four") << 5u << 4;
    QTest::newRow("large buffer keeps all") << 4096u << -1;
}

void TestSerialPort::errorMessageInBuffer()
{
    QFETCH(unsigned, size);
    QFETCH(int, kept);

    const std::string text = std::strerror(ENOENT);
    const std::string expected = kept < 0 ? text : text.substr(0, size_t(kept));
    // Eight extra 'x' bytes behind the passed size act as a guard.
    std::vector<char> buffer(size + 8, 'x');
    // Preset so the check sees it set to 0.
    unsigned helpContext = 77;
    const CSerialException exception(ENOENT);
    // The call returns true when a system text exists for the code.
    QVERIFY(exception.GetErrorMessage(buffer.data(), size, &helpContext));
    QCOMPARE(helpContext, 0u);
    QCOMPARE(std::string(buffer.data()), expected);
    // The byte just past the passed size must still be 'x'.
    QCOMPARE(buffer[size], 'x'); // nothing written past the buffer
    // The string form and what() give the full text whatever the buffer size.
    QCOMPARE(exception.GetErrorMessage(), text);
    QCOMPARE(std::string(exception.what()), text);
}

void TestSerialPort::errorMessageWithoutSystemText()
{
    // For two codes with no system text, the buffer form returns false and empties the buffer, and
    // the string form is empty. Yet what() still has some text.
    for (const uint32_t code : {100000u, 0x80000005u}) {
        const CSerialException exception(code);
        char buffer[64] = "previous";
        unsigned helpContext = 5;
        QVERIFY(!exception.GetErrorMessage(buffer, sizeof buffer, &helpContext));
        QCOMPARE(buffer[0], '\0');
        QCOMPARE(helpContext, 0u);
        QVERIFY(exception.GetErrorMessage().empty());
        QVERIFY(!platform::systemErrorText(code));
        QVERIFY(std::strlen(exception.what()) > 0);
    }
}

void TestSerialPort::errorTextsAdviseTheUser()
{
    // A refused device is explained where the device is known (the port
    // opening names its group), not for every EACCES.
    QCOMPARE(CSerialException(EACCES).GetErrorMessage(), std::string(std::strerror(EACCES)));

    // EBUSY adds advice after the system text, while EACCES and EIO give the system text alone.
    const std::string busy = CSerialException(EBUSY).GetErrorMessage();
    QVERIFY(busy.starts_with(std::strerror(EBUSY)));
    QVERIFY(busy.find("Another program") != std::string::npos);

    QCOMPARE(CSerialException(EIO).GetErrorMessage(), std::string(std::strerror(EIO)));
}

void TestSerialPort::accessAdviceOnlyWhereJoiningHelps_data()
{
    // The access advice appears only for EACCES or EPERM on a device whose group may read and
    // write (0660), for a user outside that group.
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("advised");
    QTest::newRow("permission denied") << EACCES << 0660 << true;
    QTest::newRow("operation not permitted") << EPERM << 0660 << true;
    QTest::newRow("other error") << EIO << 0660 << false;
    QTest::newRow("group may not write") << EACCES << 0640 << false;
    QTest::newRow("owner only") << EACCES << 0600 << false;
}

void TestSerialPort::accessAdviceOnlyWhereJoiningHelps()
{
    QFETCH(int, error);
    QFETCH(int, mode);
    QFETCH(bool, advised);
    QTemporaryDir folder;
    // An ordinary file named ttyS0 in a temporary folder carries the mode under test.
    const std::string device = QFile::encodeName(folder.filePath("ttyS0")).toStdString();
    QFile file(QString::fromStdString(device));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(::chmod(device.c_str(), mode_t(mode)), 0);
    // The membership check is replaced by one that always answers NotMember, and the scope guard
    // restores it even when a check fails.
    platform::setGroupMembershipForTesting(
        [](gid_t) { return platform::GroupMembership::NotMember; });
    const auto restore = qScopeGuard([] { platform::setGroupMembershipForTesting({}); });

    QCOMPARE(platform::deviceAccessAdvice(device, uint32_t(error)).has_value(), advised);
    // Nothing to say about a device that is not there.
    QVERIFY(!platform::deviceAccessAdvice(device + "-gone", uint32_t(error)));
}

void TestSerialPort::throwTakesErrno()
{
    errno = ENOENT;
    // Without an argument, the code is taken from errno.
    QCOMPARE(errorOf([] { ThrowSerialException(); }), uint32_t(ENOENT));
    errno = ENOENT;
    // An argument wins over errno.
    QCOMPARE(errorOf([] { ThrowSerialException(EBUSY); }), uint32_t(EBUSY));
}

// Qt Test main without a GUI application; the moc include builds the Q_OBJECT class declared in
// this file.
QTEST_GUILESS_MAIN(TestSerialPort)
#include "tst_serialport.moc"
