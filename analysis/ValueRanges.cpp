/*
 * Holds each quantity's accepted range in the unit's own units. A value outside it becomes a
 * sentence quoting the value and both bounds in the chosen system.
 */
#include "analysis/ValueRanges.h"

#include <cmath>

namespace analysis
{

ValueRange valueRange(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Velocity:
        return {0.1, 10000.0};
    case Quantity::Mass:
        return {0.1, 10000.0};
    case Quantity::Length:
        return {0.0, 100.0};
    case Quantity::Force:
        return {0.0, 1000.0};
    case Quantity::Energy:
    case Quantity::Momentum:
    case Quantity::EnergyPerForce:
        break;
    }
    return {0.0, 1e9}; // derived figures are computed, not typed or read
}

namespace
{

QString kindName(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Velocity:
        return QStringLiteral("a velocity");
    case Quantity::Mass:
        return QStringLiteral("a weight");
    case Quantity::Length:
        return QStringLiteral("a distance");
    case Quantity::Force:
        return QStringLiteral("a force");
    default:
        return QStringLiteral("a plausible value");
    }
}

} // namespace

QString outOfRangeReason(Quantity quantity, double value, UnitSystem system)
{
    const ValueRange range = valueRange(quantity);
    // Non-finite values are refused too; both bounds are inclusive.
    if (std::isfinite(value) && value >= range.least && value <= range.most)
        return QString();
    const QString unit = unitName(quantity, system);
    // The check is made in the unit's own units, and only the message converts. Example: 20000 fps
    // shown in metric reads "6096 m/s is not a velocity (0.03048 to 3048 m/s)".
    return QStringLiteral("%1 %2 is not %3 (%4 to %5 %2)")
        .arg(QString::number(convert(quantity, value, system), 'g', 6), unit, kindName(quantity),
             QString::number(convert(quantity, range.least, system), 'g', 6),
             QString::number(convert(quantity, range.most, system), 'g', 6));
}

} // namespace analysis
