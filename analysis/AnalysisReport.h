#pragma once

// The figures of downloads' CSV files and other chronographs' files as one
// JSON object a file (numbers at full precision, for programs) or as a
// readable table (for people), in the unit's own units (fps, lb, in).

#include "analysis/DownloadCsv.h"
#include "analysis/StringComparison.h"
#include "analysis/VirtualMass.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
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

// Shots taken out of a string's figures: by the string's 1-based position in
// the file, its shot numbers (1-based, in the file's order).
using ExcludedShots = QMap<int, QList<int>>;

// Shots: {"format", "kind": "shots", "strings": [{"string", "n", "mean", "sd", "es",
// "min", "max", "mean_ci95", "sd_ci95", "outliers", "excluded"[, "ke_ftlb",
// "momentum", "power_factor"]}, ...]}: the figures of the shots kept, the 95 %
// intervals as [low, high] or null, the flagged and the excluded shots as
// shot numbers.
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
    std::optional<QString> label; // the device's name for it, when it has one
    QList<double> velocities;     // fps, unrounded
    int skipped = 0;              // readings the device marked as no shot
    std::optional<StatedFps> stated;
    QStringList remarks;
};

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
// those objects in their order.
QString reportJson(const ReportedFile &file, const ProjectileInput &input,
                   const ExcludedShots &excluded = {});
QString reportJson(const QList<ReportedFile> &files, const ProjectileInput &input,
                   const ExcludedShots &excluded = {});
// The table under a line with the file's name and format;
// per string also its label, and a line with what the file stated, the
// readings without a shot and the reader's remarks. Files apart by a blank
// line.
QString reportTable(const QList<ReportedFile> &files, const ProjectileInput &input,
                    const ExcludedShots &excluded = {});

// {"mean_diff", "mean_diff_ci95", "p_mean", "sd_ratio", "sd_ratio_ci95",
// "p_sd"}, the second string against the first, unrounded; what is not
// defined is null.
QString comparisonJson(const StringComparison &comparison);

// A number with the shortest text that reads back as the same double.
QString exactNumber(double value);

} // namespace analysis
