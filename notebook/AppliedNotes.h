#pragma once

// What the notebook says of a file's strings, applied the one way the window,
// the report and the command line all show them: the user's label over the
// device's own name for the string, and the shots the user took out of its
// figures, with why.

#include "analysis/AnalysisReport.h"
#include "notebook/Notebook.h"

namespace notebook
{

// The label a string is shown with: the user's, else the device's.
QString shownLabel(const StringNotes &notes, const QString &deviceLabel);

// Applies the notes of each string of the file (its content key `key`, the
// strings by their position from 1) to the file as the reports show it.
// Shots a string does not hold are not taken out.
void applyNotes(const Notebook &book, const QString &key, analysis::ReportedFile &file);

} // namespace notebook
