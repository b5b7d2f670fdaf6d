#pragma once

// The report's charts, drawn in a rectangle in points, in the units chosen:
// the velocities of a file's strings, a ladder, a bow's force curve.
//
// A chart draws what the page can show, not every sample: where more shots
// or samples fall on a column of the page than can be told apart, the
// column shows their lowest and highest, so that a string of a million shots
// looks as its dots would and costs no more than the page's width.

#include "analysis/BowAnalysis.h"
#include "analysis/Ladder.h"
#include "analysis/Uncertainty.h"
#include "analysis/Units.h"
#include "report/ReportInput.h"

#include <QPainter>
#include <QRectF>

namespace report
{

// Every shot of the file by its place in it, string after string, with each
// string's mean (from the section's figures); shots flagged by the outlier
// test ringed in red, shots taken out of the figures drawn as grey crosses;
// a key to the marks under the axis.
void drawVelocityChart(QPainter &painter, const QRectF &rect, const ReportSection &section,
                       analysis::UnitSystem units);
// Per rung its mean with the 95 % interval (thick) and ± 1 SD (thin) over the
// ladder's value; the flat stretches shaded.
void drawLadderChart(QPainter &painter, const QRectF &rect, const analysis::Ladder &ladder,
                     const QString &valueTitle, analysis::UnitSystem units);
// Draw weight over draw distance, in the order recorded, the stored energy
// shaded and the peak and holding weight marked, as the window draws it.
void drawForceCurve(QPainter &painter, const QRectF &rect, const analysis::BfmCurve &curve,
                    const analysis::BowFigures &figures, analysis::UnitSystem units);

} // namespace report
