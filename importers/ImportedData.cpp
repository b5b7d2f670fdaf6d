/*
 * Turns imported strings into the report's form, converting each velocity and each stated figure
 * to fps through toFps.
 */
#include "importers/ImportedData.h"

namespace importers
{

double toFps(double speed, SpeedUnit unit)
{
    // Only Mps is converted, by dividing by kMetresPerFoot; any other unit is returned as given.
    return unit == SpeedUnit::Mps ? speed / kMetresPerFoot : speed;
}

QList<double> ImportedString::velocitiesFps() const
{
    QList<double> fps;
    fps.reserve(velocities.size());
    for (double speed : velocities)
        fps.append(toFps(speed, unit));
    return fps;
}

analysis::ReportedFile reportedFile(const ImportedFile &file, const QString &name)
{
    analysis::ReportedFile reported;
    reported.name = name;
    reported.format = file.format;
    reported.formatTitle = file.formatTitle;
    if (file.curve) {
        reported.kind = analysis::CsvKind::Bfm;
        reported.curve = *file.curve;
    }
    for (const ImportedString &string : file.strings) {
        analysis::ReportedString shown;
        shown.number = string.number;
        // An empty label leaves the report's label unset.
        if (!string.label.isEmpty())
            shown.label = string.label;
        shown.velocities = string.velocitiesFps();
        shown.skipped = string.skipped;
        if (string.stated) {
            const auto fps = [&](std::optional<double> value) {
                // Keeps an absent figure absent. sdIsPopulation is copied unchanged, since it is
                // not a speed.
                return value ? std::optional<double>(toFps(*value, string.unit)) : std::nullopt;
            };
            shown.stated =
                analysis::StatedFps{fps(string.stated->mean), fps(string.stated->sd),
                                    fps(string.stated->es), string.stated->sdIsPopulation};
        }
        shown.remarks = string.remarks;
        reported.strings.append(shown);
    }
    return reported;
}

} // namespace importers
