/*
 * Local time comes from a function held in a function-local static. When that function is empty,
 * LocalTimeNow falls back to localtime_r on the system clock.
 */
#include "platform/LocalTime.h"

namespace platform
{

namespace
{
std::function<std::tm()> &source()
{
    static std::function<std::tm()> installed;
    return installed;
}
} // namespace

std::tm LocalTimeNow()
{
    return source() ? source()() : SystemLocalTimeNow();
}

std::tm SystemLocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::function<std::tm()> localTimeSource()
{
    return source();
}

void setLocalTimeSource(std::function<std::tm()> newSource)
{
    source() = std::move(newSource);
}

} // namespace platform
