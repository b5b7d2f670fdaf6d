#pragma once

// An arrow's cells as the bow table and the fit panel's table both show
// them: its weight and speed in the units shown, its kinetic energy and the
// bow's dynamic efficiency with it. An efficiency that cannot be real is
// said ("not possible", in red, the reason in its tooltip), never shown as
// a figure.

#include "analysis/BowEfficiency.h"
#include "analysis/Units.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace analysisview
{

struct ArrowFigures {
    std::optional<double> energyFtLb;
    analysis::DynamicEfficiency efficiency;

    QString EnergyText(analysis::UnitSystem units) const;
    QString EfficiencyText() const;
    // The reason the efficiency cannot be real, or none.
    QVariant EfficiencyToolTip() const;
    QVariant EfficiencyForeground() const;
};

// The arrow's energy and the bow's efficiency with it, where both the weight
// and the speed are given (a weight of 0: not given).
ArrowFigures arrowFigures(double grains, std::optional<double> fps, double storedEnergyFtLb);

// The arrow's weight and speed as shown and typed; empty when not given.
QString arrowWeightText(double grains, analysis::UnitSystem units);
QString arrowSpeedText(std::optional<double> fps, analysis::UnitSystem units);

} // namespace analysisview
