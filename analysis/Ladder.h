#pragma once

// A ladder: strings shot with one thing changed step by step (charge weight,
// seating depth, arrow weight), each with that value. Its rungs in the order
// of the value, the velocity step between neighbours, and the flat stretches
// where the velocity does not measurably change, the node a load is chosen
// from.

#include "analysis/StringComparison.h"

#include <QList>
#include <optional>

namespace analysis
{

struct LadderInput {
    double value = 0.0;       // the changed quantity, in the ladder's unit
    QList<double> velocities; // the shots kept, fps
    int id = 0;               // the caller's name for the string, carried through
};

struct LadderRung {
    double value = 0.0;
    int id = 0;
    StringStatistics stats;
    std::optional<Interval> meanCi95;
};

struct LadderStep {
    double meanStep = 0.0; // the upper rung's mean less the lower rung's
    // The step is smaller than the 95 % interval of the difference of the two
    // means (the Welch interval a comparison gives), so the two rungs do not
    // measurably differ. False where either rung has fewer than 2 shots or
    // neither spreads: nothing to measure against.
    bool flat = false;
};

struct Ladder {
    QList<LadderRung> rungs; // by value, rising; equal values in the order given
    QList<LadderStep> steps; // steps[i] from rungs[i] to rungs[i + 1]
    // Runs of neighbouring flat steps as [first rung, last rung], rising.
    QList<std::pair<int, int>> flatStretches;
};

// Rungs without shots are left out.
Ladder ladder(const QList<LadderInput> &inputs);

} // namespace analysis
