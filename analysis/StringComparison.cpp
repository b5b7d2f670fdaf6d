/*
 * Compares a second shot string with a first. compareStrings computes each string's statistics and
 * refuses strings of fewer than 2 shots. It then fills one StringComparison with the Welch
 * comparison of the means and the F-test ratio of the SDs, and notes whether both strings hold the
 * same velocities. comparisonSentence turns that result into one sentence: the clause from
 * meansClause and the clause from sdsClause, joined by a semicolon. When the spread gives no
 * usable error or ratio, the helpers return early and leave the interval and p empty, and the
 * clauses word those cases on their own.
 */
#include "analysis/StringComparison.h"

// A quantile that cannot be computed is NaN, which the figures turn into
// none, rather than an exception that would end the program.
#define BOOST_MATH_DOMAIN_ERROR_POLICY ignore_error
#define BOOST_MATH_OVERFLOW_ERROR_POLICY ignore_error
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>

namespace analysis
{

namespace
{

// Precondition: both strings have n ≥ 2, so mean and sd are set and n − 1 is never 0. Example: SD
// 10 over 10 shots against SD 12 over 10 shots gives va 10, vb 14.4, se ≈ 4.94 and df = 24.4² /
// (100/9 + 207.36/9) ≈ 17.4.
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
    // The half-width of the 95 % interval is the t quantile at 0.975 on df, times se.
    const double half = boost::math::quantile(t, 0.975) * se;
    result.meanDiffCi95 = Interval{result.meanDiff - half, result.meanDiff + half};
    // The two-sided p is twice the upper tail beyond |meanDiff| / se.
    result.pMean =
        2.0 * boost::math::cdf(boost::math::complement(t, std::fabs(result.meanDiff) / se));
}

// Same precondition as compareMeans. F puts the second variance over the first, so a first SD of 0
// makes f infinite or NaN; the function then returns with sdRatio, its interval and pSd left
// empty.
void compareSds(const StringStatistics &a, const StringStatistics &b, StringComparison &result)
{
    const double f = (*b.sd * *b.sd) / (*a.sd * *a.sd);
    if (!(*a.sd > 0.0) || !std::isfinite(f))
        return;
    result.sdRatio = std::sqrt(f);
    const boost::math::fisher_f_distribution<double> dist(b.n - 1, a.n - 1);
    // Dividing f by the upper F quantile gives the lower bound, and dividing by the lower quantile
    // gives the upper bound. The square roots turn the variance ratio into a ratio of SDs.
    result.sdRatioCi95 = Interval{std::sqrt(f / boost::math::quantile(dist, 0.975)),
                                  std::sqrt(f / boost::math::quantile(dist, 0.025))};
    const double below = boost::math::cdf(dist, f);
    const double above = boost::math::cdf(boost::math::complement(dist, f));
    // Two-sided p: twice the smaller of the two tails at f, held at most 1.
    result.pSd = std::min(1.0, 2.0 * std::min(below, above));
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Enough decimals (from `least`) that a value that is not 0 does not read as
// 0: a difference that is measurable must not be told as "0.0 fps".
int decimalsFor(double value, int least)
{
    // Example: 0.03 with least 1. Since 0.03 < 0.05, it takes 2 decimals; 0.03 is not below 0.005,
    // so it stops there and reads "0.03". The loop never goes past 6 decimals.
    int decimals = least;
    while (decimals < 6 && value != 0.0 && std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        ++decimals;
    return decimals;
}

// With its sign, "+1.6", "-1.6"; "0.0" for what rounds to nothing.
QString signedNumber(double value, int decimals)
{
    const QString text = number(value, decimals);
    // The test is on the printed text, not the value, so −0.04 at one decimal comes out as "0.0"
    // rather than "-0.0" or "+0.0".
    if (text.toDouble() == 0.0)
        return number(0.0, decimals);
    return value > 0 ? QLatin1Char('+') + text : text;
}

QString meansClause(const StringComparison &c, const QString &unit, double perFps)
{
    // perFps converts the fps difference, and below its interval, into the shown unit before any
    // wording is chosen.
    const double diff = c.meanDiff * perFps;
    const QString direction = diff < 0 ? QStringLiteral("slower") : QStringLiteral("faster");
    // There is no interval only when compareMeans returned early, because the spread gave no
    // usable standard error or degrees of freedom. The difference is then told without one.
    if (!c.meanDiffCi95) {
        const int decimals = decimalsFor(diff, 1);
        if (diff == 0.0)
            return QStringLiteral("the means are the same (neither string spreads)");
        return QStringLiteral("the second load is %1 %2 %3 (neither string spreads, so there is "
                              "no interval to measure it against)")
            .arg(number(std::fabs(diff), decimals), unit, direction);
    }
    const double low = c.meanDiffCi95->low * perFps, high = c.meanDiffCi95->high * perFps;
    if (c.meanDiffCi95->contains(0.0)) {
        // An interval of both signs: faster or slower cannot be told.
        return QStringLiteral("no measurable difference in the means (second minus first: %1 "
                              "%2, 95 % interval %3 to %4 %2)")
            .arg(signedNumber(diff, 1), unit, signedNumber(low, 1), signedNumber(high, 1));
    }
    // Both ends on the sentence's side: "slower (26.0 to 48.0 fps slower)".
    const double nearer = diff < 0 ? -high : low, farther = diff < 0 ? -low : high;
    // For a slower load both ends are negative, so they are negated and swapped: low −48 and high
    // −26 give nearer 26 and farther 48. The decimals follow the nearer end, the one closest to 0.
    const int decimals = decimalsFor(nearer, 1);
    return QStringLiteral("the second load is %1 %2 %3 (95 % interval %4 to %5 %2 %3)")
        .arg(number(std::fabs(diff), decimals), unit, direction, number(nearer, decimals),
             number(farther, decimals));
}

QString sdsClause(const StringComparison &c)
{
    // sdRatioCi95 is set together with sdRatio, so the dereferences below rely on this check.
    if (!c.sdRatio)
        return QStringLiteral("the first SD is 0, so the SDs cannot be compared");
    const double ratio = *c.sdRatio, low = c.sdRatioCi95->low, high = c.sdRatioCi95->high;
    if (c.sdRatioCi95->contains(1.0)) {
        return QStringLiteral("the SDs do not differ measurably (ratio second / first %1, 95 % "
                              "interval %2 to %3)")
            .arg(number(ratio, 2), number(low, 2), number(high, 2));
    }
    if (ratio > 1.0) {
        // The decimals keep a lower end just above 1 from printing as 1.00: a low of 1.003 gets 3
        // decimals.
        const int decimals = decimalsFor(low - 1.0, 2);
        return QStringLiteral("the second load's SD is %1 times the first's (95 % interval %2 "
                              "to %3 times)")
            .arg(number(ratio, decimals), number(low, decimals), number(high, decimals));
    }
    // A smaller SD as the share it is smaller by: "66 % smaller" reads at
    // once where "0.34 times" does not.
    const double smaller = (1.0 - ratio) * 100.0;
    // The interval's high ratio is the least reduction and its low ratio the most. Ratios 0.20 to
    // 0.61 give 39 to 80 % smaller.
    const double least = (1.0 - high) * 100.0, most = (1.0 - low) * 100.0;
    const int decimals = decimalsFor(least, 0);
    return QStringLiteral("the second load's SD is %1 % smaller than the first's (95 % "
                          "interval %2 to %3 % smaller)")
        .arg(number(smaller, decimals), number(least, decimals), number(most, decimals));
}

} // namespace

std::optional<StringComparison> compareStrings(const QList<double> &first,
                                               const QList<double> &second)
{
    const StringStatistics a = stringStatistics(first);
    const StringStatistics b = stringStatistics(second);
    // Both tests need an SD from each string, which takes 2 shots or more.
    if (a.n < 2 || b.n < 2)
        return std::nullopt;
    StringComparison result;
    compareMeans(a, b, result);
    compareSds(a, b, result);
    // Sorted copies make the comparison independent of shot order; QList equality compares the
    // values exactly.
    QList<double> sortedFirst = first, sortedSecond = second;
    std::sort(sortedFirst.begin(), sortedFirst.end());
    std::sort(sortedSecond.begin(), sortedSecond.end());
    result.sameShots = sortedFirst == sortedSecond;
    return result;
}

QString comparisonSentence(const StringComparison &c, const QString &unit, double perFps)
{
    // Identical strings get a fixed sentence, and neither clause is built.
    if (c.sameShots)
        return QStringLiteral("The two strings hold the same shots: their means and SDs are the "
                              "same.");
    QString sentence =
        meansClause(c, unit, perFps) + QStringLiteral("; ") + sdsClause(c) + QLatin1Char('.');
    // Both clauses start in lower case; only the first letter of the joined sentence is raised.
    sentence[0] = sentence[0].toUpper();
    return sentence;
}

} // namespace analysis
