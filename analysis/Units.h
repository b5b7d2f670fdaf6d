#pragma once

// The units figures are shown in: as the unit gives them (fps, lb, in,
// grains, ft·lb) or metric. Files always keep the unit's own units; only the
// display converts.

#include <QString>

namespace analysis
{

enum class UnitSystem { Unit, Metric };

enum class Quantity {
    Velocity,       // fps     | m/s
    Force,          // lb      | kg (kilogram-force)
    Length,         // in      | cm
    Mass,           // grains  | g
    Energy,         // ft·lb   | J
    Momentum,       // slug·ft/s | N·s
    EnergyPerForce, // ft·lb/lb  | J/kg
};

// Metric factors per unit of the chronograph's own units.
inline constexpr double kMetresPerSecondPerFps = 0.3048;
inline constexpr double kKilogramsPerPound = 0.45359237;
inline constexpr double kCentimetresPerInch = 2.54;
inline constexpr double kGramsPerGrain = 0.06479891;
inline constexpr double kJoulesPerFootPound = 1.3558179483;
// A slug·ft/s is a pound-force second: 0.45359237 kg x 9.80665 m/s^2.
inline constexpr double kNewtonSecondsPerSlugFtS = 0.45359237 * 9.80665;

// A value given in the unit's units, in `system`.
double convert(Quantity quantity, double value, UnitSystem system);
// The inverse: a value typed in `system`, in the unit's units.
double toUnitUnits(Quantity quantity, double value, UnitSystem system);
QString unitName(Quantity quantity, UnitSystem system);

} // namespace analysis
