#pragma once

// A ShotView session laid out as cells, the way the app writes it into a CSV
// file, a sheet of an .xlsx workbook and a sheet of an old .xls workbook
// alike: a title, a header row naming the speed column and its unit, one row
// a shot (its number first) up to a "-" or an empty row, then the app's own
// summary, one label and value a row.

#include "importers/ImportedData.h"

#include <QList>
#include <QStringList>

namespace importers
{

// The texts of a sheet's cells: rows in order (an empty list for a row that
// holds nothing), each row's cells by column (empty text for an empty cell).
using SheetCells = QList<QStringList>;

struct ShotViewSheet {
    // Read when error is empty.
    ImportedString string;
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
                       ImportedFile &file, QString *error);

// A number as ShotView writes it: a point or a comma before the decimals,
// no grouping ("2783.0", "488,3", "-12.0").
std::optional<double> shotViewNumber(const QString &text);

} // namespace importers
