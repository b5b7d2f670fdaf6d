#include "platform/MsClock.h"

#include "platform/Interruption.h"

#include <ctime>
#include <mutex>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform
{

namespace
{

std::mutex s_handlerMutex;
WaitHandler s_handler;

// The kernel lets a poll() timeout of T end up to T/1000 late, whatever the
// thread's timer slack: 0.6 ms on every read wait of 625 ms, a dozen times
// per download. A timer descriptor armed at the deadline fires on time, and
// poll() on it with no timeout is still a plain sleep that the interruption's
// descriptor can end.
class DeadlineTimer
{
public:
    DeadlineTimer() : m_fd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}
    ~DeadlineTimer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeadlineTimer(const DeadlineTimer &) = delete;
    DeadlineTimer &operator=(const DeadlineTimer &) = delete;

    // Arms the timer at the deadline and returns its descriptor, or -1 when
    // the thread has no timer. steady_clock is CLOCK_MONOTONIC.
    int armAt(std::chrono::steady_clock::time_point deadline)
    {
        using namespace std::chrono;
        if (m_fd < 0)
            return -1;
        const auto since = duration_cast<nanoseconds>(deadline.time_since_epoch()).count();
        itimerspec when{};
        when.it_value = timespec{time_t(since / 1000000000), long(since % 1000000000)};
        return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0 ? m_fd : -1;
    }

private:
    int m_fd;
};

int armDeadlineTimer(std::chrono::steady_clock::time_point deadline)
{
    thread_local DeadlineTimer timer;
    return timer.armAt(deadline);
}

} // namespace

uint32_t TickCountMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

void SleepUntil(std::chrono::steady_clock::time_point deadline)
{
    // The wait also watches the interruption's descriptor, so that a signal
    // ends it at once (a signal handled just before a plain sleep began
    // would not).
    pollfd wake{interruptWakeDescriptor(), POLLIN, 0};
    for (;;) {
        if (interruptSignal() != 0)
            return;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        const int timer = armDeadlineTimer(deadline);
        if (timer >= 0) {
            pollfd fds[2] = {{timer, POLLIN, 0}, wake};
            ::poll(fds, wake.fd >= 0 ? 2 : 1, -1);
            continue;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const auto nanoseconds = std::chrono::ceil<std::chrono::nanoseconds>(left - seconds);
        const timespec timeout{time_t(seconds.count()), long(nanoseconds.count())};
        ::ppoll(&wake, wake.fd >= 0 ? 1 : 0, &timeout, nullptr);
    }
}

void setWaitHandler(WaitHandler handler)
{
    std::lock_guard lock(s_handlerMutex);
    s_handler = std::move(handler);
}

void WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    WaitHandler handler;
    {
        std::lock_guard lock(s_handlerMutex);
        handler = s_handler;
    }
    // The handler is called outside the lock: it may run an event loop in
    // which other code installs or removes a handler.
    if (handler && interruptSignal() == 0 && std::chrono::steady_clock::now() < deadline)
        handler(deadline);
    SleepUntil(deadline);
}

} // namespace platform
