#pragma once

// Draws a chart sheet's chart with Qt Charts, for the window and for images.

#include "export/spreadsheet/Chart.h"

#include <QImage>
#include <QSize>

QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace spreadsheet
{

// The size of a chart saved as an image.
constexpr QSize ChartImageSize(1200, 800);

// A new chart (owned by the caller) showing the definition: its series, the
// titles asked for and the legend only when asked for. Line, column, bar and
// area charts space their categories evenly in row order and label them with
// the category cells; XY scatter charts place the points at their X values.
QChart *createChart(const ChartDefinition &definition);
// The chart drawn into an image of the given size on a white background.
QImage renderChartImage(const ChartDefinition &definition, QSize size = ChartImageSize);

} // namespace spreadsheet
