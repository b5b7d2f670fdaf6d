#pragma once

// The millisecond clock and the waits of the serial layer.
//
// Every wait sleeps: a download's pauses (hundreds of milliseconds between a
// request and its answer) must not keep a core busy. The window can install a
// wait handler so that long waits keep it painting.

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform
{

// Milliseconds on the monotonic clock, truncated to 32 bits: it wraps like a
// 32-bit counter, so differences taken as uint32_t stay right across a wrap.
uint32_t TickCountMs();

// Sleeps until the monotonic clock has reached the deadline (early wake-ups
// cannot shorten it). Returns at once when the deadline has passed, and as
// soon as the program is interrupted (platform/Interruption.h).
void SleepUntil(std::chrono::steady_clock::time_point deadline);

// A wait handler runs the caller's own wait (for example, an event loop that
// keeps the window painting) and must return at or after the deadline.
using WaitHandler = std::function<void(std::chrono::steady_clock::time_point deadline)>;

// Installs the handler for all threads; an empty function removes it.
void setWaitHandler(WaitHandler handler);

// Waits until the deadline: through the handler when one is installed, then
// sleeps out whatever is left, so the deadline holds even if the handler
// returns early. An interruption ends the wait at once.
void WaitUntil(std::chrono::steady_clock::time_point deadline);

} // namespace platform
