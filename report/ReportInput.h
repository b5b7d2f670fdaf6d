#pragma once

// What a report shows of one file: its strings or its bow force curve as
// read, what the file states of itself (date, the device's own figures, the
// projectile's weight), what the user's notebook says of each string, and
// the arrows shot from a bow.

#include "analysis/AnalysisReport.h"
#include "analysis/DownloadCsv.h"
#include "analysis/VirtualMass.h"
#include "importers/ImportedData.h"
#include "notebook/Notebook.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace report
{

struct ReportString {
    int position = 0; // 1-based, in the file's order
    analysis::ShotString shots;
    int skipped = 0; // readings the device marked as none
    notebook::StringNotes notes;
    // What the file states beside the shots, in fps; empty where it states none.
    std::optional<analysis::StatedFps> stated;
    QDateTime recorded; // when the string was shot, where the file says so
    // The projectile's weight, for its energy at the mean velocity.
    std::optional<double> grains;
    QStringList readerRemarks; // sighters left out, a summary that made no sense
};

// The arrows shot from a bow: the arrow's energy and the bow's dynamic
// efficiency, and from two or more arrows of different weights the limbs'
// virtual mass, with each arrow's efficiency.
struct ReportArrows {
    std::optional<analysis::ArrowShot> arrow;
    QList<analysis::ArrowShot> fitArrows;
};

struct ReportFile {
    QString path;
    analysis::CsvKind kind = analysis::CsvKind::Shots;
    QString formatTitle;         // the reader's title, for another chronograph's file
    QList<ReportString> strings; // kind Shots
    analysis::BfmCurve curve;    // kind Bfm
    ReportArrows arrows;         // kind Bfm
};

// A string as the file gave it, with the user's notes (their label, else
// the device's own name for it).
ReportString reportString(int position, const importers::ImportedString &string,
                          notebook::StringNotes notes);

struct ReportFileRead {
    ReportFile file;
    // Why the file cannot be reported on, naming it; empty when it was read.
    QString error;
    bool interrupted = false; // `stop` ended the reading
};

// Reads the file (a regular file only, never blocking, see
// analysis/InputFile.h) and looks its strings up in the notebook when one is
// given; `stop` (may be empty) ends a long read.
ReportFileRead readReportFile(const QString &path, const notebook::Notebook *book,
                              const std::function<bool()> &stop = {});

} // namespace report
