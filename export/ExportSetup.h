#pragma once

#include <QString>

// Prepares the export side at start-up: the in-process spreadsheet is
// registered as "Excel.Application", its "open in the desktop's spreadsheet"
// goes to the desktop's application for .xlsx, and a CSV file for which the
// desktop has no application opens in the built-in spreadsheet window.
bool InitializeExport();

// Opens a CSV file in a new built-in spreadsheet window.
void OpenCsvInBuiltInSpreadsheet(const QString &csvPath);

// True while a spreadsheet window is open; the program keeps running for it
// after the main window has ended.
bool SpreadsheetWindowsOpen();

// True while a report viewer is open; the program keeps running for it too.
bool ReportViewersOpen();
