#pragma once

// What "Quorvel analyze" and "Quorvel compare" print of files of shots (the
// model, shots/ShotFile.h, as read and with the user's notes applied): one
// JSON object a file (numbers at full precision, for programs) or a readable
// table (for people), in the unit's own units (fps, lb, in).

#include "analysis/ProjectileInput.h"
#include "analysis/StringComparison.h"
#include "shots/ShotFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

namespace commandline
{

// Shots: {"format", "kind": "shots", "strings": [{"string", "n", "mean", "sd", "es",
// "min", "max", "mean_ci95", "sd_ci95", "outliers", "excluded",
// "excluded_reasons"[, "ke_ftlb", "momentum", "power_factor"]}, ...]}: the
// figures of the shots kept, the 95 % intervals as [low, high] or null, the
// flagged and the excluded shots as shot numbers, and for each excluded shot
// why, in the same order.
// Bow force: {"kind": "bfm", "samples", "peak_lb", "peak_in", "full_draw_in",
// "holding_lb", "letoff_pct", "stored_energy_ftlb", "se_per_lb"[,
// "arrow_ke_ftlb", "dynamic_efficiency_pct"], "storage_factor",
// "hysteresis_pct", "letdown_to_in"[, "arrows": [{"grains", "fps", "ke_ftlb",
// "dynamic_efficiency_pct"}, ...], "virtual_mass_gr", "fit_energy_ftlb"[,
// "predicted_fps"]]}. A figure that is not defined (the SD of one shot) is
// null, and so is one that cannot be real (a dynamic efficiency above
// 100 %), which analysisProblems() explains; the table states such a figure
// and why in its place. See writeAnalysisJson and writeAnalysisTable below.

// The figures that come out impossible from the input given, each a phrase
// saying which and why ("dynamic efficiency 855.6 % cannot be: ...").
QStringList analysisProblems(const shots::ShotFile &file, const analysis::ProjectileInput &input);

// The object above, per string also with "label" (the user's, else the
// device's, else null), "velocities" (fps), "skipped" and "stated" ({"mean",
// "sd", "es"} in fps, or null); several files as an array of those objects
// in their order; then a newline. Written to `out` piece by piece as it is
// made, never held whole, so that a million shots take no more memory than
// their numbers' text. False when `stop` (may be empty) ended it early, with
// part of the text written.
bool writeAnalysisJson(QIODevice &out, const QList<shots::ShotFile> &files,
                       const analysis::ProjectileInput &input,
                       const std::function<bool()> &stop = {});
// The table under a line with the file's path and format;
// per string also its label, and a line with what the file stated, the
// readings without a shot and the reader's remarks; under the table the
// intervals, the flagged shots and the shots left out with why. A figure
// that is not there is the blank of analysis/NumberText.h. Files apart by a
// blank line; then a newline. False as for writeAnalysisJson.
bool writeAnalysisTable(QIODevice &out, const QList<shots::ShotFile> &files,
                        const analysis::ProjectileInput &input,
                        const std::function<bool()> &stop = {});

// One side of a comparison: the file, the string's position in it (from 1)
// and the string, with the shots left out.
struct ComparedString {
    QString file;
    int position = 1;
    shots::ShotString string;
};

// {"mean_diff", "mean_diff_ci95", "p_mean", "sd_ratio", "sd_ratio_ci95",
// "p_sd", "a", "b"}, the second string (b) against the first (a),
// unrounded; what is not defined is null. "a" and "b" say which strings were
// compared: {"file", "string", "label", "n", "excluded", "excluded_reasons"},
// n counting the shots kept.
QString comparisonJson(const analysis::StringComparison &comparison, const ComparedString &a,
                       const ComparedString &b);

} // namespace commandline
