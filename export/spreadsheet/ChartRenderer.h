#pragma once

// Draws a chart sheet's chart with Qt Charts, for the window and for images.

#include "export/spreadsheet/Chart.h"

#include <QImage>
#include <QSize>
#include <cmath>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace spreadsheet
{

// The size of a chart saved as an image.
constexpr QSize ChartImageSize(1200, 800);

// A value axis's range and its tick spacing: a step of 1, 2, 2.5 or 5 times
// a power of ten, the range widened to whole steps around the data.
struct AxisScale {
    double min = 0;
    double max = 1;
    double step = 1;
    int ticks() const { return int(std::lround((max - min) / step)) + 1; }
};
// The scale for data from low to high (low < high) with at most
// maxIntervals steps between the ends.
AxisScale niceAxisScale(double low, double high, int maxIntervals = 10);

// A new chart (owned by the caller) showing the definition: its series, the
// titles asked for and the legend only when asked for. Line, column, bar and
// area charts space their categories evenly in row order and label them with
// the category cells; XY scatter charts place the points at their X values.
QChart *createChart(const ChartDefinition &definition);
// The chart drawn into an image of the given size on a white background.
QImage renderChartImage(const ChartDefinition &definition, QSize size = ChartImageSize);

} // namespace spreadsheet
