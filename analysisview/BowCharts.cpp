/*
 * Draws the bow force view's two charts from a list of curves and a set of options. For each curve
 * a Placement maps sample distance and weight to chart coordinates. Distance can be shifted to the
 * brace and is converted to the chosen units. Weight is converted, or given as a percentage of
 * that curve's peak. drawBowForceChart shades stored energy and the hysteresis loop, draws the
 * line and the peak and holding marks, and then sizes both axes. drawBowStiffnessChart plots
 * slopes through the same Placement. Both functions first clear the chart's series and size x with
 * distanceRange over all curves, so they can be called again on any change.
 */
#include "analysisview/BowCharts.h"

#include "analysis/BowDesign.h"
#include "analysisview/ChartParts.h"

#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using analysis::BfmSample;
using analysis::Quantity;

namespace analysisview
{

namespace
{

// Where a curve's samples go on the charts, in the options' units and axis.
class Placement
{
public:
    // Needs curve and figures set. With the FromBrace axis it also needs at least one row, because
    // it reads rows.first() as the brace distance.
    Placement(const BowChartCurve &curve, const BowChartOptions &options)
        : m_options(options),
          m_brace(options.axis == BowAxis::FromBrace ? curve.curve->rows.first().distance : 0.0),
          m_peak(curve.figures->peakLb)
    {
    }
    double x(double distance) const
    {
        // The brace is subtracted before conversion. With a brace of 7 and a sample at 28, the
        // point lands at 21 in the input length unit, then converted.
        return analysis::convert(Quantity::Length, distance - m_brace, m_options.units);
    }
    double y(double weight) const
    {
        // Normalised weight ignores the unit system. A weight of 35 with a peak of 50 gives 70. A
        // peak of zero or less puts every point at 0 rather than dividing by it.
        if (m_options.normalised)
            return m_peak > 0.0 ? weight / m_peak * 100.0 : 0.0;
        return analysis::convert(Quantity::Force, weight, m_options.units);
    }
    QPointF at(const BfmSample &s) const { return QPointF(x(s.distance), y(s.weight)); }
    // A slope of weight over distance as the charts show it.
    double slope(double lbPerIn) const { return (y(lbPerIn) - y(0.0)) / (x(1.0) - x(0.0)); }

private:
    // Held by reference, so a Placement must not outlive the options it was built from.
    const BowChartOptions &m_options;
    // Stays 0 on the draw-distance axis, so x is the converted distance itself.
    double m_brace;
    double m_peak;
};

// Used in both charts' y titles, so the stiffness unit reads as a weight unit per length unit.
QString weightUnit(const BowChartOptions &options)
{
    return options.normalised ? QStringLiteral("% of peak")
                              : analysis::unitName(Quantity::Force, options.units);
}

QString distanceTitle(const BowChartOptions &options)
{
    const QString unit = analysis::unitName(Quantity::Length, options.units);
    return options.axis == BowAxis::FromBrace ? QStringLiteral("Distance from brace (%1)").arg(unit)
                                              : QStringLiteral("Draw distance (%1)").arg(unit);
}

// The distances every chart of the view spans, so that they line up.
void distanceRange(QValueAxis *x, const QList<BowChartCurve> &curves,
                   const BowChartOptions &options)
{
    // Starting at infinities means no rows in any curve leaves left infinite, which selects the 0
    // to 1 fallback below.
    double left = INFINITY, right = -INFINITY;
    for (const BowChartCurve &c : curves) {
        const Placement place(c, options);
        for (const BfmSample &s : c.curve->rows) {
            left = std::min(left, place.x(s.distance));
            right = std::max(right, place.x(s.distance));
        }
    }
    if (std::isfinite(left))
        niceRange(x, left, right);
    else
        x->setRange(0, 1);
}

// Returns a new, unparented series. The caller hands it to the chart or to shade.
QLineSeries *lineOf(const QList<BfmSample> &samples, const Placement &place)
{
    auto *line = new QLineSeries;
    for (const BfmSample &s : samples)
        line->append(place.at(s));
    return line;
}

// The stored energy, from the baseline to the first row at full draw.
void shadeStored(QChart *chart, const BowChartCurve &c, const Placement &place, QValueAxis *x,
                 QValueAxis *y)
{
    // Keeps rows 0 through fullDrawRow inclusive. A fullDrawRow of 40 takes 41 rows.
    const QList<BfmSample> draw = c.curve->rows.mid(0, c.figures->fullDrawRow + 1);
    // A zero-weight line under the same distances, so the shaded area lies between the draw and
    // the baseline.
    auto *base = new QLineSeries;
    for (const BfmSample &s : draw)
        base->append(place.x(s.distance), place.y(0.0));
    shade(chart, lineOf(draw, place), base, c.colour, 45, x, y);
}

// The energy lost between draw and let-down: the loop the two curves make.
void shadeLoop(QChart *chart, const BowChartCurve &c, const Placement &place, QValueAxis *x,
               QValueAxis *y)
{
    // A curve with no hysteresis result gets no hatched loop.
    const std::optional<analysis::Hysteresis> loop = analysis::hysteresis(*c.curve, *c.figures);
    if (!loop)
        return;
    QList<BfmSample> back = analysis::letdownPath(*c.curve, *c.figures);
    std::reverse(back.begin(), back.end()); // the area closes along it backwards
    // The draw is cut at the let-down's lowest distance, so both edges of the loop span the same
    // distances.
    shade(chart, lineOf(analysis::drawOver(*c.curve, *c.figures, loop->letdownToIn), place),
          lineOf(back, place), c.colour.darker(140), 200, x, y, Qt::BDiagPattern);
}

void markPeakAndHolding(QChart *chart, const BowChartCurve &c, const Placement &place,
                        const BowChartOptions &options, QValueAxis *x, QValueAxis *y)
{
    const analysis::BowFigures &b = *c.figures;
    const auto mark = [&](double distance, double weight, const QString &label,
                          QScatterSeries::MarkerShape shape) {
        auto *point = new QScatterSeries;
        point->setMarkerShape(shape);
        point->setMarkerSize(11);
        point->setColor(c.colour);
        point->setBorderColor(Qt::black);
        // The mark goes through the same Placement as the curve. When normalised, the peak
        // therefore sits at 100.
        point->append(place.at(BfmSample{distance, weight}));
        point->setPointLabelsFormat(label);
        point->setPointLabelsVisible(true);
        point->setPointLabelsClipping(false);
        attach(chart, point, x, y);
        hideFromLegend(chart, point);
    };
    // Labels keep the weight itself, also when the curve is normalised.
    const auto weight = [&](double lb) {
        return QStringLiteral("%1 %2").arg(
            QString::number(analysis::convert(Quantity::Force, lb, options.units), 'f', 1),
            analysis::unitName(Quantity::Force, options.units));
    };
    // Exact equality: any difference in distance or weight gives two separate marks.
    if (b.peakIn == b.fullDrawIn && b.peakLb == b.holdingLb) {
        // No let-off: one mark, not two labels over each other.
        mark(b.peakIn, b.peakLb, QStringLiteral("Peak and holding %1").arg(weight(b.peakLb)),
             QScatterSeries::MarkerShapeRectangle);
    } else {
        mark(b.peakIn, b.peakLb, QStringLiteral("Peak %1").arg(weight(b.peakLb)),
             QScatterSeries::MarkerShapeRectangle);
        mark(b.fullDrawIn, b.holdingLb, QStringLiteral("Holding %1").arg(weight(b.holdingLb)),
             QScatterSeries::MarkerShapeCircle);
    }
}

QString curveLabel(const BowChartCurve &c, const BowChartOptions &options)
{
    const analysis::BowFigures &b = *c.figures;
    QString label = QStringLiteral("%1, %2 %3 stored")
                        .arg(c.name,
                             QString::number(analysis::convert(Quantity::Energy, b.storedEnergyFtLb,
                                                               options.units),
                                             'f', 1),
                             analysis::unitName(Quantity::Energy, options.units));
    // The hysteresis part is added only when a loop exists. Example: "1: Recurve, 60.2 <unit>
    // stored, 12.5 % hysteresis".
    if (const auto loop = analysis::hysteresis(*c.curve, b))
        label += QStringLiteral(", %1 % hysteresis").arg(QString::number(loop->pct, 'f', 1));
    return label;
}

} // namespace

void drawBowForceChart(QChart *chart, const QList<BowChartCurve> &curves,
                       const BowChartOptions &options)
{
    // Clearing first keeps repeated redraws from stacking series.
    chart->removeAllSeries();
    chart->setTitle(QStringLiteral("Draw force: stored energy shaded, let-down loop hatched"));
    QValueAxis *x = axisOf(chart, Qt::Horizontal);
    x->setTitleText(distanceTitle(options));
    QValueAxis *y = axisOf(chart, Qt::Vertical);
    y->setTitleText(QStringLiteral("Draw weight (%1)").arg(weightUnit(options)));

    // Both bounds start at 0, so the y range always includes zero.
    double top = 0.0, bottom = 0.0;
    for (const BowChartCurve &c : curves) {
        const Placement place(c, options);
        shadeStored(chart, c, place, x, y);
        shadeLoop(chart, c, place, x, y);
        QLineSeries *line = lineOf(c.curve->rows, place);
        line->setName(curveLabel(c, options));
        line->setPen(QPen(c.colour, 2));
        attach(chart, line, x, y);
        // The y range comes only from each main line's points.
        for (const QPointF &p : line->points()) {
            top = std::max(top, p.y());
            bottom = std::min(bottom, p.y());
        }
        markPeakAndHolding(chart, c, place, options, x, y);
    }
    distanceRange(x, curves, options);
    // With a peak of 50, the range asks for up to 55, leaving headroom for the labels. With no
    // curves the axis falls back to 0 to 1.
    if (curves.isEmpty())
        y->setRange(0, 1);
    else
        niceRange(y, bottom, top * 1.1);
}

void drawBowStiffnessChart(QChart *chart, const QList<BowChartCurve> &curves,
                           const BowChartOptions &options)
{
    chart->removeAllSeries();
    // A half window of 3 reads as 7 samples.
    chart->setTitle(QStringLiteral("Stiffness: slope of the draw over %1 samples")
                        .arg(2 * analysis::kStiffnessHalfWindow + 1));
    QValueAxis *x = axisOf(chart, Qt::Horizontal);
    x->setTitleText(distanceTitle(options));
    QValueAxis *y = axisOf(chart, Qt::Vertical);
    // The unit alone: a low chart has no room for a longer title on its side.
    y->setTitleText(QStringLiteral("%1/%2").arg(
        weightUnit(options), analysis::unitName(Quantity::Length, options.units)));

    // Starting at 0 keeps zero in view. Falling weight past the peak gives negative slopes that
    // extend the range downward.
    double low = 0.0, high = 0.0;
    for (const BowChartCurve &c : curves) {
        const Placement place(c, options);
        auto *line = new QLineSeries;
        line->setName(c.name);
        for (const analysis::StiffnessPoint &p : analysis::stiffness(*c.curve, *c.figures)) {
            // Converts both force and length. When normalised, peak 50 and 2 lb/in give 4 % of
            // peak per length unit, through x(1)-x(0).
            const double slope = place.slope(p.lbPerIn);
            line->append(place.x(p.distance), slope);
            low = std::min(low, slope);
            high = std::max(high, slope);
        }
        line->setPen(QPen(c.colour, 1.5));
        attach(chart, line, x, y);
    }
    distanceRange(x, curves, options);
    niceRange(y, low, high);
    // Set after niceRange, then applyNiceNumbers rounds the range to suit the five ticks.
    y->setTickCount(5); // a low chart: fewer labels, so that they all show
    y->applyNiceNumbers();
    chart->legend()->setVisible(false); // the force chart's legend names the curves
}

} // namespace analysisview
