#pragma once

// Figures of a shot string and of the projectile that made it.

#include <QList>
#include <optional>

namespace analysis
{

struct StringStatistics {
    int n = 0;
    // All empty for a string without shots; sd also for a string of one shot,
    // where the sample standard deviation is not defined.
    std::optional<double> mean;
    std::optional<double> sd; // sample standard deviation (n - 1)
    std::optional<double> es; // extreme spread, max - min
    std::optional<double> min;
    std::optional<double> max;
};

StringStatistics stringStatistics(const QList<double> &velocities);

// Kinetic energy in ft·lb of a projectile of `grains` at `fps`:
// grains x fps^2 / 450240 (7000 grains to the pound, 2 g = 64.348 ft/s^2).
double kineticEnergyFtLb(double grains, double fps);
// Momentum in slug·ft/s: grains x fps / 225218.
double momentumSlugFtS(double grains, double fps);
// The power factor of practical shooting: grains x fps / 1000.
double powerFactor(double grains, double fps);

} // namespace analysis
