#pragma once

// The printable report of a set of files: per file its strings with n, mean,
// SD, ES, minimum and maximum, the 95 % intervals of mean and SD, skipped,
// flagged and excluded shots with the reasons, what the file states (date,
// the device's figures, the projectile and its energy), labels and notes,
// and the velocity chart; a bow file's force curve and the bowyer's figures;
// the ladder where three strings or more have a ladder value. A PDF made
// with Qt's own writer (the text is text, to select and search), or the
// image of its first page.
//
// The file is written as every file of Quorvel's is (platform/SafeFile.h):
// never through a link, never into a named pipe, never over one of the
// report's own files; on a full disk, an error or a stop the old file stays
// whole and nothing half-written is left under its name.

#include "analysis/Units.h"
#include "report/ReportInput.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace report
{

struct ReportOptions {
    analysis::UnitSystem units = analysis::UnitSystem::Unit;
    // False: the labels, notes and exclusions of the notebook are not in the
    // files given, and the report says so.
    bool withNotes = true;
    // An existing file at the output is replaced; false: it is refused.
    bool replace = true;
    // Asked while the pages are drawn; true abandons the report and writes
    // nothing.
    std::function<bool()> stop;
};

enum class ReportOutcome { Written, Failed, Stopped };

// Why the report cannot be written to outPath, before anything is read or
// drawn: it is a link, a folder, a named pipe or a device, or one of the
// report's own input files ("cannot write OUT: ..."); empty when it can.
QString outputProblem(const QString &outPath, const QStringList &inputPaths);

// Writes OUT.pdf, or the first page as OUT.png. Failed, with the reason in
// error ("cannot write OUT: No space left on device"), when it could not;
// Stopped when options.stop asked it to. A QGuiApplication must exist
// (fonts).
ReportOutcome writeReport(const ReportInput &input, const QString &outPath,
                          const ReportOptions &options, QString &error);

} // namespace report
