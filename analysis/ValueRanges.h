#pragma once

// The range every number of a kind must lie in before Quorvel takes it,
// wherever it comes from: a file's line, a table cell, a command-line
// option. A value outside is refused with the reason; it never turns into a
// mean of "inf" or a prediction of 0.2 fps.
//
// The ranges hold every real measurement with room to spare and nothing a
// chronograph, a bow scale or a projectile could not be:
//   velocity   0.1 to 10,000 fps (the fastest rifle bullets are near
//              4,500 fps; slow arrows and paintballs well above 0.1)
//   mass       0.1 to 10,000 grains (airgun pellets to heavy arrows and slugs)
//   length     0 to 100 in (a bow's draw, a seating depth)
//   force      0 to 1,000 lb (a crossbow's draw weight is under 400 lb)

#include "analysis/Units.h"

#include <QString>

namespace analysis
{

struct ValueRange {
    double least; // inclusive
    double most;  // inclusive
};

// The range of a quantity in the unit's own units (fps, grains, in, lb).
ValueRange valueRange(Quantity quantity);

// Empty when `value` (in the unit's own units) is finite and within the
// quantity's range; otherwise why not, in the units of `system`:
// "1e+308 fps is not a velocity (0.1 to 10000 fps)".
QString outOfRangeReason(Quantity quantity, double value, UnitSystem system = UnitSystem::Unit);

} // namespace analysis
