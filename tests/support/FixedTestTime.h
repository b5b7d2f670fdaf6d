#pragma once

#include <ctime>

namespace testsupport
{

// Tuesday, March 01, 2005 at 02:05:09 PM: the time every test file is dated.
inline std::tm fixedTestTime()
{
    std::tm time{};
    time.tm_year = 2005 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 1;
    time.tm_wday = 2;
    time.tm_yday = 59;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    time.tm_isdst = 0;
    return time;
}

} // namespace testsupport
