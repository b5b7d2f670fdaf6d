#pragma once

// The bow force view's two charts: the force curves, with the stored energy
// and the loop between draw and let-down shaded, and under them the
// stiffness of each draw. The curves are drawn against the draw distance or
// against the distance from brace (the power stroke), in the units shown or
// as a share of each curve's peak, so that bows of different draw lengths
// and weights compare.

#include "analysis/BowAnalysis.h"
#include "analysis/Units.h"

#include <QColor>
#include <QList>
#include <QString>

class QChart;

namespace analysisview
{

enum class BowAxis { DrawDistance, FromBrace };

struct BowChartCurve {
    QString name;
    const analysis::BfmCurve *curve = nullptr;
    const analysis::BowFigures *figures = nullptr;
    QColor colour;
};

struct BowChartOptions {
    analysis::UnitSystem units = analysis::UnitSystem::Unit;
    BowAxis axis = BowAxis::DrawDistance;
    bool normalised = false; // weights as % of each curve's peak
};

void drawBowForceChart(QChart *chart, const QList<BowChartCurve> &curves,
                       const BowChartOptions &options);
void drawBowStiffnessChart(QChart *chart, const QList<BowChartCurve> &curves,
                           const BowChartOptions &options);

} // namespace analysisview
