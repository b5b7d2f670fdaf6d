/*
 * Keeps the raw efficiency from dynamicEfficiencyPct in computedPct and copies it into pct only
 * when it is at most 100 %; when there is no figure, all three fields stay empty.
 */
#include "analysis/BowEfficiency.h"

#include "analysis/BowAnalysis.h"

namespace analysis
{

DynamicEfficiency dynamicEfficiency(double arrowKeFtLb, double storedEnergyFtLb)
{
    DynamicEfficiency result;
    result.computedPct = dynamicEfficiencyPct(arrowKeFtLb, storedEnergyFtLb);
    if (!result.computedPct)
        return result;
    // Exactly 100 % still passes, and 100.04 % is refused, its message reading "100.0 %".
    if (*result.computedPct > 100.0) {
        result.impossible =
            QStringLiteral("%1 % cannot be: an arrow cannot carry more energy than the bow "
                           "stored; check the arrow weight and speed")
                .arg(*result.computedPct, 0, 'f', 1);
        return result;
    }
    result.pct = result.computedPct;
    return result;
}

} // namespace analysis
