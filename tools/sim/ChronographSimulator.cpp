#include "sim/ChronographSimulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim
{

namespace
{

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A frame whose rest has not come within this time is given up: its sender
// has gone away mid-frame, and the next client must not have its first bytes
// taken as the rest of the old frame. The PC sends a frame's bytes about a
// millisecond apart, so this leaves a wide margin.
constexpr milliseconds PartialFrameTimeout{1000};

// How long an answer may wait for room on the line (a client that never
// reads) before the rest of it is dropped, as a real unit's UART would.
constexpr milliseconds SendTimeout{1000};

// One character at 115200 baud, 8 data bits, parity and one stop bit.
constexpr std::chrono::nanoseconds LineCharacterTime{11'000'000'000 / 115200};

int pollTimeout(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    return int(std::max<milliseconds::rep>(0, left.count()));
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ChronographSimulator::ChronographSimulator(Scenario scenario, Faults faults)
    : m_scenario(std::move(scenario)), m_faults(std::move(faults))
{
}

ChronographSimulator::~ChronographSimulator()
{
    stop();
}

bool ChronographSimulator::start(std::string *error)
{
    const auto fail = [&](const std::string &step) {
        const int code = errno;
        closeLine();
        closeFd(m_wakeRead);
        closeFd(m_wakeWrite);
        if (error)
            *error = step + ": " + std::strerror(code);
        return false;
    };
    if (m_thread.joinable()) {
        if (error)
            *error = "the simulator is already running";
        return false;
    }

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return fail("cannot make a pseudo-terminal");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail("cannot unlock the pseudo-terminal");
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return fail("cannot name the pseudo-terminal");

    // Holding the client's side open ourselves keeps the line up while no
    // client has it: otherwise the master would read as hung up (EIO) every
    // time a client closes, and its state would be lost between clients.
    m_heldSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_heldSlave < 0)
        return fail(std::string("cannot open ") + name);
    termios settings{};
    if (::tcgetattr(m_heldSlave, &settings) != 0)
        return fail("cannot read the line settings");
    // Raw, so that answers reach the client unaltered and the client's
    // frames are not echoed back to us even before it sets its own line.
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::cfsetspeed(&settings, B115200);
    if (::tcsetattr(m_heldSlave, TCSANOW, &settings) != 0)
        return fail("cannot make the line raw");

    const int flags = ::fcntl(m_master, F_GETFL);
    if (flags < 0 || ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("cannot make the line non-blocking");
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("cannot make a pipe");
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];

    {
        std::lock_guard lock(m_mutex);
        m_devicePath = name;
        m_running = true;
        m_hungUp = false;
    }
    m_answered = 0;
    m_hangUpRequested = false;
    m_assembler = FrameAssembler();
    m_thread = std::thread(&ChronographSimulator::serve, this);
    return true;
}

void ChronographSimulator::stop()
{
    if (m_thread.joinable()) {
        const char wake = 's';
        [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &wake, 1);
        m_thread.join();
    }
    closeLine();
    closeFd(m_wakeRead);
    closeFd(m_wakeWrite);
    std::lock_guard lock(m_mutex);
    m_running = false;
}

void ChronographSimulator::hangUp()
{
    m_hangUpRequested = true;
    const char wake = 'h';
    if (m_wakeWrite >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &wake, 1);
    }
}

bool ChronographSimulator::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool ChronographSimulator::hasHungUp() const
{
    std::lock_guard lock(m_mutex);
    return m_hungUp;
}

std::string ChronographSimulator::devicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_devicePath;
}

std::vector<ReceivedFrame> ChronographSimulator::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

std::vector<std::vector<uint8_t>> ChronographSimulator::frameBytes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<uint8_t>> bytes;
    for (const ReceivedFrame &frame : m_frames) {
        if (frame.recognised)
            bytes.push_back(frame.bytes);
    }
    return bytes;
}

void ChronographSimulator::clearFrames()
{
    std::lock_guard lock(m_mutex);
    m_frames.clear();
}

bool ChronographSimulator::waitForFrames(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_framesChanged.wait_for(lock, timeout, [&] { return m_frames.size() >= count; });
}

void ChronographSimulator::setFaults(const Faults &faults)
{
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

Faults ChronographSimulator::faults() const
{
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void ChronographSimulator::setScenario(Scenario scenario)
{
    std::lock_guard lock(m_mutex);
    m_scenario = std::move(scenario);
}

void ChronographSimulator::setFrameObserver(FrameObserver observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void ChronographSimulator::serve()
{
    Clock::time_point partialDeadline;
    uint8_t buffer[512];
    bool serving = true;
    while (serving) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        const int timeout = m_assembler.hasPartialFrame() ? pollTimeout(partialDeadline) : -1;
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || fds[1].revents != 0)
            break;
        if (ready == 0) {
            serving = handle(m_assembler.dropPartialFrame());
            continue;
        }
        if (!(fds[0].revents & POLLIN)) {
            // Hung up or failed with nothing to read: with our own hold on
            // the client's side this does not happen; leave rather than spin.
            break;
        }
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        for (FrameAssembler::Piece &piece : m_assembler.feed(buffer, size_t(got))) {
            serving = handle(std::move(piece));
            if (!serving)
                break;
        }
        partialDeadline = Clock::now() + PartialFrameTimeout;
    }
    if (m_hangUpRequested && m_master >= 0)
        dropLine();
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool ChronographSimulator::handle(FrameAssembler::Piece piece)
{
    ReceivedFrame frame{std::move(piece.bytes), Clock::now(), piece.recognised};
    Faults faults;
    std::vector<uint8_t> answer;
    FrameObserver observer;
    {
        std::lock_guard lock(m_mutex);
        // Noise that arrives byte by byte is one run of skipped bytes in the
        // transcript, up to the next frame.
        if (!frame.recognised && !m_frames.empty() && !m_frames.back().recognised) {
            ReceivedFrame &run = m_frames.back();
            run.bytes.insert(run.bytes.end(), frame.bytes.begin(), frame.bytes.end());
            run.at = frame.at;
        } else {
            m_frames.push_back(frame);
        }
        faults = m_faults;
        observer = m_observer;
        if (frame.recognised)
            answer = answerFor(frame.bytes, m_scenario, faults);
    }
    m_framesChanged.notify_all();
    if (observer)
        observer(frame);
    if (!frame.recognised)
        return true;
    if (faults.hangUpAfterFrames && m_answered >= *faults.hangUpAfterFrames) {
        dropLine();
        return false;
    }

    if (!answer.empty()) {
        if (faults.answerDelay.count() > 0 && !sleepUnlessStopped(faults.answerDelay))
            return false;
        send(answer, faults.lineRate);
    }
    ++m_answered;
    return true;
}

bool ChronographSimulator::sleepUnlessStopped(std::chrono::milliseconds duration)
{
    const Clock::time_point deadline = Clock::now() + duration;
    for (;;) {
        pollfd wake{m_wakeRead, POLLIN, 0};
        const int ready = ::poll(&wake, 1, pollTimeout(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0)
            return false; // stop() or hangUp() has been called
        if (Clock::now() >= deadline)
            return true;
    }
}

bool ChronographSimulator::sleepUntilUnlessStopped(Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return true;
        const timespec timeout{time_t(left.count() / 1000000000), long(left.count() % 1000000000)};
        pollfd wake{m_wakeRead, POLLIN, 0};
        const int ready = ::ppoll(&wake, 1, &timeout, nullptr);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0)
            return false; // stop() or hangUp() has been called
    }
}

void ChronographSimulator::send(const std::vector<uint8_t> &bytes, bool lineRate)
{
    size_t sent = 0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + SendTimeout;
    while (sent < bytes.size()) {
        // At the line's pace byte k is whole k + 1 character times after the
        // answer began; the times count from the start, so that a late wake
        // is made up rather than added to every later byte.
        size_t chunk = bytes.size() - sent;
        if (lineRate) {
            if (!sleepUntilUnlessStopped(start + (sent + 1) * LineCharacterTime))
                return;
            chunk = 1;
        }
        const ssize_t written = ::write(m_master, bytes.data() + sent, chunk);
        if (written > 0) {
            sent += size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return;
        pollfd fds[2] = {{m_master, POLLOUT, 0}, {m_wakeRead, POLLIN, 0}};
        const int ready = ::poll(fds, 2, pollTimeout(deadline));
        if (ready <= 0 || fds[1].revents != 0)
            return; // nobody reads, or we are being stopped: drop the rest
    }
}

void ChronographSimulator::dropLine()
{
    // Closing the master hangs up the client's side: its reads see end of
    // file and POLLHUP, its writes fail with EIO, as with a pulled adapter.
    closeLine();
    std::lock_guard lock(m_mutex);
    m_hungUp = true;
}

void ChronographSimulator::closeLine()
{
    closeFd(m_master);
    closeFd(m_heldSlave);
}

} // namespace sim
