#pragma once

// A ShotView session laid out as cells, the way the app writes it into a CSV
// file, a sheet of an .xlsx workbook and a sheet of an old .xls workbook
// alike: a title, a header row naming the speed column and its unit, one row
// a shot (its number first) up to a "-" or an empty row, then the app's own
// summary, one label and value a row.

#include "shots/ShotFile.h"

#include <QList>
#include <QStringList>

namespace importers
{

// One row of a sheet: its cells' texts by column (empty text for an empty
// cell) and its number in the sheet, from 1, which messages name.
struct SheetRow {
    int number = 0; // 0 for the empty row that stands for rows without cells
    QStringList cells;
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

// True when one of the first rows names a ShotView speed column
// ("Speed (FPS)", "Tempo (MPS)", ...).
bool looksLikeShotViewSheet(const SheetCells &cells);

ShotViewSheet readShotViewSheet(const SheetCells &cells);

// Adds the session of one sheet (`where` names it in messages, `sheetName` is
// its label when the sheet has no title) to the file; a sheet that is not a
// session is left out with a remark. False, with the reason, when the sheet
// breaks part way.
bool takeShotViewSheet(const SheetCells &cells, const QString &where, const QString &sheetName,
                       shots::ShotFile &file, QString *error);

} // namespace importers
