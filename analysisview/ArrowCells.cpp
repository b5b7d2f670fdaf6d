/*
 * Turns an arrow's weight and speed into the texts its table cells show: the weight and speed in
 * the units shown, the kinetic energy, and the bow's dynamic efficiency with that arrow. When the
 * efficiency cannot be real, its cell says so in red and gives the reason in a tooltip.
 */
#include "analysisview/ArrowCells.h"

#include "analysis/ShotStatistics.h"
#include "analysisview/TableCells.h"

#include <QColor>

namespace analysisview
{

namespace
{

// Metric weights and speeds show two decimals, other units one.
int arrowDecimals(analysis::UnitSystem units)
{
    return units == analysis::UnitSystem::Metric ? 2 : 1;
}

} // namespace

// Energy always shows two decimals, whatever the units.
QString ArrowFigures::EnergyText(analysis::UnitSystem units) const
{
    return shownText(analysis::Quantity::Energy, energyFtLb, 2, units);
}

// The efficiency shows one decimal, or words when it cannot be real.
QString ArrowFigures::EfficiencyText() const
{
    return efficiency.isImpossible() ? QStringLiteral("not possible")
                                     : fixedText(efficiency.pct, 1);
}

QVariant ArrowFigures::EfficiencyToolTip() const
{
    return efficiency.isImpossible()
               ? QVariant(QStringLiteral("Dynamic efficiency ") + efficiency.impossible)
               : QVariant();
}

QVariant ArrowFigures::EfficiencyForeground() const
{
    return efficiency.isImpossible() ? QVariant(QColor(0xc0, 0x00, 0x00)) : QVariant();
}

// Both figures stay empty unless the weight is above 0 and a speed is given. The efficiency then
// compares the arrow's kinetic energy with the bow's stored energy.
ArrowFigures arrowFigures(double grains, std::optional<double> fps, double storedEnergyFtLb)
{
    ArrowFigures arrow;
    if (grains > 0.0 && fps) {
        arrow.energyFtLb = analysis::kineticEnergyFtLb(grains, *fps);
        arrow.efficiency = analysis::dynamicEfficiency(*arrow.energyFtLb, storedEnergyFtLb);
    }
    return arrow;
}

// A weight of 0 means not given and leaves the cell empty.
QString arrowWeightText(double grains, analysis::UnitSystem units)
{
    return grains > 0.0 ? shownText(analysis::Quantity::Mass, grains, arrowDecimals(units), units)
                        : QString();
}

QString arrowSpeedText(std::optional<double> fps, analysis::UnitSystem units)
{
    // A speed is typed here: none given leaves the cell empty to type in.
    return fps ? shownText(analysis::Quantity::Velocity, fps, arrowDecimals(units), units)
               : QString();
}

} // namespace analysisview
