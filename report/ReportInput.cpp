#include "report/ReportInput.h"

#include "analysis/InputFile.h"
#include "importers/Reader.h"
#include "notebook/AppliedNotes.h"

namespace report
{

ReportFile reportFile(const QString &path, const notebook::Notebook &book, QString &error)
{
    ReportFile file;
    file.path = path;
    const analysis::InputFile input = analysis::readInputFile(path);
    if (!input.error.isEmpty()) {
        error = QStringLiteral("%1 cannot be read: %2").arg(path, input.error);
        return file;
    }
    // Any format the analysis reads: the strings in fps, or a bow's curve.
    const importers::ImportedFile imported = importers::importBytes(input.content, path);
    if (!imported.isValid()) {
        error = imported.error;
        return file;
    }
    file.csv.kind = imported.curve ? analysis::CsvKind::Bfm : analysis::CsvKind::Shots;
    if (imported.curve)
        file.csv.curve = *imported.curve;
    const QString key = notebook::contentKey(input.content);
    for (int i = 0; i < imported.strings.size(); ++i) {
        const importers::ImportedString &string = imported.strings.at(i);
        const analysis::ShotString shots{string.number, string.velocitiesFps()};
        file.csv.strings.append(shots);
        notebook::StringNotes notes = book.notes(key, i + 1);
        notes.label = notebook::shownLabel(notes, string.label);
        file.strings.append({i + 1, shots, string.skipped, notes});
    }
    return file;
}

} // namespace report
