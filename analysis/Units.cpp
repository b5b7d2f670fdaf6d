/*
 * Converts values between the unit's own units and metric with one factor per quantity. convert
 * multiplies by that factor for display, and toUnitUnits divides by it for typed input. unitName
 * gives each system's label. In the unit system both conversions return the value unchanged.
 */
#include "analysis/Units.h"

namespace analysis
{

namespace
{
double metricFactor(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Velocity:
        return kMetresPerSecondPerFps;
    case Quantity::Force:
        return kKilogramsPerPound;
    case Quantity::Length:
        return kCentimetresPerInch;
    case Quantity::Mass:
        return kGramsPerGrain;
    case Quantity::Energy:
        return kJoulesPerFootPound;
    case Quantity::Momentum:
        return kNewtonSecondsPerSlugFtS;
    case Quantity::EnergyPerForce:
        // Energy per force converts the energy and divides by the force factor: 1 ft·lb/lb ≈
        // 1.3558 / 0.4536 ≈ 2.989 J/kg.
        return kJoulesPerFootPound / kKilogramsPerPound;
    }
    // Reached only for a value outside the enum's cases; a factor of 1 leaves that value
    // unchanged.
    return 1.0;
}
} // namespace

double convert(Quantity quantity, double value, UnitSystem system)
{
    return system == UnitSystem::Metric ? value * metricFactor(quantity) : value;
}

double toUnitUnits(Quantity quantity, double value, UnitSystem system)
{
    return system == UnitSystem::Metric ? value / metricFactor(quantity) : value;
}

QString unitName(Quantity quantity, UnitSystem system)
{
    const bool metric = system == UnitSystem::Metric;
    switch (quantity) {
    case Quantity::Velocity:
        return metric ? QStringLiteral("m/s") : QStringLiteral("fps");
    case Quantity::Force:
        return metric ? QStringLiteral("kg") : QStringLiteral("lb");
    case Quantity::Length:
        return metric ? QStringLiteral("cm") : QStringLiteral("in");
    case Quantity::Mass:
        return metric ? QStringLiteral("g") : QStringLiteral("gr");
    case Quantity::Energy:
        return metric ? QStringLiteral("J") : QStringLiteral("ft·lb");
    case Quantity::Momentum:
        return metric ? QStringLiteral("N·s") : QStringLiteral("slug·ft/s");
    case Quantity::EnergyPerForce:
        return metric ? QStringLiteral("J/kg") : QStringLiteral("ft·lb/lb");
    }
    // An empty name for a value outside the enum's cases.
    return QString();
}

} // namespace analysis
