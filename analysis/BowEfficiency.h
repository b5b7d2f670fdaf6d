#pragma once

// Whether a bow's dynamic efficiency, worked out from the arrow weight and
// speed that the user gives, can be real. An arrow cannot leave the bow with
// more energy than the bow stored, so a figure above 100 % means that the
// weight or the speed is wrong (grains typed for grams, a speed of another
// arrow), and is not shown as if it were a measurement.

#include <QString>

#include <optional>

namespace analysis
{

struct DynamicEfficiency {
    // The efficiency in per cent, when it can be real.
    std::optional<double> pct;
    // The figure as worked out, also when it cannot be real.
    std::optional<double> computedPct;
    // Why the figure cannot be real, for the user; empty when it can.
    QString impossible;
    bool isImpossible() const { return !impossible.isEmpty(); }
};

// The arrow's kinetic energy over the bow's stored energy; empty when no
// energy is stored, impossible above 100 %.
DynamicEfficiency dynamicEfficiency(double arrowKeFtLb, double storedEnergyFtLb);

} // namespace analysis
