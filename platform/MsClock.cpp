#include "platform/MsClock.h"

#include "platform/Interruption.h"

#include <ctime>
#include <mutex>
#include <poll.h>

namespace platform
{

namespace
{

std::mutex s_handlerMutex;
WaitHandler s_handler;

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
