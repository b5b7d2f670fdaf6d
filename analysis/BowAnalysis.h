#pragma once

// Figures of a bow's draw-force curve.

#include "analysis/BowCurve.h"

#include <optional>

namespace analysis
{

struct BowFigures {
    int samples = 0;         // sample rows, the baseline not counted
    double peakLb = 0.0;     // greatest weight of the curve
    double peakIn = 0.0;     // where it is first reached
    double fullDrawIn = 0.0; // the greatest distance reached
    double holdingLb = 0.0;  // the weight at the first row at full draw
    // (peak - holding) / peak x 100; empty when the peak is not above 0.
    std::optional<double> letoffPct;
    // Trapezoid sum of weight over distance, in the order recorded, from the
    // baseline row to the first row at full draw, / 12 (inch-pounds to
    // foot-pounds). Rows after it (the bow let down) are not counted.
    double storedEnergyFtLb = 0.0;
    // Stored energy per pound of peak weight; empty when the peak is not above 0.
    std::optional<double> sePerLb;
    // The index in the curve's rows of the first row at full draw, the end of
    // the stored-energy area.
    int fullDrawRow = 0;
};

// The curve must have its baseline row.
BowFigures bowFigures(const BfmCurve &curve);

// Dynamic efficiency: the arrow's kinetic energy over the stored energy, in
// per cent; empty when no energy is stored.
std::optional<double> dynamicEfficiencyPct(double arrowKeFtLb, double storedEnergyFtLb);

} // namespace analysis
