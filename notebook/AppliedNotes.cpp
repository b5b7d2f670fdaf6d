#include "notebook/AppliedNotes.h"

namespace notebook
{

QString shownLabel(const StringNotes &notes, const QString &deviceLabel)
{
    return notes.label.isEmpty() ? deviceLabel : notes.label;
}

void applyNotes(const Notebook &book, const QString &key, analysis::ReportedFile &file)
{
    for (qsizetype i = 0; i < file.strings.size(); ++i) {
        analysis::ReportedString &string = file.strings[i];
        const StringNotes notes = book.notes(key, int(i) + 1);
        const QString label = shownLabel(notes, string.label.value_or(QString()));
        string.label = label.isEmpty() ? std::nullopt : std::optional<QString>(label);
        for (const Exclusion &exclusion : notes.excluded)
            analysis::excludeShot(string, exclusion.shot, notes.reasonFor(exclusion.shot));
    }
}

} // namespace notebook
