#pragma once

// What the user says of the projectile beside a file's shots: the weight of
// every string's bullet or arrow, a bow's arrow and its speed, and the arrows
// shot from a bow for its virtual mass.

#include "analysis/VirtualMass.h"

#include <QList>
#include <optional>

namespace analysis
{

struct ProjectileInput {
    std::optional<double> grains; // weight of the bullet or arrow
    std::optional<double> fps;    // arrow speed, for a bow force curve
    // Two or more arrows shot from the bow, for its virtual mass, and the
    // weight of an arrow whose speed is to be predicted from it.
    QList<ArrowShot> arrows;
    std::optional<double> predictGrains;
};

} // namespace analysis
