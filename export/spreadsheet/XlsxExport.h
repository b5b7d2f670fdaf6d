#pragma once

// Saves a workbook as an .xlsx file: its worksheets with their cells, and its
// chart sheets as native charts whose series refer to the worksheet cells, so
// that any spreadsheet application opens a live chart.

#include <QString>

namespace spreadsheet
{

class Workbook;

// Writes the file, replacing an existing one only once the new one is
// complete. False, with *error saying why, when it cannot be written.
bool writeXlsx(const Workbook &workbook, const QString &path, QString *error);

} // namespace spreadsheet
