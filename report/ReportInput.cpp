#include "report/ReportInput.h"

#include "importers/Reader.h"
#include "notebook/AppliedNotes.h"

namespace report
{

ReportString reportString(int position, const importers::ImportedString &string,
                          notebook::StringNotes notes)
{
    notes.label = notebook::shownLabel(notes, string.label);
    ReportString shown;
    shown.position = position;
    shown.shots = analysis::ShotString{string.number, string.velocitiesFps()};
    shown.skipped = string.skipped;
    shown.notes = std::move(notes);
    if (string.stated) {
        const auto fps = [&](std::optional<double> value) -> std::optional<double> {
            if (!value)
                return std::nullopt;
            return importers::toFps(*value, string.unit);
        };
        shown.stated = analysis::StatedFps{fps(string.stated->mean), fps(string.stated->sd),
                                           fps(string.stated->es), string.stated->sdIsPopulation};
    }
    shown.recorded = string.recorded;
    shown.grains = string.projectileGrains;
    shown.readerRemarks = string.remarks;
    return shown;
}

ReportFileRead readReportFile(const QString &path, const notebook::Notebook *book,
                              const std::function<bool()> &stop)
{
    ReportFileRead read;
    read.file.path = path;
    QString key;
    // Any format the analysis reads: the strings in fps, or a bow's curve.
    importers::ImportedFile imported = importers::importFile(path, stop, &key);
    if (!imported.isValid()) {
        read.error = imported.error;
        read.interrupted = imported.interrupted;
        return read;
    }
    if (imported.curve) {
        read.file.kind = analysis::CsvKind::Bfm;
        read.file.curve = std::move(*imported.curve);
    }
    if (imported.format != QLatin1String("quorvel-csv"))
        read.file.formatTitle = imported.formatTitle;
    read.file.strings.reserve(imported.strings.size());
    for (int i = 0; i < imported.strings.size(); ++i) {
        if (stop && stop()) {
            read.error = QStringLiteral("%1 cannot be read: reading was stopped").arg(path);
            read.interrupted = true;
            return read;
        }
        read.file.strings.append(
            reportString(i + 1, imported.strings.at(i),
                         book ? book->notes(key, i + 1) : notebook::StringNotes()));
        // The file's own copy is not needed any more: a long string is held once.
        imported.strings[i].velocities = QList<double>();
    }
    return read;
}

} // namespace report
