/*
 * Derives design figures from a force curve and the BowFigures computed from that same curve,
 * whose fullDrawRow splits the rows into draw and let-down. storageFactor compares the stored
 * energy with a straight-line triangle. hysteresis compares the energy drawn over the span the bow
 * was let down through with the energy returned on the rows after full draw. stiffness fits local
 * slopes of weight on distance.
 */
#include "analysis/BowDesign.h"

#include <algorithm>

namespace analysis
{

namespace
{

// Linear interpolation between two rows. Equal distances return a's weight instead of dividing by
// zero.
double weightAt(const BfmSample &a, const BfmSample &b, double distance)
{
    if (b.distance == a.distance)
        return a.weight;
    return a.weight + (b.weight - a.weight) * (distance - a.distance) / (b.distance - a.distance);
}

// Inch-pounds of a path taken in the order given; steps towards full draw
// count positive.
double trapezoids(const QList<BfmSample> &path)
{
    // Let-down steps go toward shorter distances, so their sum comes out negative, which is why
    // hysteresis negates it.
    double sum = 0.0;
    for (int i = 1; i < path.size(); ++i)
        sum +=
            (path[i - 1].weight + path[i].weight) / 2.0 * (path[i].distance - path[i - 1].distance);
    return sum;
}

} // namespace

std::optional<double> storageFactor(const BfmCurve &curve, const BowFigures &figures)
{
    if (curve.rows.isEmpty())
        return std::nullopt;
    // The stroke is measured from the baseline row. For example, a 50 lb peak over 20 in gives a
    // triangle of 500 in·lb, or 41.67 ft·lb; with 50 ft·lb stored the factor is 1.2.
    const double powerStroke = figures.fullDrawIn - curve.rows.first().distance;
    if (!(figures.peakLb > 0.0) || !(powerStroke > 0.0))
        return std::nullopt;
    return figures.storedEnergyFtLb / (0.5 * figures.peakLb * powerStroke / 12.0);
}

QList<BfmSample> letdownPath(const BfmCurve &curve, const BowFigures &figures)
{
    // At least two rows must follow full draw. The path then starts at the full-draw row itself.
    if (curve.rows.size() - figures.fullDrawRow - 1 < 2)
        return {};
    return curve.rows.mid(figures.fullDrawRow);
}

QList<BfmSample> drawOver(const BfmCurve &curve, const BowFigures &figures, double fromIn)
{
    // Each step of the draw clipped to the span, so that a step back counts
    // as the stored energy counts it.
    QList<BfmSample> path;
    const double toIn = figures.fullDrawIn;
    for (int i = 1; i <= figures.fullDrawRow; ++i) {
        const BfmSample &a = curve.rows[i - 1];
        const BfmSample &b = curve.rows[i];
        // Each step is clipped to the span from fromIn to full draw.
        const double low = std::max(std::min(a.distance, b.distance), fromIn);
        const double high = std::min(std::max(a.distance, b.distance), toIn);
        if (!(high > low))
            continue;
        // Keeping the step's own direction makes a backward step contribute negatively, as it does
        // in the stored energy.
        const double start = a.distance < b.distance ? low : high;
        const double end = a.distance < b.distance ? high : low;
        const BfmSample from{start, weightAt(a, b, start)};
        // Joins consecutive steps without repeating the point they share.
        if (path.isEmpty() || path.last().distance != from.distance ||
            path.last().weight != from.weight)
            path.append(from);
        path.append(BfmSample{end, weightAt(a, b, end)});
    }
    return path;
}

std::optional<Hysteresis> hysteresis(const BfmCurve &curve, const BowFigures &figures)
{
    const QList<BfmSample> letdown = letdownPath(curve, figures);
    if (letdown.isEmpty())
        return std::nullopt;
    Hysteresis h;
    // The shortest distance reached while letting down; the draw energy is integrated only from
    // there, so both energies cover the same span.
    h.letdownToIn = std::min_element(letdown.cbegin(), letdown.cend(),
                                     [](const BfmSample &a, const BfmSample &b) {
                                         return a.distance < b.distance;
                                     })
                        ->distance;
    const double drawn = trapezoids(drawOver(curve, figures, h.letdownToIn));
    // Without positive draw energy there is no percentage, which also avoids dividing by zero.
    if (!(drawn > 0.0))
        return std::nullopt;
    const double returned = -trapezoids(letdown);
    h.drawFtLb = drawn / 12.0;
    h.returnedFtLb = returned / 12.0;
    // Example: 600 in·lb drawn and 540 returned gives 10 %.
    h.pct = (drawn - returned) / drawn * 100.0;
    return h;
}

// A least-squares slope of weight on distance (lb per inch) over up to 2·halfWindow+1 rows,
// clipped to the baseline and full draw. A row whose window has all equal distances gives no
// point.
QList<StiffnessPoint> stiffness(const BfmCurve &curve, const BowFigures &figures, int halfWindow)
{
    QList<StiffnessPoint> points;
    if (curve.rows.isEmpty())
        return points;
    const int last = figures.fullDrawRow;
    for (int i = 0; i <= last; ++i) {
        const int first = std::max(0, i - halfWindow);
        const int end = std::min(last, i + halfWindow);
        const int n = end - first + 1;
        double meanD = 0.0, meanW = 0.0;
        for (int j = first; j <= end; ++j) {
            meanD += curve.rows[j].distance / n;
            meanW += curve.rows[j].weight / n;
        }
        double sdw = 0.0, sdd = 0.0;
        for (int j = first; j <= end; ++j) {
            const double dd = curve.rows[j].distance - meanD;
            sdw += dd * (curve.rows[j].weight - meanW);
            sdd += dd * dd;
        }
        if (sdd > 0.0)
            points.append(StiffnessPoint{curve.rows[i].distance, sdw / sdd});
    }
    return points;
}

} // namespace analysis
