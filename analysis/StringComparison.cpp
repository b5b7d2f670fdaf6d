#include "analysis/StringComparison.h"

// A quantile that cannot be computed is NaN, which the figures turn into
// none, rather than an exception that would end the program.
#define BOOST_MATH_DOMAIN_ERROR_POLICY ignore_error
#define BOOST_MATH_OVERFLOW_ERROR_POLICY ignore_error
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace analysis
{

namespace
{

void compareMeans(const StringStatistics &a, const StringStatistics &b, StringComparison &result)
{
    result.meanDiff = *b.mean - *a.mean;
    const double va = *a.sd * *a.sd / a.n;
    const double vb = *b.sd * *b.sd / b.n;
    const double se = std::sqrt(va + vb);
    const double df = (va + vb) * (va + vb) / (va * va / (a.n - 1) + vb * vb / (b.n - 1));
    // Velocities too large to square (no chronograph's) give no interval
    // rather than a distribution of no degrees of freedom.
    if (!(se > 0.0) || !std::isfinite(se) || !std::isfinite(df) || !(df > 0.0))
        return;
    const boost::math::students_t_distribution<double> t(df);
    const double half = boost::math::quantile(t, 0.975) * se;
    result.meanDiffCi95 = Interval{result.meanDiff - half, result.meanDiff + half};
    result.pMean =
        2.0 * boost::math::cdf(boost::math::complement(t, std::fabs(result.meanDiff) / se));
}

void compareSds(const StringStatistics &a, const StringStatistics &b, StringComparison &result)
{
    const double f = (*b.sd * *b.sd) / (*a.sd * *a.sd);
    if (!(*a.sd > 0.0) || !std::isfinite(f))
        return;
    result.sdRatio = std::sqrt(f);
    const boost::math::fisher_f_distribution<double> dist(b.n - 1, a.n - 1);
    result.sdRatioCi95 = Interval{std::sqrt(f / boost::math::quantile(dist, 0.975)),
                                  std::sqrt(f / boost::math::quantile(dist, 0.025))};
    const double below = boost::math::cdf(dist, f);
    const double above = boost::math::cdf(boost::math::complement(dist, f));
    result.pSd = std::min(1.0, 2.0 * std::min(below, above));
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

std::optional<StringComparison> compareStrings(const QList<double> &first,
                                               const QList<double> &second)
{
    const StringStatistics a = stringStatistics(first);
    const StringStatistics b = stringStatistics(second);
    if (a.n < 2 || b.n < 2)
        return std::nullopt;
    StringComparison result;
    compareMeans(a, b, result);
    compareSds(a, b, result);
    return result;
}

QString comparisonSentence(const StringComparison &c, const QString &unit, double perFps)
{
    const double diff = c.meanDiff * perFps;
    const QString direction = diff < 0 ? QStringLiteral("slower") : QStringLiteral("faster");
    QString means;
    if (!c.meanDiffCi95) {
        means = QStringLiteral("the second load is %1 %2 %3 (no spread to measure it against)")
                    .arg(number(std::fabs(diff), 1), unit, direction);
    } else {
        // The interval in the sentence's own direction: "slower (26 to 48)".
        double low = c.meanDiffCi95->low * perFps, high = c.meanDiffCi95->high * perFps;
        if (diff < 0)
            std::tie(low, high) = std::pair(-high, -low);
        const QString interval = QStringLiteral("%1 to %2").arg(number(low, 1), number(high, 1));
        means = c.meanDiffCi95->contains(0.0)
                    ? QStringLiteral("the means do not differ measurably (the second load is "
                                     "%1 %2 %3, %4)")
                          .arg(number(std::fabs(diff), 1), unit, direction, interval)
                    : QStringLiteral("the second load is %1 %2 %3 (%4)")
                          .arg(number(std::fabs(diff), 1), unit, direction, interval);
    }
    QString sds;
    if (!c.sdRatio) {
        sds = QStringLiteral("the first SD is 0, so the SDs cannot be compared");
    } else {
        const QString ratio = number(*c.sdRatio, 2);
        const QString interval =
            QStringLiteral("%1 to %2")
                .arg(number(c.sdRatioCi95->low, 2), number(c.sdRatioCi95->high, 2));
        sds = c.sdRatioCi95->contains(1.0)
                  ? QStringLiteral("the SDs do not differ measurably (ratio %1, %2)")
                        .arg(ratio, interval)
                  : QStringLiteral("the second SD is %1 times the first (%2)").arg(ratio, interval);
    }
    return means + QStringLiteral("; ") + sds;
}

} // namespace analysis
