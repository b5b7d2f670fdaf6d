/*
 * Computes a string's 95 % intervals for its mean and its SD from Boost.Math quantiles, flags
 * outliers by repeating the Grubbs test, and builds StringFigures for a string with shots taken
 * out. stringFigures is the entry point. It cleans the excluded shot numbers, keeps the other
 * shots through keptShots, and computes statistics, intervals and outliers on the kept shots only.
 * It then maps the outlier indexes back to 1-based shot numbers in the full string.
 */
#include "analysis/Uncertainty.h"

// A quantile that cannot be computed is NaN, which the figures turn into
// none, rather than an exception that would end the program.
#define BOOST_MATH_DOMAIN_ERROR_POLICY ignore_error
#define BOOST_MATH_OVERFLOW_ERROR_POLICY ignore_error
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>

namespace analysis
{

namespace
{

double tQuantile(double p, double degreesOfFreedom)
{
    return boost::math::quantile(boost::math::students_t_distribution<double>(degreesOfFreedom), p);
}

double chiSquaredQuantile(double p, double degreesOfFreedom)
{
    return boost::math::quantile(boost::math::chi_squared_distribution<double>(degreesOfFreedom),
                                 p);
}

} // namespace

std::optional<Interval> meanInterval95(const QList<double> &velocities)
{
    const StringStatistics stats = stringStatistics(velocities);
    if (stats.n < 2)
        return std::nullopt;
    // Example: 5 shots with SD 10 give t(0.975, 4) ≈ 2.776 and half ≈ 2.776 · 10 / √5 ≈ 12.4.
    const double half = tQuantile(0.975, stats.n - 1) * *stats.sd / std::sqrt(double(stats.n));
    // A quantile that fails gives NaN, and velocities too large to sum give an infinite mean;
    // either way there is no interval.
    if (!std::isfinite(half) || !std::isfinite(*stats.mean))
        return std::nullopt;
    return Interval{*stats.mean - half, *stats.mean + half};
}

std::optional<Interval> sdInterval95(const QList<double> &velocities)
{
    const StringStatistics stats = stringStatistics(velocities);
    if (stats.n < 2 || !(*stats.sd > 0.0) || !std::isfinite(*stats.sd))
        return std::nullopt;
    const double df = stats.n - 1;
    // The upper χ² quantile gives the lower bound and the lower quantile gives the upper bound,
    // since a larger divisor shrinks the SD.
    return Interval{*stats.sd * std::sqrt(df / chiSquaredQuantile(0.975, df)),
                    *stats.sd * std::sqrt(df / chiSquaredQuantile(0.025, df))};
}

double grubbsCritical(int n, double alpha)
{
    // For n 3 the t distribution has one degree of freedom. grubbsOutliers calls this only while 3
    // or more values remain.
    const double t = tQuantile(1.0 - alpha / (2.0 * n), n - 2);
    return (n - 1) / std::sqrt(double(n)) * std::sqrt(t * t / (n - 2 + t * t));
}

QList<int> grubbsOutliers(const QList<double> &velocities)
{
    QList<int> remaining;
    for (int i = 0; i < velocities.size(); ++i)
        remaining.append(i);
    QList<int> flagged;
    // Each pass tests only the values still remaining; remaining maps their positions back to
    // indexes in velocities.
    while (remaining.size() >= 3) {
        QList<double> values;
        for (int i : remaining)
            values.append(velocities.at(i));
        const StringStatistics stats = stringStatistics(values);
        // Values that are all equal have SD 0 and no G to test, so the loop ends with what it has
        // already flagged.
        if (!(*stats.sd > 0.0) || !std::isfinite(*stats.sd))
            break;
        int farthest = 0;
        // The strict > keeps the first of values that lie equally far from the mean.
        for (int k = 1; k < values.size(); ++k) {
            if (std::fabs(values.at(k) - *stats.mean) >
                std::fabs(values.at(farthest) - *stats.mean))
                farthest = k;
        }
        const double g = std::fabs(values.at(farthest) - *stats.mean) / *stats.sd;
        // The negated comparison means a NaN critical value or NaN G stops the loop instead of
        // flagging a value.
        if (!(g > grubbsCritical(int(values.size()))))
            break;
        // takeAt removes the flagged position from remaining, so the next pass runs on the rest.
        flagged.append(remaining.takeAt(farthest));
    }
    // Values are flagged farthest first; sorting returns the indexes in ascending order.
    std::sort(flagged.begin(), flagged.end());
    return flagged;
}

QList<double> keptShots(const QList<double> &velocities, const QList<int> &excludedShots)
{
    QList<double> kept;
    for (int i = 0; i < velocities.size(); ++i) {
        // Shot numbers are 1-based, hence i + 1.
        if (!excludedShots.contains(i + 1))
            kept.append(velocities.at(i));
    }
    return kept;
}

StringFigures stringFigures(const QList<double> &velocities, const QList<int> &excludedShots)
{
    StringFigures figures;
    for (int shot : excludedShots) {
        // Numbers outside 1..size and repeats are dropped, so excluded holds each shot once.
        if (shot >= 1 && shot <= velocities.size() && !figures.excluded.contains(shot))
            figures.excluded.append(shot);
    }
    std::sort(figures.excluded.begin(), figures.excluded.end());
    const QList<double> kept = keptShots(velocities, figures.excluded);
    QList<int> keptNumbers;
    // keptNumbers[k] is the shot number of kept[k]. Example: shots 1 to 5 with shot 2 excluded
    // give 1, 3, 4, 5, so an outlier at index 1 is shot 3.
    for (int shot = 1; shot <= velocities.size(); ++shot) {
        if (!figures.excluded.contains(shot))
            keptNumbers.append(shot);
    }
    figures.stats = stringStatistics(kept);
    figures.meanCi95 = meanInterval95(kept);
    figures.sdCi95 = sdInterval95(kept);
    for (int index : grubbsOutliers(kept))
        figures.outliers.append(keptNumbers.at(index));
    return figures;
}

} // namespace analysis
