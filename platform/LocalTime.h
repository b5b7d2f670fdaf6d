#pragma once

#include <ctime>
#include <functional>

namespace platform
{

// The local wall-clock time that reports and logs are dated with. Tests put
// a fixed time in its place so that dated files can be compared exactly.
std::tm LocalTimeNow();
// The system clock's local time, whatever source is installed.
std::tm SystemLocalTimeNow();
void setLocalTimeSource(std::function<std::tm()> source); // empty: the system clock
// The source in force; empty for the system clock.
std::function<std::tm()> localTimeSource();

} // namespace platform
