#pragma once

// How sure the figures of a shot string are: the 95 % intervals of its mean
// and its SD, the shots that a stated test flags as outliers, and the figures
// of a string with shots taken out. The quantiles are computed (Boost.Math),
// not tabled, so every n has its exact interval.

#include "analysis/ShotStatistics.h"

#include <QList>
#include <optional>

namespace analysis
{

struct Interval {
    double low = 0.0;
    double high = 0.0;
    bool contains(double value) const { return low <= value && value <= high; }
};

// mean ± t(0.975, n − 1) · s / √n. None for fewer than 2 shots.
std::optional<Interval> meanInterval95(const QList<double> &velocities);
// s · √((n − 1) / χ²(0.975, n − 1)) to s · √((n − 1) / χ²(0.025, n − 1)).
// None for fewer than 2 shots and for an SD of 0, which no interval scales.
std::optional<Interval> sdInterval95(const QList<double> &velocities);

// The two-sided Grubbs test's critical value for n values at level alpha:
// (n − 1) / √n · √(t² / (n − 2 + t²)), t = t(1 − alpha / (2n), n − 2). n ≥ 3.
double grubbsCritical(int n, double alpha = 0.05);
// The repeated two-sided Grubbs test at alpha 0.05: while 3 or more values
// remain and their SD is above 0, the one farthest from their mean (the first
// of equals) is flagged and set aside when its G = |x − mean| / s exceeds the
// critical value; then the test runs again on the rest. The flagged values'
// indexes (0-based), ascending.
QList<int> grubbsOutliers(const QList<double> &velocities);

// A string's figures with the shots the user took out left out of them. Shot
// numbers are 1-based positions in the string's own order (the file's).
struct StringFigures {
    StringStatistics stats; // of the shots kept
    std::optional<Interval> meanCi95;
    std::optional<Interval> sdCi95;
    QList<int> outliers; // shot numbers flagged among those kept, ascending
    QList<int> excluded; // shot numbers taken out, ascending, each once
};

// The shots kept: all but those taken out (1-based shot numbers).
QList<double> keptShots(const QList<double> &velocities, const QList<int> &excludedShots);
// Shot numbers outside 1..size are ignored (the caller refuses them first).
StringFigures stringFigures(const QList<double> &velocities, const QList<int> &excludedShots = {});

} // namespace analysis
