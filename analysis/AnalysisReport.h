#pragma once

// The figures of downloads' CSV files and other chronographs' files as one
// JSON object a file (numbers at full precision, for programs) or as a
// readable table (for people), in the unit's own units (fps, lb, in).

#include "analysis/BowCurve.h"
#include "analysis/StringComparison.h"
#include "analysis/VirtualMass.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QIODevice;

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

// A shot taken out of a string's figures (1-based, in the file's order) and
// why: the reason kept in the notebook, or "--exclude" for the command line's
// option.
struct ShotExclusion {
    int shot = 0;
    QString reason;
    bool operator==(const ShotExclusion &) const = default;
};

// Asked now and then during long work; true ends it early.
using StopRequest = std::function<bool()>;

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
// and why in its place. See reportJson and reportTable below.

// What a chronograph's file says of one of its strings, in fps; each empty
// where the file states none.
struct StatedFps {
    std::optional<double> mean;
    std::optional<double> sd;
    std::optional<double> es;
    bool sdIsPopulation = false; // the device divides by n, not n - 1
};

// A string as the reports show it, from whichever chronograph's file.
struct ReportedString {
    int number = 0;
    // The user's label for it, else the device's name, when there is one.
    std::optional<QString> label;
    QList<double> velocities; // fps, unrounded
    int skipped = 0;          // readings the device marked as no shot
    std::optional<StatedFps> stated;
    QStringList remarks;
    QList<ShotExclusion> excluded; // left out of the figures: ascending, each once

    QList<int> excludedShots() const;
};

// Takes the shot out of the string's figures for the reason given; a shot
// out already keeps its first reason, and one the string does not hold
// (below 1 or beyond its last) is not taken.
void excludeShot(ReportedString &string, int shot, const QString &reason);

// "shot 3 (misread), shot 6 (--exclude)".
QString exclusionsText(const QList<ShotExclusion> &excluded);

// What a file the reports show holds: strings of shots or a bow force curve.
enum class CsvKind { Unknown, Shots, Bfm };

// A file as the reports show it: its name, the reader's short name and
// title, and either strings or (kind Bfm) a bow force curve.
struct ReportedFile {
    QString name;
    QString format;
    QString formatTitle;
    CsvKind kind = CsvKind::Shots;
    QList<ReportedString> strings;
    BfmCurve curve;
};

// The figures that come out impossible from the input given, each a phrase
// saying which and why ("dynamic efficiency 855.6 % cannot be: ...").
QStringList analysisProblems(const ReportedFile &file, const ProjectileInput &input);

// The object above, per string also with "label", "velocities", "skipped"
// and "stated" ({"mean", "sd", "es"} or null); several files as an array of
// those objects in their order; then a newline. Written to `out` piece by
// piece as it is made, never held whole, so that a million shots take no
// more memory than their numbers' text. False when `stop` (may be empty)
// ended it early, with part of the text written.
bool writeReportJson(QIODevice &out, const QList<ReportedFile> &files, const ProjectileInput &input,
                     const StopRequest &stop = {});
// The table under a line with the file's name and format;
// per string also its label, and a line with what the file stated, the
// readings without a shot and the reader's remarks; under the table the
// intervals, the flagged shots and the shots left out with why. Files apart
// by a blank line; then a newline. False as for writeReportJson.
bool writeReportTable(QIODevice &out, const QList<ReportedFile> &files,
                      const ProjectileInput &input, const StopRequest &stop = {});

// One side of a comparison: the file and the string's position in it (from
// 1), the string as the reports show it, with the shots left out.
struct ComparedString {
    QString file;
    int position = 1;
    ReportedString string;
};

// {"mean_diff", "mean_diff_ci95", "p_mean", "sd_ratio", "sd_ratio_ci95",
// "p_sd", "a", "b"}, the second string (b) against the first (a),
// unrounded; what is not defined is null. "a" and "b" say which strings were
// compared: {"file", "string", "label", "n", "excluded", "excluded_reasons"},
// n counting the shots kept.
QString comparisonJson(const StringComparison &comparison, const ComparedString &a,
                       const ComparedString &b);

// A number with the shortest text that reads back as the same double.
QString exactNumber(double value);

} // namespace analysis
