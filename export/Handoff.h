#pragma once

// The export buttons' hand-off of the last download's results to other
// programs: the report to the desktop's text editor, the shot CSV file to
// its spreadsheet, and a bow force curve to the chart export (BfmChart.h).

#include <QString>

// Opens the report of the download of the mode (shots.txt or bfm.txt, in the
// working directory) in the text editor; no file for MODE_NONE.
void OpenReportInEditor(int mode);

// Hands the CSV file to the spreadsheet, as one argument of its own.
void OpenCsvInSpreadsheet(const QString &csvPath);

// The report in the built-in viewer, for a desktop without a text editor;
// a box says why when there is no report to show.
void ShowReportInViewer(const QString &path);
