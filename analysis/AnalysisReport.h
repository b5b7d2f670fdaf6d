#pragma once

// The figures of a download's CSV file as one JSON object (numbers at full
// precision, for programs) or as a readable table (for people), in the unit's
// own units.

#include "analysis/DownloadCsv.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace analysis
{

struct ProjectileInput {
    std::optional<double> grains; // weight of the bullet or arrow
    std::optional<double> fps;    // arrow speed, for a bow force curve
};

// Shots: {"kind": "shots", "strings": [{"string", "n", "mean", "sd", "es",
// "min", "max"[, "ke_ftlb", "momentum", "power_factor"]}, ...]}.
// Bow force: {"kind": "bfm", "samples", "peak_lb", "peak_in", "full_draw_in",
// "holding_lb", "letoff_pct", "stored_energy_ftlb", "se_per_lb"[,
// "arrow_ke_ftlb", "dynamic_efficiency_pct"]}. A figure that is not defined
// (the SD of one shot) is null, and so is one that cannot be real (a dynamic
// efficiency above 100 %), which analysisProblems() explains. The file must
// be valid.
QString analysisJson(const DownloadCsv &file, const ProjectileInput &input);
// The table states a figure that cannot be real and why, in its place.
QString analysisTable(const DownloadCsv &file, const ProjectileInput &input);
// The figures that come out impossible from the input given, each a phrase
// saying which and why ("dynamic efficiency 855.6 % cannot be: ...").
QStringList analysisProblems(const DownloadCsv &file, const ProjectileInput &input);

// A number with the shortest text that reads back as the same double.
QString exactNumber(double value);

} // namespace analysis
