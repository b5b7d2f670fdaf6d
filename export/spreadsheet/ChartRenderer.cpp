/*
 * Turns a ChartDefinition into a Qt Charts QChart, and can paint that chart into an image.
 * createChart first picks the axes. XY scatter gets two value axes; every other kind gets a
 * category axis of evenly spaced slots plus a value axis, on swapped sides for horizontal bars. It
 * then hands the series to one of three builders, and each builder widens a ValueSpan with every
 * value it plots. The span becomes a rounded axis range through niceAxisScale only after all
 * series are in, and the category range is set again last. renderChartImage places the chart in a
 * temporary scene and paints it.
 */
#include "export/spreadsheet/ChartRenderer.h"

#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QHorizontalPercentBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPercentBarSeries>
#include <QScatterSeries>
#include <QSplineSeries>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <set>

namespace spreadsheet
{

namespace
{
// The most category labels drawn along the category axis; with more categories than this only some
// are labelled, as labelledCategories picks.
constexpr int MaxCategoryLabels = 12;

// The smallest and largest finite value seen so far; while nothing has been added, min stays
// +infinity, which is what applyRange tests for.
struct ValueSpan {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    void add(double value)
    {
        // NaN marks a cell without a number, so such values never widen an axis.
        if (!std::isfinite(value))
            return;
        min = std::min(min, value);
        max = std::max(max, value);
    }
};

// The axis range a spreadsheet picks: from zero when the data are not far
// from it, else around the data; then rounded to tidy numbers.
void applyRange(QValueAxis *axis, ValueSpan span, bool fromZero)
{
    // No finite data at all gives an axis of 0 to 1 rather than an infinite range.
    if (!std::isfinite(span.min)) {
        span.min = 0;
        span.max = 1;
    }
    if (fromZero) {
        // Example: data from 50 to 100 spread over half their top value (0.5 > 1/6), so the axis
        // starts at 0; data from 95 to 100 spread over 0.05 and keep an axis around them. The
        // negative case below mirrors this.
        if (span.min > 0 && (span.max - span.min) / span.max > 1.0 / 6.0)
            span.min = 0;
        if (span.max < 0 && (span.max - span.min) / -span.min > 1.0 / 6.0)
            span.max = 0;
    }
    // niceAxisScale needs low < high, so a single value v is padded by v/10 on each side: 5
    // becomes 4.5 to 5.5, and 0 becomes -1 to 1.
    if (span.min == span.max) {
        const double pad = span.min == 0 ? 1 : std::abs(span.min) / 10;
        span.min -= pad;
        span.max += pad;
    }
    const AxisScale scale = niceAxisScale(span.min, span.max);
    axis->setRange(scale.min, scale.max);
    axis->setTickCount(scale.ticks());
    axis->setLabelFormat(QStringLiteral("%g")); // 10, 2.5: no padding zeros
}

// A whole number of steps as a double, n x mantissa x 10^exponent, divided
// rather than multiplied by a negative power so that 3 x 0.1 comes out as
// 0.3, not 0.30000000000000004.
double stepsOf(long long steps, int mantissaTenths, int exponent)
{
    // Example: 3 steps of mantissa 10 at exponent -1 give 30 tenths and power -2, so the result is
    // 30 / 100 = 0.3.
    const double tenths = double(steps) * mantissaTenths;
    const int power = exponent - 1;
    return power >= 0 ? tenths * std::pow(10.0, power) : tenths / std::pow(10.0, -power);
}

} // namespace

AxisScale niceAxisScale(double low, double high, int maxIntervals)
{
    // At least one interval, so the step estimate below never divides by zero.
    maxIntervals = std::max(1, maxIntervals);
    // This also refuses NaN ends and spans too wide for a double, and returns the default scale of
    // 0 to 1 in steps of 1.
    if (!(low < high) || !std::isfinite(high - low))
        return {};
    // Steps in tenths of a power of ten: 1, 2, 2.5, 5.
    constexpr int Mantissas[] = {10, 20, 25, 50};
    // Starts from the power of ten just below an even split, tries 1, 2, 2.5 and 5 of it, then
    // moves up a power. Example: 0 to 83 in 10 intervals starts at exponent 0; steps 1, 2, 2.5 and
    // 5 need 83, 42, 34 and 17 intervals, so exponent 1 gives a step of 10 and a scale of 0 to 90.
    int exponent = int(std::floor(std::log10((high - low) / maxIntervals)));
    for (;; ++exponent) {
        for (const int mantissa : Mantissas) {
            const double step = stepsOf(1, mantissa, exponent);
            // A small allowance, so that data on a tick are not widened past it.
            const auto first = static_cast<long long>(std::floor(low / step + 1e-9));
            const auto last = static_cast<long long>(std::ceil(high / step - 1e-9));
            // Mantissas are tried from small to large, so the first that fits is the finest step
            // allowed.
            if (last - first <= maxIntervals) {
                return {stepsOf(first, mantissa, exponent), stepsOf(last, mantissa, exponent),
                        step};
            }
        }
    }
}

namespace
{

// The categories that carry a label when there are too many to label all:
// numbers (the distances of a bow force curve) where they fall on round
// steps, 8, 10, 12 rather than 7, 8.8, 10.6; other texts every n-th.
std::vector<int> labelledCategories(const ChartDefinition &definition)
{
    const int count = int(definition.categoryLabels.size());
    std::vector<int> labelled;
    const std::vector<double> &values = definition.categoryValues;
    // Labels are placed by value only when every category has a finite value to go with its label.
    const bool numbers =
        values.size() == size_t(count) &&
        std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    if (count > MaxCategoryLabels && numbers) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        if (*low < *high) {
            // Example: values from 7 to 25 with at most 12 labels give a step of 2, so the
            // categories at 8, 10, 12 and so on are labelled.
            const double step = niceAxisScale(*low, *high, MaxCategoryLabels).step;
            for (int i = 0; i < count; ++i) {
                const double steps = values[size_t(i)] / step;
                // A value held over several samples is labelled once.
                const bool repeated = i > 0 && values[size_t(i)] == values[size_t(i) - 1];
                // A tolerance is needed because value / step is rarely an exact whole number in
                // floating point.
                if (std::abs(steps - std::round(steps)) < 1e-6 && !repeated)
                    labelled.push_back(i);
            }
            // With fewer than two round values the axis would be almost bare, so the even spacing
            // below is used instead.
            if (labelled.size() >= 2)
                return labelled;
            labelled.clear();
        }
    }
    // Every step-th index, with step = ceil(count / 12): 30 categories give step 3 and labels at
    // 0, 3, ..., 27. Twelve or fewer categories are all labelled, and none give an empty list.
    const int step = std::max(1, (count + MaxCategoryLabels - 1) / MaxCategoryLabels);
    for (int i = 0; i < count; i += step)
        labelled.push_back(i);
    return labelled;
}

// An axis of evenly spaced categories 0, 1, 2, ... labelled with the
// category texts; with many categories only some are labelled.
QCategoryAxis *createCategoryAxis(const ChartDefinition &definition)
{
    auto *axis = new QCategoryAxis;
    // Each label sits on its category's integer position, which is the centre of the category's
    // slot.
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int count = int(definition.categoryLabels.size());
    std::set<QString> used;
    for (const int i : labelledCategories(definition)) {
        // The axis keys its labels by text; equal texts (a distance met
        // again on the way back) are told apart by invisible marks.
        QString label = definition.categoryLabels[size_t(i)];
        while (!used.insert(label).second)
            label.append(QChar(0x200B));
        axis->append(label, i);
    }
    // Category i owns the slot from i - 0.5 to i + 0.5, so the first and last points or bars are
    // not cut at the edges; with no categories the axis spans -0.5 to 0.5.
    axis->setStartValue(-0.5);
    axis->setRange(-0.5, std::max(0, count - 1) + 0.5);
    axis->setGridLineVisible(false);
    return axis;
}

// A missing value counts as zero where a shape needs a value at every category.
double valueOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Per category, the totals a percent chart divides by.
std::vector<double> categoryTotals(const ChartDefinition &definition)
{
    // Absolute values are summed, so a negative value still adds to its share; only categories
    // that have a label are counted.
    std::vector<double> totals(definition.categoryLabels.size(), 0.0);
    for (const auto &series : definition.series) {
        for (size_t i = 0; i < series.values.size() && i < totals.size(); ++i)
            totals[i] += std::abs(valueOrZero(series.values[i]));
    }
    return totals;
}

// Serves two kinds of chart: XY scatter, where X is the category value, and line charts, where X
// is the category index on the category axis.
void addXYSeries(QChart *chart, const ChartDefinition &definition, QAbstractAxis *xAxis,
                 QValueAxis *yAxis, ValueSpan *xSpan, ValueSpan *ySpan)
{
    const ChartStyle &style = definition.style;
    const bool scatter = style.kind == ChartKind::XYScatter;
    for (const auto &data : definition.series) {
        QXYSeries *series = nullptr;
        // Without lines a series is markers only; otherwise the smooth flag picks a spline, and
        // the markers flag shows the points of a plain line.
        if (!style.lines)
            series = new QScatterSeries;
        else if (style.smooth)
            series = new QSplineSeries;
        else
            series = new QLineSeries;
        if (auto *markers = qobject_cast<QScatterSeries *>(series))
            markers->setMarkerSize(8);
        else
            series->setPointsVisible(style.markers);
        series->setName(data.name);
        for (size_t i = 0; i < data.values.size(); ++i) {
            const double x = scatter ? definition.categoryValues[i] : double(i);
            const double y = data.values[i];
            // A point without a number is left out of the series and out of both spans.
            if (!std::isfinite(x) || !std::isfinite(y))
                continue; // no number, no point
            series->append(x, y);
            xSpan->add(x);
            ySpan->add(y);
        }
        // The overlay below copies this series' colour and points, so it is built only after this
        // series is in the chart.
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        if (style.smooth && style.markers) {
            // A spline draws no points of its own: markers of the same
            // colour on top, without a legend entry of their own.
            auto *markers = new QScatterSeries;
            markers->setMarkerSize(8);
            // These are only the finite points appended above.
            markers->append(series->points());
            chart->addSeries(markers);
            markers->attachAxis(xAxis);
            markers->attachAxis(yAxis);
            markers->setColor(series->color());
            markers->setBorderColor(series->color());
            for (QLegendMarker *marker : chart->legend()->markers(markers))
                marker->setVisible(false);
        }
    }
}

void addAreaSeries(QChart *chart, const ChartDefinition &definition, QAbstractAxis *xAxis,
                   QValueAxis *yAxis, ValueSpan *ySpan)
{
    const Stacking stacking = definition.style.stacking;
    const std::vector<double> totals = categoryTotals(definition);
    // The running top of the stack per category; each stacked series starts where the one before
    // it ended.
    std::vector<double> base(definition.categoryLabels.size(), 0.0);
    for (const auto &data : definition.series) {
        auto *upper = new QLineSeries;
        auto *lower = new QLineSeries;
        for (size_t i = 0; i < data.values.size() && i < base.size(); ++i) {
            double value = valueOrZero(data.values[i]);
            // Example: values 2 and 6 in one category total 8, so they become 25 and 75, and the
            // stack runs 0 to 25, then 25 to 100.
            if (stacking == Stacking::Percent)
                value = totals[i] == 0 ? 0 : 100 * value / totals[i];
            // Unstacked areas all stand on zero, even though base is still updated.
            const double bottom = stacking == Stacking::None ? 0.0 : base[i];
            lower->append(double(i), bottom);
            upper->append(double(i), bottom + value);
            ySpan->add(bottom);
            ySpan->add(bottom + value);
            base[i] = bottom + value;
        }
        // The area fills between the two edge lines, which share the x positions 0, 1, 2 and so
        // on.
        auto *area = new QAreaSeries(upper, lower);
        upper->setParent(area); // the area uses its edges but does not own them
        lower->setParent(area);
        area->setName(data.name);
        if (stacking == Stacking::None)
            area->setOpacity(0.75); // the series behind still show
        chart->addSeries(area);
        area->attachAxis(xAxis);
        area->attachAxis(yAxis);
    }
}

void addBarSeries(QChart *chart, const ChartDefinition &definition, QAbstractAxis *categoryAxis,
                  QValueAxis *valueAxis, ValueSpan *span)
{
    const bool horizontal = definition.style.kind == ChartKind::Bar;
    QAbstractBarSeries *bars = nullptr;
    switch (definition.style.stacking) {
    case Stacking::None:
        // Bar kinds go horizontal, column kinds vertical, and the stacking picks plain, stacked or
        // percent bars.
        bars = horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                          : new QBarSeries;
        break;
    case Stacking::Stacked:
        bars = horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalStackedBarSeries)
                          : new QStackedBarSeries;
        break;
    case Stacking::Percent:
        bars = horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalPercentBarSeries)
                          : new QPercentBarSeries;
        break;
    }
    // Per category, running sums of positive values and of negative values, since stacked bars
    // grow up and down from zero separately. Example: 3, -2 and 4 give a top of 3, then 7, and a
    // bottom of -2, so the span covers -2 to 7.
    std::vector<double> positive(definition.categoryLabels.size(), 0.0);
    std::vector<double> negative(definition.categoryLabels.size(), 0.0);
    for (const auto &data : definition.series) {
        auto *set = new QBarSet(data.name);
        for (size_t i = 0; i < data.values.size(); ++i) {
            const double value = valueOrZero(data.values[i]);
            // The set holds the values as given; a percent bar series shows each set's share of
            // the category itself.
            set->append(value);
            if (definition.style.stacking == Stacking::None) {
                span->add(value);
            } else if (i < positive.size()) {
                (value >= 0 ? positive[i] : negative[i]) += value;
                span->add(positive[i]);
                span->add(negative[i]);
            }
        }
        bars->append(set);
    }
    if (definition.style.stacking == Stacking::Percent) {
        *span = ValueSpan();
        span->add(0);
        span->add(100);
    }
    span->add(0); // bars stand on zero
    chart->addSeries(bars);
    bars->attachAxis(categoryAxis);
    bars->attachAxis(valueAxis);
}
} // namespace

QChart *createChart(const ChartDefinition &definition)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(definition.title);
    QFont titleFont = chart->titleFont();
    // The title is drawn 1.4 times the default size and bold.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->legend()->setVisible(definition.hasLegend);
    chart->legend()->setAlignment(Qt::AlignRight);

    const ChartStyle &style = definition.style;
    auto *valueAxis = new QValueAxis;
    valueAxis->setTitleText(definition.valueTitle);
    ValueSpan valueSpan;

    if (style.kind == ChartKind::XYScatter) {
        auto *xAxis = new QValueAxis;
        xAxis->setTitleText(definition.categoryTitle);
        chart->addAxis(xAxis, Qt::AlignBottom);
        // Both axes are value axes here, and both start at zero when the data lie near it.
        chart->addAxis(valueAxis, Qt::AlignLeft);
        ValueSpan xSpan;
        addXYSeries(chart, definition, xAxis, valueAxis, &xSpan, &valueSpan);
        applyRange(xAxis, xSpan, true);
        applyRange(valueAxis, valueSpan, true);
        return chart;
    }

    QCategoryAxis *categoryAxis = createCategoryAxis(definition);
    categoryAxis->setTitleText(definition.categoryTitle);
    const bool horizontal = style.kind == ChartKind::Bar;
    chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    switch (style.kind) {
    case ChartKind::Line: {
        ValueSpan positions; // the category slots, fixed below
        addXYSeries(chart, definition, categoryAxis, valueAxis, &positions, &valueSpan);
        break;
    }
    case ChartKind::Area:
        addAreaSeries(chart, definition, categoryAxis, valueAxis, &valueSpan);
        break;
    case ChartKind::Column:
    case ChartKind::Bar:
        addBarSeries(chart, definition, categoryAxis, valueAxis, &valueSpan);
        break;
    // This kind already returned above; it is listed so that the switch names every kind.
    case ChartKind::XYScatter:
        break;
    }
    // Only now does the span hold every series' values, so the range is set once for all of them.
    applyRange(valueAxis, valueSpan, true);
    // Adding series may have widened the category axis; keep the slots.
    categoryAxis->setRange(-0.5, std::max<int>(0, int(definition.categoryLabels.size()) - 1) + 0.5);
    return chart;
}

QImage renderChartImage(const ChartDefinition &definition, QSize size)
{
    // The scene lives only for this call, and the chart goes with it when the scene is destroyed.
    QGraphicsScene scene;
    QChart *chart = createChart(definition); // owned by the scene from here
    scene.addItem(chart);
    // The chart and the scene both take the image's size, so the chart fills the whole picture.
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));

    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds no defined pixels, so the background is filled before the chart is drawn
    // on it.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), scene.sceneRect());
    // The painter is finished before the image is returned.
    painter.end();
    return image;
}

} // namespace spreadsheet
