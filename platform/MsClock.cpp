#include "platform/MsClock.h"

#include <cerrno>
#include <ctime>
#include <mutex>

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
    // std::chrono::steady_clock is CLOCK_MONOTONIC on Linux, so its epoch is
    // the one clock_nanosleep expects for an absolute time.
    static_assert(std::chrono::steady_clock::is_steady);
    const auto sinceEpoch = deadline.time_since_epoch();
    if (sinceEpoch.count() <= 0)
        return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds);
    timespec until{};
    until.tv_sec = time_t(seconds.count());
    until.tv_nsec = long(nanoseconds.count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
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
    if (handler && std::chrono::steady_clock::now() < deadline)
        handler(deadline);
    SleepUntil(deadline);
}

} // namespace platform
