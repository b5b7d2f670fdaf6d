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
#include <functional>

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

// The rows of a sheet as the reader takes them, one at a time: a workbook's
// rows held as cells, or a CSV file's lines split only as each is reached,
// so that a long file is never held as cells.
class SheetRows
{
public:
    explicit SheetRows(const SheetCells &cells) : m_cells(&cells), m_count(cells.size()) {}
    // `count` rows, row i made by `row(i)` when it is reached.
    SheetRows(qsizetype count, std::function<SheetRow(qsizetype)> row)
        : m_count(count), m_row(std::move(row))
    {
    }
    qsizetype size() const { return m_count; }
    SheetRow at(qsizetype i) const { return m_cells ? (*m_cells)[i] : m_row(i); }

private:
    const SheetCells *m_cells = nullptr;
    qsizetype m_count = 0;
    std::function<SheetRow(qsizetype)> m_row;
};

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
//   CsvFile: the rows are the file's lines, blank ones passed over, messages
//     name the line ("line 4"); every line up to the "-" line is a shot (a number
//     first, then the speed), any other refuses the file; a file without the
//     "-" line ends without its summary, and says so; the session note is
//     kept.
enum class SheetForm { Workbook, CsvFile };

// True when one of the first rows names a ShotView speed column
// ("Speed (FPS)", "Tempo (MPS)", ...).
bool looksLikeShotViewSheet(const SheetRows &rows);

ShotViewSheet readShotViewSheet(const SheetRows &rows, SheetForm form = SheetForm::Workbook);

// Adds the session of one sheet (`where` names it in messages, `sheetName` is
// its label when the sheet has no title) to the file; a sheet that is not a
// session is left out with a remark. False, with the reason, when the sheet
// breaks part way.
bool takeShotViewSheet(const SheetCells &cells, const QString &where, const QString &sheetName,
                       shots::ShotFile &file, QString *error);

} // namespace importers
