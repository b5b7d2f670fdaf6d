/*
 * Turns the per-file lists of read strings that a caller assembles by hand into report sources,
 * then hands them to reportInput and to the other writeReport overload. Each ReportString is
 * copied into a shots::ShotString. Its notes stay behind in the caller's list and are fetched back
 * through a lookup keyed by the file's index and the string's position.
 */
#include "report/LegacyWindowReport.h"

#include "report/ShotReport.h"

namespace report
{

namespace
{

// Copies the read string field by field. Each velocity goes through addShot rather than being
// copied as a list, and the projectile weight comes from the ReportString, not from the read data.
shots::ShotString modelString(const ReportString &string)
{
    const importers::ImportedString &read = string.source;
    shots::ShotString model;
    model.number = read.number;
    model.label = read.label;
    // Any read unit other than Mps becomes Fps.
    model.unit =
        read.unit == importers::SpeedUnit::Mps ? shots::SpeedUnit::Mps : shots::SpeedUnit::Fps;
    model.shots.reserve(read.velocities.size());
    for (double velocity : read.velocities)
        model.addShot(velocity);
    model.skipped = read.skipped;
    if (read.stated)
        model.stated = shots::StatedFigures{read.stated->mean, read.stated->sd, read.stated->es,
                                            read.stated->sdIsPopulation};
    model.recorded = read.recorded;
    model.projectileGrains = string.grains;
    model.remarks = read.remarks;
    return model;
}

} // namespace

ReportString reportString(int position, const importers::ImportedString &string,
                          notebook::StringNotes notes)
{
    // An empty notes label falls back to the read string's own label, so a string always carries a
    // label to show.
    if (notes.label.isEmpty())
        notes.label = string.label;
    return ReportString{position, string, std::move(notes), string.projectileGrains};
}

ReportOutcome writeReport(const QList<ReportFile> &files, const notebook::LadderAxis &axis,
                          const QString &outPath, const ReportOptions &options, QString &error)
{
    QList<ReportSource> sources;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const ReportFile &file = files.at(i);
        ReportSource source;
        source.file.path = file.path;
        // The file's place in the list is its key here: the notes come with it.
        source.file.contentKey = QString::number(i);
        // A file without a format title gets the fixed format key. A file with a title gets an
        // empty key, and its title alone describes it.
        source.file.format = file.formatTitle.isEmpty() ? QStringLiteral("quorvel-csv") : QString();
        source.file.formatTitle = file.formatTitle;
        // Only a Bfm file carries its force curve; every other kind leaves the curve at its
        // default.
        if (file.kind == analysis::CsvKind::Bfm)
            source.file.curve = file.curve;
        for (const ReportString &string : file.strings) {
            source.file.strings.append(modelString(string));
            source.positions.append(string.position);
        }
        source.arrows = file.arrows;
        sources.append(std::move(source));
    }
    // Relies on the key being the decimal index set above. On duplicate positions the first string
    // wins, and a position with no string gets default notes.
    const auto notesOf = [&files](const QString &key, int position) {
        for (const ReportString &string : files.at(key.toInt()).strings) {
            if (string.position == position)
                return string.notes;
        }
        return notebook::StringNotes();
    };
    const std::optional<ReportInput> input =
        reportInput(std::move(sources), notesOf, axis, options.stop);
    // An empty result from reportInput is reported as Stopped, and no file is written.
    if (!input)
        return ReportOutcome::Stopped;
    return writeReport(*input, outPath, options, error);
}

} // namespace report
