#pragma once

// The figures of a download's CSV file as one JSON object (numbers at full
// precision, for programs) or as a readable table (for people), in the unit's
// own units.

#include "analysis/DownloadCsv.h"
#include "analysis/VirtualMass.h"

#include <QString>
#include <optional>

namespace analysis
{

struct ProjectileInput {
    std::optional<double> grains; // weight of the bullet or arrow
    std::optional<double> fps;    // arrow speed, for a bow force curve
    // Two or more arrows shot from the bow, for its virtual mass, and the
    // weight of an arrow whose speed is to be predicted from it.
    QList<ArrowShot> arrows;
    std::optional<double> predictGrains;
};

// Shots: {"kind": "shots", "strings": [{"string", "n", "mean", "sd", "es",
// "min", "max"[, "ke_ftlb", "momentum", "power_factor"]}, ...]}.
// Bow force: {"kind": "bfm", "samples", "peak_lb", "peak_in", "full_draw_in",
// "holding_lb", "letoff_pct", "stored_energy_ftlb", "se_per_lb"[,
// "arrow_ke_ftlb", "dynamic_efficiency_pct"], "storage_factor",
// "hysteresis_pct", "letdown_to_in"[, "arrows": [{"grains", "fps", "ke_ftlb",
// "dynamic_efficiency_pct"}, ...], "virtual_mass_gr", "fit_energy_ftlb"[,
// "predicted_fps"]]}. A figure that is not defined
// (the SD of one shot) is null. The file must be valid.
QString analysisJson(const DownloadCsv &file, const ProjectileInput &input);
QString analysisTable(const DownloadCsv &file, const ProjectileInput &input);

// A number with the shortest text that reads back as the same double.
QString exactNumber(double value);

} // namespace analysis
