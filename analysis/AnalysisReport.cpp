/*
 * Builds the reports for chronograph shot files and bow force curves, either as JSON text or as a
 * readable table. reportJson and reportTable walk each ReportedFile and branch on its kind. Shot
 * files go string by string through stringFigures and become JSON objects or table rows. Bfm files
 * are summed by bowFigures and extended with the figures of hysteresis, storageFactor and
 * fitVirtualMass. JSON is assembled as text through a small ordered-object helper, so keys keep
 * the order they are added, and every number passes through exactNumber. analysisProblems repeats
 * the dynamic-efficiency checks the reports make, so each impossible value has a phrase saying
 * why.
 */
#include "analysis/AnalysisReport.h"

#include "analysis/BowAnalysis.h"
#include "analysis/BowDesign.h"
#include "analysis/BowEfficiency.h"
#include "analysis/ShotStatistics.h"
#include "analysis/Uncertainty.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace analysis
{

namespace
{

// Keys in the order given, which QJsonObject would sort.
class JsonObject
{
public:
    // Stores "key": json verbatim, so the caller must pass valid JSON text: a quoted string from
    // jsonString, a number, "null", or an array or nested object already rendered.
    void add(const char *key, const QString &json)
    {
        // The key is inserted without escaping, so only plain literal keys are passed to it.
        m_members.append(QStringLiteral("\"%1\": %2").arg(QLatin1String(key), json));
    }
    // Doubles go through exactNumber, so NaN or infinity come out as null rather than as text JSON
    // cannot read.
    void add(const char *key, double value) { add(key, exactNumber(value)); }
    void add(const char *key, int value) { add(key, QString::number(value)); }
    // An empty optional becomes JSON null; a set one is written like the double overload.
    void add(const char *key, std::optional<double> value)
    {
        add(key, value ? exactNumber(*value) : QStringLiteral("null"));
    }
    // indent is where the closing brace sits, and members go two spaces deeper. For example,
    // text("    ") puts members at six spaces and the brace at four. The opening brace is not
    // indented because it follows a key or an array prefix on the same line.
    QString text(const QString &indent = QString()) const
    {
        const QString inner = indent + QStringLiteral("  ");
        return QStringLiteral("{\n") + inner + m_members.join(QStringLiteral(",\n") + inner) +
               QLatin1Char('\n') + indent + QLatin1Char('}');
    }

private:
    // Members as ready-made "key": value strings, in insertion order; a key added twice appears
    // twice.
    QStringList m_members;
};

QString jsonString(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// Table formatting: an empty value prints as "-" instead of a number.
QString fixed(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

// An interval becomes a two-element [low, high] array, or null when there is none.
QString intervalJson(const std::optional<Interval> &interval)
{
    return interval ? QStringLiteral("[%1, %2]")
                          .arg(exactNumber(interval->low), exactNumber(interval->high))
                    : QStringLiteral("null");
}

QString shotNumbersJson(const QList<int> &shots)
{
    QStringList numbers;
    for (int shot : shots)
        numbers.append(QString::number(shot));
    return QLatin1Char('[') + numbers.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// How sure the string's figures are, and which shots stand out or are out.
void addUncertainty(JsonObject &object, const StringFigures &figures)
{
    object.add("mean_ci95", intervalJson(figures.meanCi95));
    object.add("sd_ci95", intervalJson(figures.sdCi95));
    object.add("outliers", shotNumbersJson(figures.outliers));
    object.add("excluded", shotNumbersJson(figures.excluded));
}

// The figures of one string, the same for every kind of file: those of the
// shots kept, with their intervals and the flagged and excluded shots.
JsonObject stringJson(int number, const QList<double> &velocities, const QList<int> &excluded,
                      const ProjectileInput &input)
{
    // stringFigures leaves the excluded shots out, so n, mean and the rest count only the shots
    // kept.
    const StringFigures figures = stringFigures(velocities, excluded);
    const StringStatistics &stats = figures.stats;
    JsonObject object;
    object.add("string", number);
    object.add("n", stats.n);
    object.add("mean", stats.mean);
    object.add("sd", stats.sd);
    object.add("es", stats.es);
    object.add("min", stats.min);
    object.add("max", stats.max);
    addUncertainty(object, figures);
    // The energy keys appear only when a projectile weight is given. Each is null when the string
    // has no mean.
    if (input.grains) {
        const double grains = *input.grains;
        // Applies a (grains, fps) formula to the string's mean, giving an empty optional when
        // there is no mean.
        auto of = [&](double (*f)(double, double)) {
            return stats.mean ? std::optional<double>(f(grains, *stats.mean)) : std::nullopt;
        };
        object.add("ke_ftlb", of(kineticEnergyFtLb));
        object.add("momentum", of(momentumSlugFtS));
        object.add("power_factor", of(powerFactor));
    }
    return object;
}

// An empty list gives "[]". Otherwise each item starts on its own line two spaces deeper than
// indent, so items must already be rendered with their inner indent for that depth.
QString jsonArray(const QStringList &items, const QString &indent)
{
    return items.isEmpty() ? QStringLiteral("[]")
                           : QStringLiteral("[\n") + indent + QStringLiteral("  ") +
                                 items.join(QStringLiteral(",\n  ") + indent) + QLatin1Char('\n') +
                                 indent + QLatin1Char(']');
}

// The "format" key is written only for a non-empty format.
QString shotsJson(const QStringList &strings, const QString &format = QString())
{
    JsonObject root;
    if (!format.isEmpty())
        root.add("format", jsonString(format));
    root.add("kind", QStringLiteral("\"shots\""));
    // The array sits at two spaces, so its items start at four, matching reportedStringJson's
    // text("    ").
    root.add("strings", jsonArray(strings, QStringLiteral("  ")));
    return root.text();
}

// What a bowyer reads from the curve and the arrows beyond its peak and energy.
void addBowDesign(JsonObject &root, const BfmCurve &curve, const BowFigures &bow,
                  const ProjectileInput &input)
{
    // hysteresis is empty when no let-down was recorded, which leaves both of its keys null.
    const std::optional<Hysteresis> loop = hysteresis(curve, bow);
    root.add("storage_factor", storageFactor(curve, bow));
    root.add("hysteresis_pct", loop ? std::optional(loop->pct) : std::nullopt);
    root.add("letdown_to_in", loop ? std::optional(loop->letdownToIn) : std::nullopt);
    // The arrow block needs two or more arrows. With fewer, the keys arrows, virtual_mass_gr and
    // fit_energy_ftlb are absent rather than null.
    if (input.arrows.size() < 2)
        return;
    QStringList arrows;
    for (const ArrowShot &arrow : input.arrows) {
        const double energy = kineticEnergyFtLb(arrow.grains, arrow.fps);
        JsonObject object;
        object.add("grains", arrow.grains);
        object.add("fps", arrow.fps);
        object.add("ke_ftlb", energy);
        // null when it cannot be real; analysisProblems() says why.
        object.add("dynamic_efficiency_pct", dynamicEfficiency(energy, bow.storedEnergyFtLb).pct);
        arrows.append(object.text(QStringLiteral("    ")));
    }
    // Hand-indented for root depth: each arrow object opens at four spaces and the closing bracket
    // sits at two.
    root.add("arrows", QStringLiteral("[\n    ") + arrows.join(QStringLiteral(",\n    ")) +
                           QStringLiteral("\n  ]"));
    // When fitVirtualMass gives no fit, both figures are null; only the table prints its refusal
    // text.
    const std::optional<VirtualMassFit> fit = fitVirtualMass(input.arrows).fit;
    root.add("virtual_mass_gr", fit ? std::optional(fit->virtualMassGr) : std::nullopt);
    root.add("fit_energy_ftlb", fit ? std::optional(fit->energyFtLb) : std::nullopt);
    // predicted_fps appears only when a weight to predict is given, and it is null without a fit.
    if (input.predictGrains)
        root.add("predicted_fps",
                 fit ? std::optional(fit->predictedFps(*input.predictGrains)) : std::nullopt);
}

// Null when the file stated nothing. sdIsPopulation is not written. The six-space indent places
// the object inside a string object rendered at four.
QString statedJson(const std::optional<StatedFps> &stated)
{
    if (!stated)
        return QStringLiteral("null");
    JsonObject object;
    object.add("mean", stated->mean);
    object.add("sd", stated->sd);
    object.add("es", stated->es);
    return object.text(QStringLiteral("      "));
}

QString reportedStringJson(const ReportedString &string, const QList<int> &excluded,
                           const ProjectileInput &input)
{
    // Starts from the same figures every string gets, then adds what the file itself carried.
    JsonObject object = stringJson(string.number, string.velocities, excluded, input);
    object.add("label", string.label ? jsonString(*string.label) : QStringLiteral("null"));
    QStringList velocities;
    velocities.reserve(string.velocities.size());
    // Every velocity, excluded ones too, at full precision, in the file's order.
    for (double velocity : string.velocities)
        velocities.append(exactNumber(velocity));
    object.add("velocities",
               QLatin1Char('[') + velocities.join(QStringLiteral(", ")) + QLatin1Char(']'));
    object.add("skipped", string.skipped);
    object.add("stated", statedJson(string.stated));
    return object.text(QStringLiteral("    "));
}

// One bow force file as a root object, with curve figures first and design figures after.
QString bfmJson(const BfmCurve &curve, const ProjectileInput &input,
                const QString &format = QString())
{
    const BowFigures bow = bowFigures(curve);
    JsonObject root;
    if (!format.isEmpty())
        root.add("format", jsonString(format));
    root.add("kind", QStringLiteral("\"bfm\""));
    root.add("samples", bow.samples);
    root.add("peak_lb", bow.peakLb);
    root.add("peak_in", bow.peakIn);
    root.add("full_draw_in", bow.fullDrawIn);
    root.add("holding_lb", bow.holdingLb);
    root.add("letoff_pct", bow.letoffPct);
    root.add("stored_energy_ftlb", bow.storedEnergyFtLb);
    root.add("se_per_lb", bow.sePerLb);
    // Arrow energy and dynamic efficiency need both a weight and a speed; otherwise the keys are
    // left out.
    if (input.grains && input.fps) {
        const double arrow = kineticEnergyFtLb(*input.grains, *input.fps);
        root.add("arrow_ke_ftlb", arrow);
        // null when it cannot be real; analysisProblems() says why.
        root.add("dynamic_efficiency_pct", dynamicEfficiency(arrow, bow.storedEnergyFtLb).pct);
    }
    addBowDesign(root, curve, bow, input);
    return root.text();
}

// Each head's length is the width shotsTableLine pads its field to (String 6, Shots 5, Mean fps 8
// and so on), so right-aligned numbers end under their heads.
QString shotsTableHead(const ProjectileInput &input, bool labels)
{
    QString head = QStringLiteral("String  Shots  Mean fps  SD fps  ES fps  Min fps  Max fps");
    if (input.grains)
        head += QStringLiteral("  KE ft·lb  Momentum slug·ft/s  Power factor");
    if (labels)
        head += QStringLiteral("  Label");
    return head;
}

// Below the table: per string the intervals, the flagged and the excluded
// shots, where it has any.
QStringList uncertaintyLines(int string, const StringFigures &figures)
{
    // Dereferences the interval unchecked; each call below first tests that the interval is set.
    auto range = [](const std::optional<Interval> &interval) {
        return QStringLiteral("%1 to %2").arg(fixed(interval->low, 1), fixed(interval->high, 1));
    };
    auto shots = [](const QList<int> &numbers) {
        QStringList texts;
        for (int shot : numbers)
            texts.append(QString::number(shot));
        return texts.join(QStringLiteral(", "));
    };
    QStringList lines;
    // The SD interval is printed only as part of the mean line, so without a mean interval neither
    // interval appears.
    if (figures.meanCi95) {
        QString line = QStringLiteral("String %1: 95 % interval of the mean %2 fps")
                           .arg(string)
                           .arg(range(figures.meanCi95));
        if (figures.sdCi95)
            line += QStringLiteral(", of the SD %1 fps").arg(range(figures.sdCi95));
        lines.append(line);
    }
    if (!figures.outliers.isEmpty())
        lines.append(QStringLiteral("String %1: outliers by Grubbs' test (5 %), kept in the "
                                    "figures: shot %2")
                         .arg(string)
                         .arg(shots(figures.outliers)));
    if (!figures.excluded.isEmpty())
        lines.append(QStringLiteral("String %1: left out of the figures: shot %2")
                         .arg(string)
                         .arg(shots(figures.excluded)));
    return lines;
}

// Fields are right-aligned to the head widths, with one decimal except momentum, which takes
// three.
QString shotsTableLine(int number, const StringFigures &figures, const ProjectileInput &input)
{
    const StringStatistics &stats = figures.stats;
    QString line = QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                       .arg(number, 6)
                       .arg(stats.n, 5)
                       .arg(fixed(stats.mean, 1), 8)
                       .arg(fixed(stats.sd, 1), 6)
                       .arg(fixed(stats.es, 1), 6)
                       .arg(fixed(stats.min, 1), 7)
                       .arg(fixed(stats.max, 1), 7);
    if (input.grains) {
        // Without a mean, the three energy columns are left off the row entirely.
        line += stats.mean ? QStringLiteral("  %1  %2  %3")
                                 .arg(fixed(kineticEnergyFtLb(*input.grains, *stats.mean), 1), 8)
                                 .arg(fixed(momentumSlugFtS(*input.grains, *stats.mean), 3), 18)
                                 .arg(fixed(powerFactor(*input.grains, *stats.mean), 1), 12)
                           : QString();
    }
    return line;
}

QString projectileLine(const ProjectileInput &input)
{
    // Dereferences grains; reportTable calls it only when a weight is given.
    return QStringLiteral("Projectile: %1 grains").arg(exactNumber(*input.grains));
}

// What the file said beside its shots, on a line under the string's.
QString reportedNotes(const ReportedString &string)
{
    // Gathers stated figures, the skipped count and the reader's remarks, joined by "; " and
    // indented eight spaces. An empty result tells the caller to print no notes line.
    QStringList notes;
    if (string.stated) {
        QStringList figures;
        if (string.stated->mean)
            figures << QStringLiteral("mean %1").arg(fixed(string.stated->mean, 1));
        if (string.stated->sd)
            figures << QStringLiteral("SD %1%2").arg(
                fixed(string.stated->sd, 1),
                string.stated->sdIsPopulation ? QStringLiteral(" (population, n)") : QString());
        if (string.stated->es)
            figures << QStringLiteral("ES %1").arg(fixed(string.stated->es, 1));
        if (!figures.isEmpty())
            notes << QStringLiteral("stated by the file: %1 fps")
                         .arg(figures.join(QStringLiteral(", ")));
    }
    if (string.skipped > 0)
        notes << QStringLiteral("%1 reading(s) without a shot").arg(string.skipped);
    notes += string.remarks;
    return notes.isEmpty() ? QString()
                           : QStringLiteral("        ") + notes.join(QStringLiteral("; "));
}

// A negative width in QString::arg pads on the right, so labels are left-aligned in 24 columns.
QString tableRow(const QString &label, const QString &value)
{
    return QStringLiteral("%1  %2").arg(label, -24).arg(value);
}

// The table's lines for the figures addBowDesign gives.
QStringList bowDesignLines(const BfmCurve &curve, const BowFigures &bow,
                           const ProjectileInput &input)
{
    QStringList lines;
    const std::optional<Hysteresis> loop = hysteresis(curve, bow);
    lines.append(tableRow(QStringLiteral("Storage factor"), fixed(storageFactor(curve, bow), 3)));
    lines.append(tableRow(QStringLiteral("Hysteresis"),
                          loop ? QStringLiteral("%1 % (let down to %2 in)")
                                     .arg(fixed(loop->pct, 1), fixed(loop->letdownToIn, 1))
                               : QStringLiteral("- (no let-down recorded)")));
    // Same two-arrow threshold as addBowDesign, so table and JSON show the same arrows.
    if (input.arrows.size() < 2)
        return lines;
    for (const ArrowShot &arrow : input.arrows) {
        const double energy = kineticEnergyFtLb(arrow.grains, arrow.fps);
        // An impossible efficiency shows its explanation text in place of a percentage.
        const DynamicEfficiency efficiency = dynamicEfficiency(energy, bow.storedEnergyFtLb);
        lines.append(tableRow(
            QStringLiteral("Arrow"),
            QStringLiteral("%1 grains at %2 fps: %3 ft·lb, efficiency %4")
                .arg(exactNumber(arrow.grains), exactNumber(arrow.fps), fixed(energy, 2),
                     efficiency.isImpossible() ? efficiency.impossible
                                               : fixed(efficiency.pct, 1) + QStringLiteral(" %"))));
    }
    // Without a fit, the refusal goes in parentheses and no fit figures follow.
    const VirtualMassResult result = fitVirtualMass(input.arrows);
    if (!result.fit) {
        lines.append(tableRow(QStringLiteral("Virtual mass"),
                              QStringLiteral("- (") + result.refusal + QLatin1Char(')')));
        return lines;
    }
    lines.append(tableRow(QStringLiteral("Virtual mass"),
                          fixed(result.fit->virtualMassGr, 1) + QStringLiteral(" grains")));
    lines.append(tableRow(QStringLiteral("Energy to arrow + limbs"),
                          fixed(result.fit->energyFtLb, 2) + QStringLiteral(" ft·lb")));
    if (input.predictGrains)
        lines.append(tableRow(QStringLiteral("Predicted speed"),
                              QStringLiteral("%1 fps for %2 grains")
                                  .arg(fixed(result.fit->predictedFps(*input.predictGrains), 1),
                                       exactNumber(*input.predictGrains))));
    return lines;
}

QString bfmTable(const BfmCurve &curve, const ProjectileInput &input)
{
    const BowFigures bow = bowFigures(curve);
    const auto row = tableRow;
    QStringList lines;
    lines.append(row(QStringLiteral("Samples"), QString::number(bow.samples)));
    lines.append(
        row(QStringLiteral("Peak draw weight"),
            QStringLiteral("%1 lb at %2 in").arg(fixed(bow.peakLb, 2), fixed(bow.peakIn, 1))));
    lines.append(
        row(QStringLiteral("Full draw"), fixed(bow.fullDrawIn, 1) + QStringLiteral(" in")));
    lines.append(
        row(QStringLiteral("Holding weight"), fixed(bow.holdingLb, 2) + QStringLiteral(" lb")));
    lines.append(row(QStringLiteral("Let-off"), fixed(bow.letoffPct, 1) + QStringLiteral(" %")));
    lines.append(row(QStringLiteral("Stored energy"),
                     fixed(bow.storedEnergyFtLb, 2) + QStringLiteral(" ft·lb")));
    lines.append(row(QStringLiteral("Stored energy per lb"),
                     fixed(bow.sePerLb, 3) + QStringLiteral(" ft·lb/lb")));
    if (input.grains && input.fps) {
        const double arrow = kineticEnergyFtLb(*input.grains, *input.fps);
        lines.append(row(QStringLiteral("Arrow"),
                         QStringLiteral("%1 grains at %2 fps")
                             .arg(exactNumber(*input.grains), exactNumber(*input.fps))));
        lines.append(row(QStringLiteral("Arrow kinetic energy"),
                         fixed(arrow, 2) + QStringLiteral(" ft·lb")));
        const DynamicEfficiency efficiency = dynamicEfficiency(arrow, bow.storedEnergyFtLb);
        lines.append(row(QStringLiteral("Dynamic efficiency"),
                         efficiency.isImpossible()
                             ? efficiency.impossible
                             : fixed(efficiency.pct, 1) + QStringLiteral(" %")));
    }
    lines += bowDesignLines(curve, bow, input);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Non-finite values become "null" so the JSON stays valid. FloatingPointShortest gives the
// shortest text that reads back to the same double, for example 0.1 rather than
// 0.1000000000000000055. QString::number is not locale-aware, so the decimal point is always '.'.
QString exactNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("null");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Differences between two strings' figures, with intervals and p-values written as for strings.
QString comparisonJson(const StringComparison &comparison)
{
    JsonObject object;
    object.add("mean_diff", comparison.meanDiff);
    object.add("mean_diff_ci95", intervalJson(comparison.meanDiffCi95));
    object.add("p_mean", comparison.pMean);
    object.add("sd_ratio", comparison.sdRatio);
    object.add("sd_ratio_ci95", intervalJson(comparison.sdRatioCi95));
    object.add("p_sd", comparison.pSd);
    return object.text();
}

QString reportJson(const ReportedFile &file, const ProjectileInput &input,
                   const ExcludedShots &excluded)
{
    // Bow force files take no exclusions.
    if (file.kind == CsvKind::Bfm)
        return bfmJson(file.curve, input, file.format);
    QStringList strings;
    // Exclusions are looked up by the string's 1-based position in the file, not by its number
    // field.
    for (int position = 1; position <= file.strings.size(); ++position)
        strings.append(
            reportedStringJson(file.strings.at(position - 1), excluded.value(position), input));
    return shotsJson(strings, file.format);
}

QString reportJson(const QList<ReportedFile> &files, const ProjectileInput &input,
                   const ExcludedShots &excluded)
{
    // One file gives a bare object and several give an array. An empty list gives "[]".
    if (files.size() == 1)
        return reportJson(files.first(), input, excluded);
    QStringList objects;
    for (const ReportedFile &file : files)
        objects.append(reportJson(file, input, excluded));
    return jsonArray(objects, QString());
}

QString reportTable(const QList<ReportedFile> &files, const ProjectileInput &input,
                    const ExcludedShots &excluded)
{
    QStringList parts;
    for (const ReportedFile &file : files) {
        // Each file's block opens with "name: title".
        QStringList lines(QStringLiteral("%1: %2").arg(file.name, file.formatTitle));
        if (file.kind == CsvKind::Bfm) {
            lines.append(bfmTable(file.curve, input));
        } else {
            lines.append(shotsTableHead(input, true));
            QStringList uncertainty;
            for (int position = 1; position <= file.strings.size(); ++position) {
                const ReportedString &string = file.strings.at(position - 1);
                const StringFigures figures =
                    stringFigures(string.velocities, excluded.value(position));
                QString line = shotsTableLine(string.number, figures, input);
                if (string.label)
                    line += QStringLiteral("  ") + *string.label;
                lines.append(line);
                const QString notes = reportedNotes(string);
                if (!notes.isEmpty())
                    lines.append(notes);
                // Interval and outlier lines are collected and printed after the whole table and
                // the projectile line.
                uncertainty += uncertaintyLines(string.number, figures);
            }
            if (input.grains)
                lines.append(projectileLine(input));
            if (!uncertainty.isEmpty())
                lines += QStringList{QString()} + uncertainty;
        }
        parts.append(lines.join(QLatin1Char('\n')));
    }
    // Files are separated by a blank line.
    return parts.join(QStringLiteral("\n\n"));
}

// Only bow force files can yield problems. The checks follow the same conditions as bfmJson and
// bfmTable, so each null or impossible efficiency they show has a phrase here.
QStringList analysisProblems(const ReportedFile &file, const ProjectileInput &input)
{
    QStringList problems;
    if (file.kind != CsvKind::Bfm)
        return problems;
    // Computed once and shared by the single arrow and every fitted arrow.
    const double stored = bowFigures(file.curve).storedEnergyFtLb;
    if (input.grains && input.fps) {
        const DynamicEfficiency efficiency =
            dynamicEfficiency(kineticEnergyFtLb(*input.grains, *input.fps), stored);
        if (efficiency.isImpossible())
            problems.append(QStringLiteral("dynamic efficiency ") + efficiency.impossible);
    }
    // The arrows of a virtual-mass fit, each on its own.
    for (const ArrowShot &arrow : input.arrows.size() >= 2 ? input.arrows : QList<ArrowShot>()) {
        // Only runs with two or more arrows, matching the arrow lists of both report forms.
        const DynamicEfficiency efficiency =
            dynamicEfficiency(kineticEnergyFtLb(arrow.grains, arrow.fps), stored);
        if (efficiency.isImpossible())
            problems.append(QStringLiteral("dynamic efficiency of the %1 grain arrow ")
                                .arg(exactNumber(arrow.grains)) +
                            efficiency.impossible);
    }
    return problems;
}

} // namespace analysis
