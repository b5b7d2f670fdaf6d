#pragma once

// How many shots a load test needs, before it is shot:
//  - to know a load's mean within ±H at 95 %: the least n ≥ 2 with
//    t(0.975, n − 1)·S/√n ≤ H, S the SD the load is expected to have;
//  - to tell two loads D apart: the least n shots per load whose two-sided
//    two-sample t test at 5 % (equal shots and equal SD S in both, df =
//    2(n − 1), noncentrality D/(S·√(2/n))) has at least the asked power,
//    from the noncentral t distribution.
// Either answer is refused, with the reason, when it would take more than
// kMostPlannedShots shots (per load), or when S, H or D is not a finite
// number above 0 or the power not between 0 and 1; nothing is searched
// without end.

#include <QString>
#include <optional>

namespace analysis
{

// The most shots (per load) a plan may ask for: no test fired from one
// chronograph comes near it, and every search stops there.
inline constexpr int kMostPlannedShots = 100000;
// The power a comparison is planned for when none is asked.
inline constexpr double kDefaultPlannedPower = 0.8;

struct PrecisionPlan {
    int shots = 0;
    double halfWidth = 0.0; // the ±half-width of the 95 % interval those shots give
};

struct DetectionPlan {
    int shotsPerLoad = 0;
    double power = 0.0; // the power reached, at least the one asked
};

// The half-width of the 95 % interval of a mean of `shots` shots (≥ 2) of SD `sd`.
double meanHalfWidth95(int shots, double sd);
// The power of the two-sided two-sample t test at 5 % with `shotsPerLoad`
// (≥ 2) shots per load, each of SD `sd`, when the means lie `difference` apart.
double powerToTellApart(int shotsPerLoad, double sd, double difference);

// None, with `refusal` set, for what cannot be planned (see above).
std::optional<PrecisionPlan> planForPrecision(double sd, double within, QString &refusal);
std::optional<DetectionPlan> planForDetection(double sd, double difference, double power,
                                              QString &refusal);

// The plans in plain words, the same wherever they are shown, e.g. "18 shots
// give the mean within ±5 fps at 95 % when the SD is 10 fps." and "24 shots
// per load tell loads 10 fps apart (two-sided test at 5 %, power 0.80
// reached 0.806) when each has an SD of 12 fps."
// `sd`, `within` and `difference` are in fps; `unit` names the unit they are
// said in, `perFps` converts to it, and `decimals` rounds them (-1: as given).
QString precisionSentence(const PrecisionPlan &plan, double sd, double within);
QString detectionSentence(const DetectionPlan &plan, double sd, double difference, double power,
                          const QString &unit = QStringLiteral("fps"), double perFps = 1.0,
                          int decimals = -1);

// The SD two strings share, from their SDs weighted by their degrees of
// freedom: √(((n₁ − 1)s₁² + (n₂ − 1)s₂²)/(n₁ + n₂ − 2)); both need n ≥ 2.
double pooledSd(int n1, double sd1, int n2, double sd2);

} // namespace analysis
