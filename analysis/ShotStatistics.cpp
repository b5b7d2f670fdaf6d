/*
 * Computes a shot string's count, mean, extremes, extreme spread and sample SD, and a projectile's
 * energy, momentum and power factor from its grains and fps.
 */
#include "analysis/ShotStatistics.h"

#include <algorithm>
#include <cmath>

namespace analysis
{

StringStatistics stringStatistics(const QList<double> &velocities)
{
    StringStatistics stats;
    stats.n = int(velocities.size());
    // An empty string returns with n 0 and every optional figure left empty.
    if (velocities.isEmpty())
        return stats;
    double sum = 0.0;
    for (double v : velocities)
        sum += v;
    const double mean = sum / stats.n;
    const auto [low, high] = std::minmax_element(velocities.cbegin(), velocities.cend());
    stats.mean = mean;
    stats.min = *low;
    stats.max = *high;
    stats.es = *high - *low;
    // With one shot, sd stays empty, because n − 1 would divide by zero.
    if (stats.n > 1) {
        double squares = 0.0;
        for (double v : velocities)
            squares += (v - mean) * (v - mean);
        stats.sd = std::sqrt(squares / (stats.n - 1));
    }
    return stats;
}

double kineticEnergyFtLb(double grains, double fps)
{
    return grains * fps * fps / 450240.0;
}

double momentumSlugFtS(double grains, double fps)
{
    return grains * fps / 225218.0;
}

double powerFactor(double grains, double fps)
{
    return grains * fps / 1000.0;
}

} // namespace analysis
