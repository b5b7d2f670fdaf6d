#pragma once

// LEGACY, to be deleted: what the analysis window's "Save report..." still
// builds by hand (CAnalysisWnd::SaveReport), turned into the report's input
// (report/ReportInput.h) until the window calls report::reportInput itself.
// Nothing else uses it.

#include "importers/ImportedData.h"
#include "notebook/Notebook.h"
#include "report/ReportInput.h"

#include <QList>
#include <QString>
#include <optional>

namespace report
{

struct ReportOptions;
enum class ReportOutcome;

struct ReportString {
    int position = 0;
    importers::ImportedString source;
    notebook::StringNotes notes; // their label the one shown
    std::optional<double> grains;
};

struct ReportFile {
    QString path;
    analysis::CsvKind kind = analysis::CsvKind::Shots;
    QString formatTitle; // empty for a download's own file
    QList<ReportString> strings;
    analysis::BfmCurve curve;
    ReportArrows arrows;
};

ReportString reportString(int position, const importers::ImportedString &string,
                          notebook::StringNotes notes);

// reportInput() of the files, then writeReport() of it.
ReportOutcome writeReport(const QList<ReportFile> &files, const notebook::LadderAxis &axis,
                          const QString &outPath, const ReportOptions &options, QString &error);

} // namespace report
