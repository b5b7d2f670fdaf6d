/*
 * Adapts the shots::ShotFile model to the old import types. legacyImportedFile copies a model file
 * into an ImportedFile. importBytes and importFile read through readShotBytes and readShotFile,
 * then convert the result. reportedFile turns an ImportedFile into the report's fps form.
 * readDownloadCsv serves the analysis side: it reads a file from disk through parseQuorvelCsv into
 * a DownloadCsv.
 */
#include "importers/LegacyImport.h"

#include "importers/QuorvelCsv.h"
#include "importers/Readings.h"
#include "platform/SafeFile.h"

namespace importers
{

QList<double> ImportedString::velocitiesFps() const
{
    QList<double> fps;
    fps.reserve(velocities.size());
    for (double speed : velocities)
        fps.append(toFps(speed, unit));
    return fps;
}

ImportedFile legacyImportedFile(const shots::ShotFile &file)
{
    ImportedFile imported;
    imported.format = file.format;
    imported.formatTitle = file.formatTitle;
    imported.curve = file.curve;
    imported.remarks = file.remarks;
    imported.error = file.error;
    imported.interrupted = file.interrupted;
    for (const shots::ShotString &string : file.strings) {
        ImportedString old;
        old.label = string.label;
        old.number = string.number;
        old.unit = string.unit;
        // Only each shot's velocity is kept, in the string's unit; nothing else from a shot
        // reaches the old type.
        for (const shots::Shot &shot : string.shots)
            old.velocities.append(shot.velocity);
        old.skipped = string.skipped;
        old.stated = string.stated;
        old.recorded = string.recorded;
        old.projectileGrains = string.projectileGrains;
        old.remarks = string.remarks;
        imported.strings.append(old);
    }
    return imported;
}

ImportedFile importBytes(const QByteArray &content, const QString &fileName)
{
    return legacyImportedFile(readShotBytes(content, fileName));
}

ImportedFile importFile(const QString &path, const std::function<bool()> &stop, QString *contentKey)
{
    const shots::ShotFile file = readShotFile(path, stop);
    // contentKey is written only when it is non-null and the model has a key; otherwise the
    // caller's value stays.
    if (contentKey && !file.contentKey.isEmpty())
        *contentKey = file.contentKey;
    return legacyImportedFile(file);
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
        if (!string.label.isEmpty())
            shown.label = string.label;
        shown.velocities = string.velocitiesFps();
        shown.skipped = string.skipped;
        if (string.stated) {
            // inFps converts the figures from the string's unit.
            const StatedFigures fps = string.stated->inFps(string.unit);
            shown.stated = analysis::StatedFps{fps.mean, fps.sd, fps.es, fps.sdIsPopulation};
        }
        shown.remarks = string.remarks;
        reported.strings.append(shown);
    }
    return reported;
}

} // namespace importers

namespace analysis
{

DownloadCsv readDownloadCsv(const QString &path, const std::function<bool()> &stop)
{
    DownloadCsv csv;
    const platform::FileContent input =
        platform::readRegularFile(path, importers::kMaxInputFileBytes, stop);
    // A read error becomes a refused file, so both kinds of failure leave through the same error
    // path below.
    const shots::ShotFile file = input.error.isEmpty()
                                     ? importers::parseQuorvelCsv(input.bytes, stop)
                                     : importers::refused(input.error);
    csv.error = file.error;
    csv.interrupted = file.interrupted || input.interrupted;
    // For a refused file kind stays Unknown, which is what DownloadCsv::isValid tests.
    if (!file.isValid())
        return csv;
    if (file.curve) {
        csv.kind = CsvKind::Bfm;
        csv.curve = *file.curve;
        // A bow force file returns its curve and no strings.
        return csv;
    }
    csv.kind = CsvKind::Shots;
    for (const shots::ShotString &string : file.strings)
        csv.strings.append(ShotString{string.number, string.velocitiesFps()});
    return csv;
}

} // namespace analysis
