/*
 * Drops inputs without velocities and stable-sorts the rest by value. It then records each rung's
 * statistics and each neighbouring step's mean change, marks a step flat when the Welch 95 %
 * interval of the difference contains zero, and merges consecutive flat steps into stretches.
 */
#include "analysis/Ladder.h"

#include <algorithm>

namespace analysis
{

Ladder ladder(const QList<LadderInput> &inputs)
{
    QList<LadderInput> sorted;
    for (const LadderInput &input : inputs) {
        if (!input.velocities.isEmpty())
            sorted.append(input);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LadderInput &a, const LadderInput &b) { return a.value < b.value; });
    Ladder result;
    for (const LadderInput &input : sorted) {
        result.rungs.append(LadderRung{input.value, input.id, stringStatistics(input.velocities),
                                       meanInterval95(input.velocities)});
    }
    for (int i = 0; i + 1 < sorted.size(); ++i) {
        LadderStep step;
        step.meanStep = *result.rungs.at(i + 1).stats.mean - *result.rungs.at(i).stats.mean;
        const std::optional<StringComparison> comparison =
            compareStrings(sorted.at(i).velocities, sorted.at(i + 1).velocities);
        step.flat =
            comparison && comparison->meanDiffCi95 && comparison->meanDiffCi95->contains(0.0);
        result.steps.append(step);
        if (!step.flat)
            continue;
        // A flat step from rung i extends the last stretch when that stretch ends at rung i: flat
        // steps 0–1 and 1–2 give the single stretch {0, 2}.
        if (!result.flatStretches.isEmpty() && result.flatStretches.last().second == i)
            result.flatStretches.last().second = i + 1;
        else
            result.flatStretches.append({i, i + 1});
    }
    return result;
}

} // namespace analysis
