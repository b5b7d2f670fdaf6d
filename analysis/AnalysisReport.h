#pragma once

// The figures of a download's CSV file as one JSON object (numbers at full
// precision, for programs) or as a readable table (for people), in the unit's
// own units.

#include "analysis/DownloadCsv.h"
#include "analysis/StringComparison.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace analysis
{

struct ProjectileInput {
    std::optional<double> grains; // weight of the bullet or arrow
    std::optional<double> fps;    // arrow speed, for a bow force curve
};

// Shots taken out of a string's figures: by the string's 1-based position in
// the file, its shot numbers (1-based, in the file's order).
using ExcludedShots = QMap<int, QList<int>>;

// Shots: {"kind": "shots", "strings": [{"string", "n", "mean", "sd", "es",
// "min", "max", "mean_ci95", "sd_ci95", "outliers", "excluded"[, "ke_ftlb",
// "momentum", "power_factor"]}, ...]}: the figures of the shots kept, the 95 %
// intervals as [low, high] or null, the flagged and the excluded shots as
// shot numbers.
// Bow force: {"kind": "bfm", "samples", "peak_lb", "peak_in", "full_draw_in",
// "holding_lb", "letoff_pct", "stored_energy_ftlb", "se_per_lb"[,
// "arrow_ke_ftlb", "dynamic_efficiency_pct"]}. A figure that is not defined
// (the SD of one shot) is null. The file must be valid.
QString analysisJson(const DownloadCsv &file, const ProjectileInput &input,
                     const ExcludedShots &excluded = {});
QString analysisTable(const DownloadCsv &file, const ProjectileInput &input,
                      const ExcludedShots &excluded = {});

// {"mean_diff", "mean_diff_ci95", "p_mean", "sd_ratio", "sd_ratio_ci95",
// "p_sd"}, the second string against the first, unrounded; what is not
// defined is null.
QString comparisonJson(const StringComparison &comparison);

// A number with the shortest text that reads back as the same double.
QString exactNumber(double value);

} // namespace analysis
