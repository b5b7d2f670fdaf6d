#pragma once

#include "sim/Scenario.h"

#include <cmath>

namespace testsupport
{

// The unit of the golden files (tests/data/golden): two shot strings, and a
// bow force record of seven words (N = 7: three uninterpreted words, the
// baseline 0x011D and two samples, 0.1 inch further at 12.3 lb and 0.1 inch
// back at -12.3 lb).
inline sim::Scenario goldenUnit()
{
    sim::Scenario scenario;
    scenario.setShotStrings(
        {{301.2f, 0.0f, 299.5f}, {1234.5f, -5.0f, std::nanf(""), 280.25f, 0.04f}});
    scenario.setBfmWords({7, 0x1111, 0x2222, 0x3333, 0x011D, 0x107B, 0x087B});
    return scenario;
}

} // namespace testsupport
