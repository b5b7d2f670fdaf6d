#include "analysisview/ChartParts.h"

#include <QAreaSeries>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace analysisview
{

namespace
{

// The step between the labels that niceRange chose, kept on the axis.
const char *const kNiceStep = "niceStep";
// A series kept out of the legend (a legend marker hidden with its legend
// says no more whether it was).
const char *const kHiddenFromLegend = "hiddenFromLegend";
const char *const kLegendToolTip = "legendToolTip";

QString labelText(const QValueAxis *axis, double value)
{
    const QString format = axis->labelFormat();
    if (format.isEmpty())
        return QString::number(value, 'f', 1);
    if (format.contains(QLatin1Char('d')) || format.contains(QLatin1Char('i')))
        return QString::asprintf(format.toLatin1().constData(), int(std::lround(value)));
    return QString::asprintf(format.toLatin1().constData(), value);
}

// How many labels of the axis `step` apart lie within its range.
int labelsAt(const QValueAxis *axis, double step)
{
    return int(std::floor(axis->max() / step + 1e-9) - std::ceil(axis->min() / step - 1e-9)) + 1;
}

// As many labels as the side of the plot area has room for, at a multiple
// of the nice step. Qt Charts gives each of n labels 1/n of the side less 8
// pixels and cuts a label that is larger to "...".
void fitAxis(QValueAxis *axis, double pixels)
{
    const double step = axis->property(kNiceStep).toDouble();
    if (!(step > 0.0) || !(axis->max() > axis->min()) || !(pixels > 0.0))
        return;
    const QFontMetricsF metrics(axis->labelsFont());
    const double room = axis->orientation() == Qt::Vertical
                            ? metrics.height() + 10.0
                            : std::max(metrics.horizontalAdvance(labelText(axis, axis->min())),
                                       metrics.horizontalAdvance(labelText(axis, axis->max()))) +
                                  metrics.averageCharWidth() * 2 + 10.0;
    const int fitting = std::max(2, int(pixels / room));
    // 1, 2, 5, 10, 20, 50 times the nice step, the first whose labels fit;
    // when none fits two or more, the two ends alone.
    for (const double wider : {step, 2 * step, 5 * step, 10 * step, 20 * step, 50 * step}) {
        const int labels = labelsAt(axis, wider);
        if (labels > fitting)
            continue;
        if (labels < 2)
            break;
        if (wider == step) {
            axis->setTickType(QValueAxis::TicksFixed);
            axis->setTickCount(labels);
        } else {
            axis->setTickType(QValueAxis::TicksDynamic);
            axis->setTickAnchor(std::ceil(axis->min() / wider - 1e-9) * wider);
            axis->setTickInterval(wider);
        }
        return;
    }
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setTickCount(2);
}

} // namespace

QColor seriesColour(int index)
{
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
                                     QColor(0xbc, 0xbd, 0x22), QColor(0x39, 0x3b, 0x79)};
    const int palette = int(std::size(colours));
    if (index >= 0 && index < palette)
        return colours[index];
    // Beyond the ten: hues a golden angle apart never meet again; three
    // shades in turn keep neighbours apart.
    const int n = std::max(0, index - palette);
    const double hue = std::fmod(20.0 + n * 137.50776405, 360.0) / 360.0;
    static const double saturations[] = {0.85, 0.55, 0.95};
    static const double values[] = {0.80, 0.60, 0.45};
    return QColor::fromHsvF(float(hue), float(saturations[n % 3]), float(values[n % 3]));
}

void hideFromLegend(QChart *chart, QAbstractSeries *series)
{
    for (QLegendMarker *marker : chart->legend()->markers(series))
        marker->setVisible(false);
    series->setProperty(kHiddenFromLegend, true);
}

bool isHiddenFromLegend(const QAbstractSeries *series)
{
    return series && series->property(kHiddenFromLegend).toBool();
}

void setLegendToolTip(QAbstractSeries *series, const QString &toolTip)
{
    series->setProperty(kLegendToolTip, toolTip);
}

QString legendToolTip(const QAbstractSeries *series)
{
    const QString toolTip = series ? series->property(kLegendToolTip).toString() : QString();
    return toolTip.isEmpty() && series ? series->name() : toolTip;
}

QValueAxis *axisOf(QChart *chart, Qt::Orientation orientation)
{
    if (auto *axis = qobject_cast<QValueAxis *>(chart->axes(orientation).value(0)))
        return axis;
    auto *axis = new QValueAxis;
    chart->addAxis(axis, orientation == Qt::Horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    return axis;
}

void attach(QChart *chart, QAbstractSeries *series, QValueAxis *x, QValueAxis *y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

void shade(QChart *chart, QLineSeries *upper, QLineSeries *lower, QColor colour, int alpha,
           QValueAxis *x, QValueAxis *y, Qt::BrushStyle style)
{
    auto *area = new QAreaSeries(upper, lower);
    upper->setParent(area); // the area does not own its edges
    lower->setParent(area);
    colour.setAlpha(alpha);
    area->setBrush(QBrush(colour, style));
    area->setPen(Qt::NoPen);
    attach(chart, area, x, y);
    hideFromLegend(chart, area);
}

void niceRange(QValueAxis *axis, double low, double high)
{
    if (!(high > low)) {
        low -= 1.0;
        high += 1.0;
    }
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(low, high);
    axis->setTickCount(9);
    axis->applyNiceNumbers();
    axis->setProperty(kNiceStep, (axis->max() - axis->min()) / (axis->tickCount() - 1));
}

void keepLabelsWhole(QChart *chart)
{
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    if (chart->layout())
        chart->layout()->setContentsMargins(2, 2, 2, 2);
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [chart] { fitLabels(chart); });
}

void fitLabels(QChart *chart)
{
    const QRectF plot = chart->plotArea();
    for (QAbstractAxis *axis : chart->axes()) {
        if (auto *values = qobject_cast<QValueAxis *>(axis))
            fitAxis(values, values->orientation() == Qt::Vertical ? plot.height() : plot.width());
    }
}

} // namespace analysisview
