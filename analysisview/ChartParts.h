#pragma once

// Small parts the analysis window's charts are built from.

#include <QColor>

class QAbstractSeries;
class QChart;
class QLineSeries;
class QValueAxis;

namespace analysisview
{

// Colours that stay apart when several strings or curves are drawn together.
QColor seriesColour(int index);
void hideFromLegend(QChart *chart, QAbstractSeries *series);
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

} // namespace analysisview
