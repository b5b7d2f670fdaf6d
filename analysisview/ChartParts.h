#pragma once

// Small parts the analysis window's charts are built from.

#include <QColor>
#include <QString>

class QAbstractSeries;
class QChart;
class QLineSeries;
class QValueAxis;

namespace analysisview
{

// A colour for each string or curve drawn together: ten that stay well
// apart, then hues spread around the circle, so that no two of any number
// drawn share one.
QColor seriesColour(int index);
void hideFromLegend(QChart *chart, QAbstractSeries *series);
bool isHiddenFromLegend(const QAbstractSeries *series);
// What a legend's entry says in its tool tip: more than the entry, or, when
// not set, the entry itself.
void setLegendToolTip(QAbstractSeries *series, const QString &toolTip);
QString legendToolTip(const QAbstractSeries *series);
// The chart's axis in that direction, made on first use. The axes stay for
// the chart's life and only the series are replaced: axes taken out of a
// shown chart can leave their labels behind.
QValueAxis *axisOf(QChart *chart, Qt::Orientation orientation);
void attach(QChart *chart, QAbstractSeries *series, QValueAxis *x, QValueAxis *y);
// Fills the area between two edges in a light tint of the colour (or a
// pattern of it); the area is drawn on the axes but kept out of the legend.
void shade(QChart *chart, QLineSeries *upper, QLineSeries *lower, QColor colour, int alpha,
           QValueAxis *x, QValueAxis *y, Qt::BrushStyle style = Qt::SolidPattern);
// Rounds an axis out to whole steps so that its labels read well.
void niceRange(QValueAxis *axis, double low, double high);

// Sets the chart up for the small room of a small screen: thin margins, and
// the labels of its axes made fewer, at whole steps, whenever there is not
// room for them all (Qt Charts would cut each to "..."); again after each
// change of size, and after fitLabels.
void keepLabelsWhole(QChart *chart);
void fitLabels(QChart *chart);

} // namespace analysisview
