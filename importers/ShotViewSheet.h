#pragma once

// A ShotView session laid out as cells, the way the app writes it into a CSV
// file, a sheet of an .xlsx workbook and a sheet of an old .xls workbook
// alike: a title, a header row naming the speed column and its unit, one row
// a shot (its number first) up to a "-" or an empty row, then the app's own
// summary, one label and value a row. The one reader of that layout reads
// the workbooks' sheets and the CSV files; where their forms differ, it
// says so (SheetForm).

#include "shots/ShotFile.h"

#include <QList>
#include <QStringList>
#include <QStringView>

namespace importers
{

// One row of a sheet: its cells' texts by column (empty text for an empty
// cell) and its number in the sheet, from 1, which messages name.
struct SheetRow {
    int number = 0; // 0 for the empty row that stands for rows without cells
    QStringList cells;
    // A CSV file's line as it stands in the file's text, which messages
    // quote; empty for a workbook's row.
    QStringView line;
};

// A sheet's rows in order. Rows without cells between two rows with cells
// stand as one empty row: the sheet layout only tells "an empty row" from
// "no empty row".
using SheetCells = QList<SheetRow>;

// "B12" for column 1 (from 0) of row 12.
QString cellName(int column, int row);

struct ShotViewSheet {
    // Read when error is empty.
    shots::ShotString string;
    // Why the sheet is not a ShotView session, or the row where it broke.
    QString error;
    // The sheet has no ShotView header at all (rather than breaking later).
    bool notASession = false;
};

// Where the forms differ.
//   Workbook: messages name a cell ("cell B4"); the shots end at the first
//     row that does not start with a shot number; the session note (which
//     the workbooks' cells hold as numbers as often as text) is left out.
//   CsvFile: the rows are the file's lines that are not blank, messages name
//     the line ("line 4"); every line up to the "-" line is a shot (a number
//     first, then the speed), any other refuses the file; a file without the
//     "-" line ends without its summary, and says so; the session note is
//     kept.
enum class SheetForm { Workbook, CsvFile };

// True when one of the first rows names a ShotView speed column
// ("Speed (FPS)", "Tempo (MPS)", ...).
bool looksLikeShotViewSheet(const SheetCells &cells);

ShotViewSheet readShotViewSheet(const SheetCells &cells, SheetForm form = SheetForm::Workbook);

// Adds the session of one sheet (`where` names it in messages, `sheetName` is
// its label when the sheet has no title) to the file; a sheet that is not a
// session is left out with a remark. False, with the reason, when the sheet
// breaks part way.
bool takeShotViewSheet(const SheetCells &cells, const QString &where, const QString &sheetName,
                       shots::ShotFile &file, QString *error);

} // namespace importers
