#include "analysisview/ChartParts.h"

#include <QAreaSeries>
#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>

#include <iterator>

namespace analysisview
{

QColor seriesColour(int index)
{
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
    return colours[index % int(std::size(colours))];
}

void hideFromLegend(QChart *chart, QAbstractSeries *series)
{
    for (QLegendMarker *marker : chart->legend()->markers(series))
        marker->setVisible(false);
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
    axis->setRange(low, high);
    axis->setTickCount(9);
    axis->applyNiceNumbers();
}

} // namespace analysisview
