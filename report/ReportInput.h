#pragma once

// What a report is of: the files as read (the one model, shots/ShotFile.h),
// each string with the user's notes applied, a bow's arrows, and every
// figure the report shows, computed once. Made by reportInput(), the one
// way both "Quorvel report" and the analysis window's "Save report..." make
// it.

#include "analysis/BowAnalysis.h"
#include "analysis/Uncertainty.h"
#include "analysis/VirtualMass.h"
#include "notebook/Notebook.h"
#include "shots/ShotFile.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace report
{

// The arrows shot from a bow: the arrow's energy and the bow's dynamic
// efficiency, and from two or more arrows of different weights the limbs'
// virtual mass, with each arrow's efficiency.
struct ReportArrows {
    std::optional<analysis::ArrowShot> arrow;
    QList<analysis::ArrowShot> fitArrows;
};

// A file to report on, as its caller holds it.
struct ReportSource {
    // As read (importers::readShotFile), with its path and content key. Each
    // string's projectileGrains is the weight its energy is shown for: the
    // file's own, or one the user gave in its place.
    shots::ShotFile file;
    // Where each of file.strings stands in the file read, from 1, when they
    // are not all of it in the file's order (the window reports the strings
    // still open); empty: string i is the file's (i + 1)th.
    QList<int> positions;
    // A bow's arrows.
    ReportArrows arrows;
};

// Every figure the report shows of a file.
struct FileFigures {
    QList<analysis::StringFigures> strings; // per string, with the shots taken out left out
    analysis::BowFigures bow;               // a bow force file's, with a curve
};

// One file in the report: a heading, then its chart and a row per string,
// or a bow's curve and figures.
struct ReportSection {
    // The file, each string with the label and the shots left out that its
    // notes give (notebook::applyNotes).
    shots::ShotFile file;
    // Per string of file.strings: its place in the file from 1, and its
    // notes (the ladder value and the user's words are shown from them).
    QList<int> positions;
    QList<notebook::StringNotes> notes;
    ReportArrows arrows;
    FileFigures figures;
};

struct ReportInput {
    QList<ReportSection> sections;
    // What the ladder's values are.
    notebook::LadderAxis axis;
};

// A string's notes: of the string at `position` (from 1) of the file whose
// content key is `key`.
using StringNotesLookup = std::function<notebook::StringNotes(const QString &key, int position)>;

// The notebook's notes as a lookup; none (nullptr) gives every string none.
StringNotesLookup notesIn(const notebook::Notebook *book);

// The report's input: per source its file with each string's notes (from
// `notesOf`, may be empty for none) applied, and every figure, computed
// here once. Nothing when `stop` (may be empty) ended it first; it is asked
// between strings.
std::optional<ReportInput> reportInput(QList<ReportSource> sources,
                                       const StringNotesLookup &notesOf,
                                       const notebook::LadderAxis &axis,
                                       const std::function<bool()> &stop = {});

} // namespace report
