#pragma once

// What a bowyer reads from a force curve beyond its peak and stored energy:
// how it compares with a straight-line spring (storage factor), how much of
// the draw's energy the limbs give back (hysteresis, from the let-down the
// unit records after full draw) and where the draw stacks (stiffness).

#include "analysis/BowAnalysis.h"

#include <QList>
#include <optional>

namespace analysis
{

// Stored energy / (1/2 x peak weight x power stroke / 12), the power stroke
// being full draw - the baseline row's distance. 1.0 for a straight-line
// spring, below for a stacking bow, above for a recurve or a compound.
// Empty when the peak or the power stroke is not above 0.
std::optional<double> storageFactor(const BfmCurve &curve, const BowFigures &figures);

struct Hysteresis {
    double letdownToIn = 0.0;  // the lowest distance the let-down reaches
    double drawFtLb = 0.0;     // the draw's energy from there to full draw
    double returnedFtLb = 0.0; // what the let-down gave back over that span
    double pct = 0.0;          // (draw - returned) / draw x 100
};

// The let-down: the rows after the first row at full draw, as a path that
// starts at that row. Over the span it covers (its lowest distance up to full
// draw) the draw's trapezoid sum, the draw interpolated linearly at the
// span's lower end, is compared with the let-down's. Empty with fewer than
// two let-down rows or when the draw stores nothing over the span.
std::optional<Hysteresis> hysteresis(const BfmCurve &curve, const BowFigures &figures);

// The rows of the let-down path (the first row at full draw, then the rows
// after it), for drawing the loop; empty when there is no let-down to show.
QList<BfmSample> letdownPath(const BfmCurve &curve, const BowFigures &figures);
// The draw rows clipped to [fromIn, full draw], interpolated at fromIn.
QList<BfmSample> drawOver(const BfmCurve &curve, const BowFigures &figures, double fromIn);

struct StiffnessPoint {
    double distance = 0.0; // inches
    double lbPerIn = 0.0;  // slope of weight over distance there
};

constexpr int kStiffnessHalfWindow = 2;

// Per draw row (baseline to the first row at full draw) the least-squares
// slope of weight over distance through the rows up to halfWindow either
// side of it, fewer at the ends: a straight-line spring gives its rate
// everywhere, and the draw stacking shows as the slope rising. Rows whose
// neighbours all share one distance have no slope and are left out.
QList<StiffnessPoint> stiffness(const BfmCurve &curve, const BowFigures &figures,
                                int halfWindow = kStiffnessHalfWindow);

} // namespace analysis
