#pragma once

// The report's charts, drawn in a rectangle in points: the velocities of a
// file's strings, a ladder, a bow's force curve.

#include "analysis/DownloadCsv.h"
#include "analysis/Ladder.h"
#include "report/ReportInput.h"

#include <QPainter>
#include <QRectF>

namespace report
{

// Every shot by its place in the file, string after string, with each
// string's mean; shots flagged by the outlier test ringed in red, shots taken
// out of the figures drawn as grey crosses.
void drawVelocityChart(QPainter &painter, const QRectF &rect, const QList<ReportString> &strings);
// Per rung its mean with the 95 % interval (thick) and ± 1 SD (thin) over the
// ladder's value; the flat stretches shaded.
void drawLadderChart(QPainter &painter, const QRectF &rect, const analysis::Ladder &ladder,
                     const QString &valueTitle);
// Draw weight (lb) over draw length (in), in the order recorded.
void drawForceCurve(QPainter &painter, const QRectF &rect, const analysis::BfmCurve &curve);

} // namespace report
