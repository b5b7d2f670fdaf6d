/*
 * Builds the report's input from its sources. Each file is moved into a section, with bow figures
 * when it holds a curve with rows. Each string then gets its position, its notes looked up and
 * applied, and its figures computed from its velocities less the shots left out. `stop` is asked
 * before each string and once at the end, so a stop gives nothing rather than part of an input.
 */
#include "report/ReportInput.h"

#include "notebook/AppliedNotes.h"

namespace report
{

// The lambda captures the pointer, so the notebook must outlive the lookup. The empty function
// returned for null is what reportInput reads as no notes for every string.
StringNotesLookup notesIn(const notebook::Notebook *book)
{
    if (!book)
        return {};
    return [book](const QString &key, int position) { return book->notes(key, position); };
}

std::optional<ReportInput> reportInput(QList<ReportSource> sources,
                                       const StringNotesLookup &notesOf,
                                       const notebook::LadderAxis &axis,
                                       const std::function<bool()> &stop)
{
    // An empty `stop` counts as never asked to stop.
    const auto stopped = [&] { return stop && stop(); };
    ReportInput input;
    input.axis = axis;
    input.sections.reserve(sources.size());
    for (ReportSource &source : sources) {
        ReportSection section;
        section.file = std::move(source.file);
        section.arrows = source.arrows;
        if (section.file.curve && !section.file.curve->rows.isEmpty())
            section.figures.bow = analysis::bowFigures(*section.file.curve);
        QList<shots::ShotString> &strings = section.file.strings;
        for (qsizetype i = 0; i < strings.size(); ++i) {
            // A long string's figures take a while: a stop is seen between them.
            if (stopped())
                return std::nullopt;
            // With no position list, or past its end, string i is the file's (i + 1)th: index 0 is
            // position 1.
            const int position = i < source.positions.size() ? source.positions.at(i) : int(i) + 1;
            const notebook::StringNotes notes =
                notesOf ? notesOf(section.file.contentKey, position) : notebook::StringNotes();
            // Notes are applied before the figures are taken, so the shots they leave out are left
            // out of stringFigures too.
            notebook::applyNotes(notes, strings[i]);
            section.positions.append(position);
            section.notes.append(notes);
            section.figures.strings.append(
                analysis::stringFigures(strings[i].velocitiesFps(), strings[i].excludedShots()));
        }
        input.sections.append(std::move(section));
    }
    if (stopped())
        return std::nullopt;
    return input;
}

} // namespace report
