#include "analysis/AnalysisReport.h"

#include "analysis/BowAnalysis.h"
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

QString fixed(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

QString shotsJson(const DownloadCsv &file, const ProjectileInput &input,
                  const ExcludedShots &excluded)
{
    QStringList strings;
    for (int position = 1; position <= file.strings.size(); ++position) {
        const ShotString &string = file.strings.at(position - 1);
        const StringFigures figures = stringFigures(string.velocities, excluded.value(position));
        const StringStatistics &stats = figures.stats;
        JsonObject object;
        object.add("string", string.number);
        object.add("n", stats.n);
        object.add("mean", stats.mean);
        object.add("sd", stats.sd);
        object.add("es", stats.es);
        object.add("min", stats.min);
        object.add("max", stats.max);
        addUncertainty(object, figures);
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
    return root.text();
}

// Below the table: per string the intervals, the flagged and the excluded
// shots, where it has any.
QStringList uncertaintyLines(int string, const StringFigures &figures)
{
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

QString shotsTable(const DownloadCsv &file, const ProjectileInput &input,
                   const ExcludedShots &excluded)
{
    QStringList notes;
    QStringList lines;
    QString head = QStringLiteral("String  Shots  Mean fps  SD fps  ES fps  Min fps  Max fps");
    if (input.grains)
        head += QStringLiteral("  KE ft·lb  Momentum slug·ft/s  Power factor");
    lines.append(head);
    for (int position = 1; position <= file.strings.size(); ++position) {
        const ShotString &string = file.strings.at(position - 1);
        const StringFigures figures = stringFigures(string.velocities, excluded.value(position));
        const StringStatistics &stats = figures.stats;
        notes += uncertaintyLines(string.number, figures);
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
    if (!notes.isEmpty())
        lines += QStringList{QString()} + notes;
    return lines.join(QLatin1Char('\n'));
}

QString bfmTable(const DownloadCsv &file, const ProjectileInput &input)
{
    const BowFigures bow = bowFigures(file.curve);
    auto row = [](const QString &label, const QString &value) {
        return QStringLiteral("%1  %2").arg(label, -24).arg(value);
    };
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
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString exactNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("null");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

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

QString analysisJson(const DownloadCsv &file, const ProjectileInput &input,
                     const ExcludedShots &excluded)
{
    return file.kind == CsvKind::Shots ? shotsJson(file, input, excluded) : bfmJson(file, input);
}

QString analysisTable(const DownloadCsv &file, const ProjectileInput &input,
                      const ExcludedShots &excluded)
{
    return file.kind == CsvKind::Shots ? shotsTable(file, input, excluded) : bfmTable(file, input);
}

} // namespace analysis
