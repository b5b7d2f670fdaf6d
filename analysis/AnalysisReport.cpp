#include "analysis/AnalysisReport.h"

#include "analysis/BowAnalysis.h"
#include "analysis/BowDesign.h"
#include "analysis/ShotStatistics.h"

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
    void add(const char *key, const QString &json)
    {
        m_members.append(QStringLiteral("\"%1\": %2").arg(QLatin1String(key), json));
    }
    void add(const char *key, double value) { add(key, exactNumber(value)); }
    void add(const char *key, int value) { add(key, QString::number(value)); }
    void add(const char *key, std::optional<double> value)
    {
        add(key, value ? exactNumber(*value) : QStringLiteral("null"));
    }
    QString text(const QString &indent = QString()) const
    {
        const QString inner = indent + QStringLiteral("  ");
        return QStringLiteral("{\n") + inner + m_members.join(QStringLiteral(",\n") + inner) +
               QLatin1Char('\n') + indent + QLatin1Char('}');
    }

private:
    QStringList m_members;
};

QString fixed(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

QString shotsJson(const DownloadCsv &file, const ProjectileInput &input)
{
    QStringList strings;
    for (const ShotString &string : file.strings) {
        const StringStatistics stats = stringStatistics(string.velocities);
        JsonObject object;
        object.add("string", string.number);
        object.add("n", stats.n);
        object.add("mean", stats.mean);
        object.add("sd", stats.sd);
        object.add("es", stats.es);
        object.add("min", stats.min);
        object.add("max", stats.max);
        if (input.grains) {
            const double grains = *input.grains;
            auto of = [&](double (*f)(double, double)) {
                return stats.mean ? std::optional<double>(f(grains, *stats.mean)) : std::nullopt;
            };
            object.add("ke_ftlb", of(kineticEnergyFtLb));
            object.add("momentum", of(momentumSlugFtS));
            object.add("power_factor", of(powerFactor));
        }
        strings.append(object.text(QStringLiteral("    ")));
    }
    JsonObject root;
    root.add("kind", QStringLiteral("\"shots\""));
    root.add("strings", strings.isEmpty()
                            ? QStringLiteral("[]")
                            : QStringLiteral("[\n    ") + strings.join(QStringLiteral(",\n    ")) +
                                  QStringLiteral("\n  ]"));
    return root.text();
}

// What a bowyer reads from the curve and the arrows beyond its peak and energy.
void addBowDesign(JsonObject &root, const BfmCurve &curve, const BowFigures &bow,
                  const ProjectileInput &input)
{
    const std::optional<Hysteresis> loop = hysteresis(curve, bow);
    root.add("storage_factor", storageFactor(curve, bow));
    root.add("hysteresis_pct", loop ? std::optional(loop->pct) : std::nullopt);
    root.add("letdown_to_in", loop ? std::optional(loop->letdownToIn) : std::nullopt);
    if (input.arrows.size() < 2)
        return;
    QStringList arrows;
    for (const ArrowShot &arrow : input.arrows) {
        const double energy = kineticEnergyFtLb(arrow.grains, arrow.fps);
        JsonObject object;
        object.add("grains", arrow.grains);
        object.add("fps", arrow.fps);
        object.add("ke_ftlb", energy);
        object.add("dynamic_efficiency_pct", dynamicEfficiencyPct(energy, bow.storedEnergyFtLb));
        arrows.append(object.text(QStringLiteral("    ")));
    }
    root.add("arrows", QStringLiteral("[\n    ") + arrows.join(QStringLiteral(",\n    ")) +
                           QStringLiteral("\n  ]"));
    const std::optional<VirtualMassFit> fit = fitVirtualMass(input.arrows).fit;
    root.add("virtual_mass_gr", fit ? std::optional(fit->virtualMassGr) : std::nullopt);
    root.add("fit_energy_ftlb", fit ? std::optional(fit->energyFtLb) : std::nullopt);
    if (input.predictGrains)
        root.add("predicted_fps",
                 fit ? std::optional(fit->predictedFps(*input.predictGrains)) : std::nullopt);
}

QString bfmJson(const DownloadCsv &file, const ProjectileInput &input)
{
    const BowFigures bow = bowFigures(file.curve);
    JsonObject root;
    root.add("kind", QStringLiteral("\"bfm\""));
    root.add("samples", bow.samples);
    root.add("peak_lb", bow.peakLb);
    root.add("peak_in", bow.peakIn);
    root.add("full_draw_in", bow.fullDrawIn);
    root.add("holding_lb", bow.holdingLb);
    root.add("letoff_pct", bow.letoffPct);
    root.add("stored_energy_ftlb", bow.storedEnergyFtLb);
    root.add("se_per_lb", bow.sePerLb);
    if (input.grains && input.fps) {
        const double arrow = kineticEnergyFtLb(*input.grains, *input.fps);
        root.add("arrow_ke_ftlb", arrow);
        root.add("dynamic_efficiency_pct", dynamicEfficiencyPct(arrow, bow.storedEnergyFtLb));
    }
    addBowDesign(root, file.curve, bow, input);
    return root.text();
}

QString shotsTable(const DownloadCsv &file, const ProjectileInput &input)
{
    QStringList lines;
    QString head = QStringLiteral("String  Shots  Mean fps  SD fps  ES fps  Min fps  Max fps");
    if (input.grains)
        head += QStringLiteral("  KE ft·lb  Momentum slug·ft/s  Power factor");
    lines.append(head);
    for (const ShotString &string : file.strings) {
        const StringStatistics stats = stringStatistics(string.velocities);
        QString line = QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                           .arg(string.number, 6)
                           .arg(stats.n, 5)
                           .arg(fixed(stats.mean, 1), 8)
                           .arg(fixed(stats.sd, 1), 6)
                           .arg(fixed(stats.es, 1), 6)
                           .arg(fixed(stats.min, 1), 7)
                           .arg(fixed(stats.max, 1), 7);
        if (input.grains && stats.mean) {
            line += QStringLiteral("  %1  %2  %3")
                        .arg(fixed(kineticEnergyFtLb(*input.grains, *stats.mean), 1), 8)
                        .arg(fixed(momentumSlugFtS(*input.grains, *stats.mean), 3), 18)
                        .arg(fixed(powerFactor(*input.grains, *stats.mean), 1), 12);
        }
        lines.append(line);
    }
    if (input.grains)
        lines.append(QStringLiteral("Projectile: %1 grains").arg(exactNumber(*input.grains)));
    return lines.join(QLatin1Char('\n'));
}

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
    if (input.arrows.size() < 2)
        return lines;
    for (const ArrowShot &arrow : input.arrows) {
        const double energy = kineticEnergyFtLb(arrow.grains, arrow.fps);
        lines.append(
            tableRow(QStringLiteral("Arrow"),
                     QStringLiteral("%1 grains at %2 fps: %3 ft·lb, efficiency %4 %")
                         .arg(exactNumber(arrow.grains), exactNumber(arrow.fps), fixed(energy, 2),
                              fixed(dynamicEfficiencyPct(energy, bow.storedEnergyFtLb), 1))));
    }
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

QString bfmTable(const DownloadCsv &file, const ProjectileInput &input)
{
    const BowFigures bow = bowFigures(file.curve);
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
        lines.append(row(QStringLiteral("Dynamic efficiency"),
                         fixed(dynamicEfficiencyPct(arrow, bow.storedEnergyFtLb), 1) +
                             QStringLiteral(" %")));
    }
    lines += bowDesignLines(file.curve, bow, input);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString exactNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("null");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString analysisJson(const DownloadCsv &file, const ProjectileInput &input)
{
    return file.kind == CsvKind::Shots ? shotsJson(file, input) : bfmJson(file, input);
}

QString analysisTable(const DownloadCsv &file, const ProjectileInput &input)
{
    return file.kind == CsvKind::Shots ? shotsTable(file, input) : bfmTable(file, input);
}

} // namespace analysis
