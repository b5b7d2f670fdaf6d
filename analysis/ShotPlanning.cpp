#include "analysis/ShotPlanning.h"

// A quantile or probability that cannot be computed is NaN, which counts as
// "not enough", rather than an exception that would end the program.
#define BOOST_MATH_DOMAIN_ERROR_POLICY ignore_error
#define BOOST_MATH_OVERFLOW_ERROR_POLICY ignore_error
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <cmath>
#include <functional>

namespace analysis
{

namespace
{

bool isPositive(double value)
{
    return std::isfinite(value) && value > 0.0;
}

// The least n in 2 .. kMostPlannedShots for which `enough(n)` holds, which
// once it holds holds for every larger n; none when it does not hold at the
// cap. A bisection: some twenty evaluations whatever the answer.
std::optional<int> leastEnough(const std::function<bool(int)> &enough)
{
    if (!enough(kMostPlannedShots))
        return std::nullopt;
    int low = 1; // not enough (n = 1 is never asked)
    int high = kMostPlannedShots;
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (middle >= 2 && enough(middle))
            high = middle;
        else
            low = middle;
    }
    return high;
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// The decimals (2 to 6) that show `value` as it was given: 0.8 as "0.80",
// 0.95 as "0.95", 0.975 as "0.975".
int decimalsOf(double value)
{
    int decimals = 2;
    while (decimals < 6 && std::fabs(std::round(value * std::pow(10.0, decimals)) -
                                     value * std::pow(10.0, decimals)) > 1e-6)
        ++decimals;
    return decimals;
}

QString cappedReason(const QString &what)
{
    return QStringLiteral("%1 would take more than %2 shots; no plan is made for that many")
        .arg(what)
        .arg(kMostPlannedShots);
}

} // namespace

double meanHalfWidth95(int shots, double sd)
{
    const boost::math::students_t_distribution<double> t(shots - 1);
    return boost::math::quantile(t, 0.975) * sd / std::sqrt(double(shots));
}

double powerToTellApart(int shotsPerLoad, double sd, double difference)
{
    const double df = 2.0 * (shotsPerLoad - 1);
    const double critical =
        boost::math::quantile(boost::math::students_t_distribution<double>(df), 0.975);
    const double noncentrality = difference / (sd * std::sqrt(2.0 / shotsPerLoad));
    const boost::math::non_central_t_distribution<double> t(df, noncentrality);
    return boost::math::cdf(boost::math::complement(t, critical)) + boost::math::cdf(t, -critical);
}

std::optional<PrecisionPlan> planForPrecision(double sd, double within, QString &refusal)
{
    if (!isPositive(sd) || !isPositive(within)) {
        refusal = QStringLiteral("the SD and the half-width must be numbers above 0");
        return std::nullopt;
    }
    const std::optional<int> shots =
        leastEnough([&](int n) { return meanHalfWidth95(n, sd) <= within; });
    if (!shots) {
        refusal = cappedReason(QStringLiteral("the mean within ±%1 fps when the SD is %2 fps")
                                   .arg(number(within), number(sd)));
        return std::nullopt;
    }
    return PrecisionPlan{*shots, meanHalfWidth95(*shots, sd)};
}

std::optional<DetectionPlan> planForDetection(double sd, double difference, double power,
                                              QString &refusal)
{
    if (!isPositive(sd) || !isPositive(difference)) {
        refusal = QStringLiteral("the SD and the difference must be numbers above 0");
        return std::nullopt;
    }
    if (!(power > 0.0 && power < 1.0)) {
        refusal = QStringLiteral("the power must lie between 0 and 1 (such as 0.8)");
        return std::nullopt;
    }
    const std::optional<int> shots =
        leastEnough([&](int n) { return powerToTellApart(n, sd, difference) >= power; });
    if (!shots) {
        refusal = cappedReason(QStringLiteral("telling loads %1 fps apart at power %2 when each "
                                              "has an SD of %3 fps")
                                   .arg(number(difference), number(power), number(sd)));
        return std::nullopt;
    }
    return DetectionPlan{*shots, powerToTellApart(*shots, sd, difference)};
}

QString precisionSentence(const PrecisionPlan &plan, double sd, double within)
{
    return QStringLiteral("%1 shots give the mean within ±%2 fps at 95 % when the SD is %3 fps.")
        .arg(plan.shots)
        .arg(number(within), number(sd));
}

QString detectionSentence(const DetectionPlan &plan, double sd, double difference, double power,
                          const QString &unit, double perFps, int decimals)
{
    auto velocity = [&](double fps) {
        return decimals < 0 ? number(fps * perFps) : QString::number(fps * perFps, 'f', decimals);
    };
    // The power reached with one decimal more than the one asked, rounded
    // down: it never reads higher than it is, nor lower than the one asked.
    const int powerDecimals = decimalsOf(power);
    const double scale = std::pow(10.0, powerDecimals + 1);
    const double reached = std::floor(plan.power * scale + 1e-9) / scale;
    return QStringLiteral("%1 shots per load tell loads %2 %3 apart (two-sided test at 5 %, "
                          "power %4 reached %5) when each has an SD of %6 %3.")
        .arg(plan.shotsPerLoad)
        .arg(velocity(difference), unit, QString::number(power, 'f', powerDecimals),
             QString::number(reached, 'f', powerDecimals + 1), velocity(sd));
}

double pooledSd(int n1, double sd1, int n2, double sd2)
{
    return std::sqrt(((n1 - 1) * sd1 * sd1 + (n2 - 1) * sd2 * sd2) / (n1 + n2 - 2));
}

} // namespace analysis
