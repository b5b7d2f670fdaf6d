#pragma once

// Reads a CSV file as a spreadsheet opens one: cells separated by commas,
// blanks around a cell dropped, numbers as numbers and everything else as
// text. Double-quoted cells may hold commas, line breaks and doubled quotes.
// Lines end with CR LF, LF or CR; an empty line is an empty row. The bytes
// are Windows-1252 text, as our own files are written.
//
// The file comes from outside: any bytes are read without harm, and the
// amount kept is bounded (rows, columns, cell length, cells in all).

#include "export/spreadsheet/CellValue.h"

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace spreadsheet
{

struct CsvTable {
    // rows[r][c] is the cell at row r + 1, column c + 1; a row holds no
    // trailing empty cells (an empty line is an empty vector).
    std::vector<std::vector<CellValue>> rows;
    // Something was left out because a bound was reached.
    bool truncated = false;
};

struct CsvLimits {
    int maxRows = 1048576;
    int maxColumns = 16384;
    int maxCellLength = 32767; // characters kept of one cell
    qsizetype maxCells = 1000000;
    qint64 maxFileBytes = 32 * 1024 * 1024;
};

CsvTable parseCsv(QByteArrayView bytes, const CsvLimits &limits = CsvLimits());
// The table of the file; nothing, with *error saying why (and naming the
// file), when the file cannot be read or is too large.
std::optional<CsvTable> readCsvFile(const QString &path, QString *error,
                                    const CsvLimits &limits = CsvLimits());

// Windows-1252 bytes to text; the five unassigned bytes map to the control
// characters of the same number, as the system's conversion does.
QString decodeWindows1252(QByteArrayView bytes);
// The value a spreadsheet reads from the text of an unformatted cell.
CellValue cellFromText(const QString &text);

} // namespace spreadsheet
