/*
 * Turns a string read from a chronograph file into what the analysis window shows. Each shot's
 * speed is kept as the file wrote it when the file's unit already matches the units shown, or else
 * taken through fps into them. The figures are computed from those same speeds. The device's own
 * stated figures go the same way, so they sit beside the computed ones in the same units.
 */
#include "analysisview/ImportedFigures.h"

#include <QStringList>

namespace analysisview
{

namespace
{

bool fileUnitShown(const shots::ShotString &string, analysis::UnitSystem units)
{
    // True when both sides are metric or neither is: a file in m/s with Metric shown, or a file in
    // any other unit with non-metric units shown. In those cases the file's numbers can stand as
    // written.
    return (string.unit == shots::SpeedUnit::Mps) == (units == analysis::UnitSystem::Metric);
}

// A speed in the file's unit, in the units shown.
double shown(const shots::ShotString &string, double speed, analysis::UnitSystem units)
{
    if (fileUnitShown(string, units))
        return speed;
    // Otherwise the speed is first turned into fps from the file's unit, then converted into the
    // units shown.
    return analysis::convert(analysis::Quantity::Velocity, shots::toFps(speed, string.unit), units);
}

} // namespace

QList<double> shownVelocities(const shots::ShotString &string, analysis::UnitSystem units)
{
    QList<double> speeds;
    speeds.reserve(string.shots.size());
    for (const shots::Shot &shot : string.shots)
        speeds.append(shown(string, shot.velocity, units));
    return speeds;
}

analysis::StringFigures shownFigures(const shots::ShotString &string, analysis::UnitSystem units,
                                     const QList<int> &excludedShots)
{
    return analysis::stringFigures(shownVelocities(string, units), excludedShots);
}

QString deviceNotes(const shots::ShotString &string, analysis::UnitSystem units)
{
    QStringList notes;
    // The device's figures get two decimals in metric and one otherwise.
    const int decimals = units == analysis::UnitSystem::Metric ? 2 : 1;
    if (string.stated) {
        const shots::StatedFigures &stated = *string.stated;
        QStringList figures;
        auto add = [&](const char *name, std::optional<double> value) {
            if (value)
                figures << QStringLiteral("%1 %2")
                               .arg(QLatin1String(name))
                               .arg(shown(string, *value, units), 0, 'f', decimals);
        };
        add("mean", stated.mean);
        add("SD", stated.sd);
        add("ES", stated.es);
        if (!figures.isEmpty())
            notes << QStringLiteral("Device: %1 %2")
                         .arg(figures.join(QStringLiteral(", ")),
                              analysis::unitName(analysis::Quantity::Velocity, units));
        // Of one shot Quorvel gives no SD at all: nothing to compare.
        if (stated.sd && stated.sdIsPopulation)
            notes << (string.shots.size() > 1
                          ? QStringLiteral("its SD divides by n (population SD); Quorvel's by "
                                           "n - 1 (sample SD), which is larger")
                          : QStringLiteral("its SD divides by n (population SD); Quorvel gives "
                                           "no SD for one shot"));
    }
    // Readings the file had without a shot are counted here only when there was at least one.
    if (string.skipped > 0)
        notes << QStringLiteral("%1 reading(s) without a shot").arg(string.skipped);
    // The file's own remarks come after the notes built above, and everything is joined with "; ",
    // so a file that states nothing gives an empty string.
    notes += string.remarks;
    return notes.join(QStringLiteral("; "));
}

QString sourceText(const QString &name, const QString &format, bool ownFile)
{
    // The reader's format is added in brackets only for a file not in the program's own format and
    // only when it is non-empty; otherwise the bare name is returned.
    return ownFile || format.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, format);
}

} // namespace analysisview
