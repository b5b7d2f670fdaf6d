#pragma once

// Whether two strings (two loads) really differ: the difference of their
// means with its 95 % interval and the two-sided p of Welch's test, and the
// ratio of their SDs with its 95 % interval and the two-sided p of the F
// test. Always the second against the first.

#include "analysis/Uncertainty.h"

#include <QList>
#include <QString>
#include <optional>

namespace analysis
{

struct StringComparison {
    // mean₂ − mean₁, with Welch's standard error √(s₁²/n₁ + s₂²/n₂) and the
    // Welch–Satterthwaite degrees of freedom. Interval and p are none when
    // both SDs are 0 (no spread to measure the difference against).
    double meanDiff = 0.0;
    std::optional<Interval> meanDiffCi95;
    std::optional<double> pMean;
    // s₂ / s₁: F = s₂²/s₁² on n₂ − 1 and n₁ − 1 degrees of freedom; the
    // interval F / F(0.975) .. F / F(0.025), square-rooted. None when the
    // first SD is 0 (no ratio to it).
    std::optional<double> sdRatio;
    std::optional<Interval> sdRatioCi95;
    std::optional<double> pSd;
    // The two strings hold the same velocities (in any order): nothing can
    // differ.
    bool sameShots = false;
};

// Both strings need 2 shots or more; none otherwise.
std::optional<StringComparison> compareStrings(const QList<double> &first,
                                               const QList<double> &second);

// The comparison in plain words, one sentence from a capital letter to a
// full stop, the same in the window and on the command line, e.g. "The
// second load is 37.0 fps slower (95 % interval 26.0 to 48.0 fps slower);
// the SDs do not differ measurably (second / first 0.93, 95 % interval 0.61
// to 1.41)." A difference counts when its 95 % interval leaves out 0 (the
// ratio: 1); one that does not is "no measurable difference", with the
// interval. `unit` names the velocities' unit, `perFps` converts to it.
QString comparisonSentence(const StringComparison &comparison, const QString &unit = "fps",
                           double perFps = 1.0);

} // namespace analysis
