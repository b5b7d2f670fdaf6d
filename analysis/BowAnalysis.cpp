/*
 * Reduces a recorded draw-force curve to its headline figures. One pass finds the peak and
 * full-draw rows, then a trapezoid sum up to full draw gives the stored energy.
 * dynamicEfficiencyPct divides an arrow's energy by that stored energy.
 */
#include "analysis/BowAnalysis.h"

namespace analysis
{

BowFigures bowFigures(const BfmCurve &curve)
{
    BowFigures figures;
    figures.samples = curve.sampleCount();
    if (curve.rows.isEmpty())
        return figures;

    const QList<BfmSample> &rows = curve.rows;
    int peak = 0;
    int full = 0;
    // Strict > keeps the first index on ties. Index 0, the baseline, is the starting candidate.
    for (int i = 1; i < rows.size(); ++i) {
        if (rows[i].weight > rows[peak].weight)
            peak = i;
        if (rows[i].distance > rows[full].distance)
            full = i;
    }
    figures.peakLb = rows[peak].weight;
    figures.peakIn = rows[peak].distance;
    figures.fullDrawIn = rows[full].distance;
    figures.holdingLb = rows[full].weight;
    figures.fullDrawRow = full;

    double inchPounds = 0.0;
    // Example: rows (0 in, 0 lb), (10, 20), (20, 40) sum to 100 + 300 = 400 in·lb, giving 33.33
    // ft·lb.
    for (int i = 1; i <= full; ++i)
        inchPounds +=
            (rows[i - 1].weight + rows[i].weight) / 2.0 * (rows[i].distance - rows[i - 1].distance);
    figures.storedEnergyFtLb = inchPounds / 12.0;

    if (figures.peakLb > 0.0) {
        figures.letoffPct = (figures.peakLb - figures.holdingLb) / figures.peakLb * 100.0;
        figures.sePerLb = figures.storedEnergyFtLb / figures.peakLb;
    }
    return figures;
}

std::optional<double> dynamicEfficiencyPct(double arrowKeFtLb, double storedEnergyFtLb)
{
    // The negated test also rejects NaN, as well as zero and negative stored energy.
    if (!(storedEnergyFtLb > 0.0))
        return std::nullopt;
    return arrowKeFtLb / storedEnergyFtLb * 100.0;
}

} // namespace analysis
