#include "serial/SerialPort.h"

#include "platform/Interruption.h"
#include "platform/MsClock.h"
#include "serial/LineSettings.h"
#include "serial/SerialException.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

CSerialPort *g_pSerialPort = nullptr;

namespace
{

// Errors by which a device says that it does not have an ioctl at all, as
// opposed to failing it.
bool isUnsupported(int error)
{
    return error == ENOTTY || error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP;
}

// The client side of a pseudo-terminal (/dev/pts/N; majors 136 to 143).
bool isPseudoTerminal(int fd)
{
    struct stat status = {};
    return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && major(status.st_rdev) >= 136 &&
           major(status.st_rdev) <= 143;
}

// Applies line settings; returns 0 or the errno value.
//
// A pseudo-terminal has no wire: the kernel always keeps it at 8 bits
// without parity and quietly drops PARENB and CSIZE from a request, which
// glibc then reports as EINVAL. On one, the request counts as applied when
// everything else took effect, so that the program (and its tests) can use
// a simulated unit with the line settings of the real one.
int setLine(int fd, const termios &settings)
{
    if (::tcsetattr(fd, TCSANOW, &settings) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL || !isPseudoTerminal(fd))
        return error;
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0)
        return error;
    const tcflag_t format = PARENB | CSIZE;
    const bool restApplied =
        applied.c_iflag == settings.c_iflag && applied.c_oflag == settings.c_oflag &&
        applied.c_lflag == settings.c_lflag &&
        (applied.c_cflag & ~format) == (settings.c_cflag & ~format) &&
        cfgetospeed(&applied) == cfgetospeed(&settings) &&
        applied.c_cc[VMIN] == settings.c_cc[VMIN] && applied.c_cc[VTIME] == settings.c_cc[VTIME] &&
        applied.c_cc[VSTART] == settings.c_cc[VSTART] &&
        applied.c_cc[VSTOP] == settings.c_cc[VSTOP];
    return restApplied ? 0 : error;
}

} // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort()
{
    Close();
}

void CSerialPort::Open(const std::string &port, uint32_t baud, int parity, uint8_t dataBits,
                       int stopBits, int flowControl)
{
    Close();

    // O_NONBLOCK keeps open() from waiting for the carrier of a modem line;
    // it is taken off again once CLOCAL is set.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        ThrowSerialException();
    m_hComm = fd;

    // Two programs on one line would steal each other's answers. TIOCEXCL
    // keeps out later opens by other users, the lock keeps out every program
    // that locks (root passes TIOCEXCL). A lock held elsewhere is reported as
    // a busy device, which is what the user has to know.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ThrowSerialException(error == EWOULDBLOCK ? EBUSY : uint32_t(error));
    }
    m_bLocked = true;
    if (::ioctl(fd, TIOCEXCL) != 0)
        ThrowSerialException();
    m_bExclusive = true;

    // Errors counted before this program opened the line are not its own.
    readLineErrorCounters(false, nullptr);

    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        ThrowSerialException();
    serial::makeRaw(settings);
    if (const int error = serial::applyLineFormat(settings, baud, parity, dataBits, stopBits))
        ThrowSerialException(uint32_t(error));
    if (const int error = setLine(fd, settings))
        ThrowSerialException(uint32_t(error));

    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        ThrowSerialException();

    SetFlowControl(flowControl);
}

void CSerialPort::Close()
{
    if (m_hComm < 0)
        return;
    // Output still queued would make close() wait for the driver's closing
    // time (30 s by default) when it cannot leave, as under RTS/CTS flow
    // control once the unit is switched off and drops CTS. Nothing queued
    // at the end of a download is wanted any more. (On a pseudo-terminal
    // this also discards what the far end has not read yet.)
    ::tcflush(m_hComm, TCIOFLUSH);
    // The exclusive mode belongs to the terminal, not to this descriptor: it
    // must be dropped by hand, or the next program (or the next download)
    // could not open a line that someone else, such as a simulator, keeps
    // open. Only what this object set is undone.
    if (m_bExclusive)
        ::ioctl(m_hComm, TIOCNXCL);
    if (m_bLocked)
        ::flock(m_hComm, LOCK_UN);
    ::close(m_hComm);
    m_hComm = -1;
    m_bLocked = false;
    m_bExclusive = false;
}

uint32_t CSerialPort::Read(void *buffer, uint32_t count)
{
    throwIfClosed();
    if (count == 0)
        return 0;
    for (bool secondTry = false;; secondTry = true) {
        const ssize_t got = ::read(m_hComm, buffer, count);
        if (got > 0)
            return uint32_t(got);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN)
            ThrowSerialException(); // EIO: the adapter has been unplugged

        // Nothing came: either nothing has arrived, or the line is gone. A
        // hung-up terminal reads as end of file and polls as hung up.
        pollfd line{m_hComm, POLLIN, 0};
        const int ready = ::poll(&line, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            ThrowSerialException();
        if (ready == 0)
            return 0;
        if (line.revents & POLLNVAL)
            ThrowSerialException(EBADF);
        if (line.revents & (POLLHUP | POLLERR))
            ThrowSerialException(EIO);
        // Readable: bytes may have come in just after the read. A second
        // read that still gets nothing from a readable line means that the
        // line is gone.
        if (secondTry)
            ThrowSerialException(EIO);
    }
}

void CSerialPort::TransmitChar(uint8_t byte)
{
    // One full millisecond after entry the millisecond counter has moved on
    // by at least one, and two bytes sent back to back are at least 1 ms
    // apart. This pause is too short to be worth handing to the window.
    platform::SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    for (;;) {
        const ssize_t written = ::write(m_hComm, &byte, 1);
        if (written == 1)
            return;
        if (written < 0 && errno == EINTR)
            continue;
        ThrowSerialException(written < 0 ? 0 : EIO);
    }
}

void CSerialPort::Purge()
{
    m_nCheck = 0;
    if (::tcflush(m_hComm, TCOFLUSH) != 0)
        ThrowSerialException();
    if (::tcflush(m_hComm, TCIFLUSH) != 0)
        ThrowSerialException();
}

void CSerialPort::ClearError(uint32_t &errors)
{
    errors = 0;
    throwIfClosed();
    readLineErrorCounters(true, &errors);
}

void CSerialPort::ClearBreak()
{
    if (::ioctl(m_hComm, TIOCCBRK) == 0)
        return;
    const int error = errno;
    // A device that cannot send a break (a pseudo-terminal, for one, on some
    // kernels) cannot be in one either: there is nothing to clear.
    if (m_hComm >= 0 && isUnsupported(error))
        return;
    ThrowSerialException(uint32_t(error));
}

void CSerialPort::Setup(uint32_t inQueue, uint32_t outQueue)
{
    // The kernel sizes a terminal's queues itself (4 KiB and more); there is
    // no request to make. A closed port still fails like every operation.
    (void)inQueue;
    (void)outQueue;
    throwIfClosed();
}

void CSerialPort::Set0Timeout()
{
    termios settings{};
    if (::tcgetattr(m_hComm, &settings) != 0)
        ThrowSerialException();
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (const int error = setLine(m_hComm, settings))
        ThrowSerialException(uint32_t(error));
}

void CSerialPort::SetFlowControl(int code)
{
    termios settings{};
    if (::tcgetattr(m_hComm, &settings) != 0)
        ThrowSerialException();
    if (code < NoFlowControl || code > XonXoffFlowControl)
        return; // a code outside the table changes nothing
    if (const int error = serial::applyFlowControl(settings, code))
        ThrowSerialException(uint32_t(error));
    if (const int error = setLine(m_hComm, settings))
        ThrowSerialException(uint32_t(error));
}

void CSerialPort::GetDefaultConfig(const std::string &port, Config &config)
{
    // Without O_NONBLOCK the open of a modem line could wait for a carrier.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        ThrowSerialException();
    termios settings{};
    const bool isTerminal = ::tcgetattr(fd, &settings) == 0;
    const int error = errno; // ENOTTY for anything but a terminal
    ::close(fd);
    if (!isTerminal)
        ThrowSerialException(uint32_t(error));

    config.baudRate = serial::baudFor(cfgetospeed(&settings));
    switch (settings.c_cflag & CSIZE) {
    case CS5:
        config.dataBits = 5;
        break;
    case CS6:
        config.dataBits = 6;
        break;
    case CS7:
        config.dataBits = 7;
        break;
    default:
        config.dataBits = 8;
        break;
    }
    if (!(settings.c_cflag & PARENB))
        config.parity = NoParity;
    else if (settings.c_cflag & CMSPAR)
        config.parity = (settings.c_cflag & PARODD) ? MarkParity : SpaceParity;
    else
        config.parity = (settings.c_cflag & PARODD) ? OddParity : EvenParity;
    config.stopBits = (settings.c_cflag & CSTOPB) ? TwoStopBits : OneStopBit;
    const bool hardware = settings.c_cflag & CRTSCTS;
    const bool software = (settings.c_iflag & (IXON | IXOFF)) != 0;
    if (hardware && software)
        config.flowControl = -1;
    else if (hardware)
        config.flowControl = CtsRtsFlowControl;
    else if (software)
        config.flowControl = XonXoffFlowControl;
    else
        config.flowControl = NoFlowControl;
}

void CSerialPort::Delay(uint32_t ms)
{
    if (ms > 0)
        platform::WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
    // An interrupted program waits no more: the download ends here, as it
    // does on a line that has gone away.
    platform::throwIfInterrupted();
}

void CSerialPort::WaitForInput(uint32_t count, uint32_t ms, uint32_t quietUs)
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::microseconds;
    throwIfClosed();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    const microseconds quiet(quietUs);
    // A line that fails to say what is waiting (one that has hung up) ends
    // the wait: the read that follows reports it, as after the plain wait.
    const auto countWaiting = [this](uint32_t &count) {
        int waiting = 0;
        if (::ioctl(m_hComm, FIONREAD, &waiting) != 0)
            return false;
        count = waiting > 0 ? uint32_t(waiting) : 0;
        return true;
    };
    uint32_t waiting = 0;
    if (!countWaiting(waiting)) {
        platform::throwIfInterrupted();
        return;
    }
    Clock::time_point lastArrival = Clock::now();
    for (;;) {
        if (platform::interruptSignal() != 0)
            break;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        // Once the answer is whole, the quiet time after its last byte is
        // waited out too, so that bytes following on its heels are waiting
        // when the read comes, as they would be after the plain wait; the
        // purge of the next command then throws them away.
        const bool whole = waiting >= count;
        if (whole && now >= lastArrival + quiet)
            break;
        // With nothing waiting, the first byte wakes the wait. With part of
        // the answer waiting the line stays readable, so the wait sleeps for
        // the time the missing bytes need on the line (at least the quiet
        // time) and looks again: never a busy loop.
        Clock::time_point wakeAt = deadline;
        short events = POLLIN;
        if (whole) {
            wakeAt = lastArrival + quiet;
            events = 0;
        } else if (waiting > 0) {
            wakeAt = now + std::max(quiet, microseconds((count - waiting) * kCharacterTimeUs));
            events = 0;
        }
        wakeAt = std::min(wakeAt, deadline);
        const auto left = std::chrono::ceil<std::chrono::nanoseconds>(wakeAt - now).count();
        const timespec timeout{time_t(left / 1000000000), long(left % 1000000000)};
        // A hang-up is reported whatever the events asked for.
        pollfd fds[2] = {{m_hComm, events, 0}, {platform::interruptWakeDescriptor(), POLLIN, 0}};
        const int ready = ::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            ThrowSerialException();
        if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
            break; // the read that follows reports the line gone
        uint32_t nowWaiting = 0;
        if (!countWaiting(nowWaiting))
            break;
        if (nowWaiting != waiting) {
            waiting = nowWaiting;
            lastArrival = Clock::now();
        }
    }
    platform::throwIfInterrupted();
}

void CSerialPort::throwIfClosed() const
{
    if (m_hComm < 0)
        ThrowSerialException(EBADF);
}

void CSerialPort::readLineErrorCounters(bool report, uint32_t *errors)
{
    serial_icounter_struct counters{};
    if (::ioctl(m_hComm, TIOCGICOUNT, &counters) != 0) {
        const int error = errno;
        // Devices without a UART (pseudo-terminals, some USB adapters) keep
        // no counters: they have no line errors to report.
        if (report && !isUnsupported(error))
            ThrowSerialException(uint32_t(error));
        return;
    }
    // The counters only grow (and wrap); differences in unsigned arithmetic
    // stay right across a wrap.
    const auto grew = [](int now, uint32_t &last) {
        const bool moved = uint32_t(now) != last;
        last = uint32_t(now);
        return moved;
    };
    uint32_t found = 0;
    if (grew(counters.buf_overrun, m_nBufferOverrunCount))
        found |= RxOverflowError;
    if (grew(counters.overrun, m_nOverrunCount))
        found |= OverrunError;
    if (grew(counters.parity, m_nParityCount))
        found |= ParityError;
    if (grew(counters.frame, m_nFrameCount))
        found |= FramingError;
    if (grew(counters.brk, m_nBreakCount))
        found |= BreakError;
    if (errors)
        *errors = found;
}
