/*
 * Reads one ShotView session from rows that either a workbook sheet or a CSV file supplies through
 * SheetRows. findSpeedColumn locates the "#" header and the speed column's unit. readShotViewSheet
 * then takes the title above the header and the shot rows below it, adding each through
 * addReading. It hands the remaining rows to readSummary, which feeds them to
 * shotview::takeSummaryRow. SheetForm decides where the shots end and whether a bad row refuses
 * the sheet.
 */
#include "importers/ShotViewSheet.h"

#include "importers/Readings.h"
#include "importers/ShotViewSession.h"

#include <QRegularExpression>

namespace importers
{

namespace
{

// The header is within the first rows, after the title.
constexpr int kHeaderSearchRows = 5;

// Where the header row and the speed column stand; a row of -1, the default, means no header was
// found.
struct SpeedColumn {
    int row = -1;
    int column = -1;
    shots::SpeedUnit unit = shots::SpeedUnit::Fps;
};

SpeedColumn findSpeedColumn(const SheetRows &rows)
{
    // Only the first kHeaderSearchRows rows are searched, and only rows whose first cell trims to
    // "#". In such a row, the first later column that speedColumnUnit accepts wins.
    for (int row = 0; row < std::min<int>(kHeaderSearchRows, rows.size()); ++row) {
        const QStringList line = rows.at(row).cells;
        if (line.isEmpty() || line.first().trimmed() != QLatin1String("#"))
            continue;
        for (int column = 1; column < line.size(); ++column) {
            if (const std::optional<shots::SpeedUnit> unit =
                    shotview::speedColumnUnit(line[column]))
                return {row, column, *unit};
        }
    }
    return {};
}

// A missing cell reads as empty text, so short rows need no bounds check by callers.
QString cell(const QStringList &row, int column)
{
    return column < row.size() ? row[column].trimmed() : QString();
}

bool isShotNumber(const QString &text)
{
    // One to six digits and nothing else: "12" is a shot number, while "12a", "" and "-" are not.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,6}$"));
    return number.match(text).hasMatch();
}

// A row of shots: its number first, and (in a CSV file) a speed cell after it.
bool isShotRow(const SheetRow &row, SheetForm form)
{
    if (form == SheetForm::Workbook)
        return isShotNumber(cell(row.cells, 0));
    // A CSV line's first cell must parse as an integer, and at least one more cell, the speed,
    // must follow.
    bool numbered = false;
    row.cells.value(0).toInt(&numbered);
    return numbered && row.cells.size() >= 2;
}

// Where a message points: "cell B4" in a workbook, "line 4" in a CSV file.
QString placeOf(const SheetRow &row, int column, SheetForm form)
{
    // Rows are numbered from 1 and columns from 0, so column 1 of row 4 gives "cell B4".
    return form == SheetForm::Workbook ? QStringLiteral("cell ") + cellName(column, row.number)
                                       : QStringLiteral("line %1").arg(row.number);
}

// The summary after the shots: the figures the app states, in the speed
// column's unit, its projectile, date and (in a CSV file) note; an item that
// makes no sense is left unknown and said.
void readSummary(const SheetRows &rows, qsizetype firstRow, SheetForm form,
                 shots::ShotString *string)
{
    for (qsizetype row = firstRow; row < rows.size(); ++row) {
        const QStringList line = rows.at(row).cells;
        // CSV rows need both cells and pass them untrimmed, since takeSummaryRow trims them
        // itself. Workbook rows go through cell(), which pads and trims, and their session notes
        // are skipped.
        if (form == SheetForm::CsvFile) {
            if (line.size() >= 2)
                shotview::takeSummaryRow(*string, line[0], line[1]);
        } else if (!shotview::isSessionNote(cell(line, 0))) {
            shotview::takeSummaryRow(*string, cell(line, 0), cell(line, 1));
        }
    }
}

} // namespace

QString cellName(int column, int row)
{
    QString letters;
    // This is base 26 without a zero digit: column 0 gives A, 25 gives Z and 26 gives AA. For 26,
    // n=27 yields 'A', and then n=1 yields another 'A'.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters + QString::number(row);
}

bool looksLikeShotViewSheet(const SheetRows &rows)
{
    return findSpeedColumn(rows).row >= 0;
}

ShotViewSheet readShotViewSheet(const SheetRows &rows, SheetForm form)
{
    ShotViewSheet sheet;
    const SpeedColumn speed = findSpeedColumn(rows);
    if (speed.row < 0) {
        // notASession lets takeShotViewSheet leave the sheet out with a remark instead of refusing
        // the file.
        sheet.notASession = true;
        sheet.error = QStringLiteral("no ShotView header (\"#\" and a speed column in FPS or MPS)");
        return sheet;
    }
    shots::ShotString &string = sheet.string;
    string.unit = speed.unit;
    // The label is the first non-blank cell found in the rows above the header, scanned row by
    // row; an untitled sheet keeps an empty label.
    for (int row = 0; row < speed.row && string.label.isEmpty(); ++row) {
        const QStringList line = rows.at(row).cells;
        for (const QString &text : line) {
            if (!text.trimmed().isEmpty()) {
                string.label = text.trimmed();
                break;
            }
        }
    }
    // The shots: each row starts with its number, up to the "-" line, an
    // empty row or the summary.
    qsizetype row = speed.row + 1;
    bool summary = false;
    for (; row < rows.size(); ++row) {
        const SheetRow line = rows.at(row);
        // Blank CSV lines are skipped. A workbook's empty row is not, so it ends the shots as a
        // non-shot row.
        if (form == SheetForm::CsvFile && line.line.trimmed().isEmpty())
            continue;
        if (form == SheetForm::CsvFile && line.cells.value(0) == QLatin1String("-")) {
            summary = true;
            // Steps past the "-" line so that the summary starts on the row after it.
            ++row;
            break;
        }
        if (!isShotRow(line, form)) {
            // In a workbook, the first non-shot row ends the shots; row stays on it, so it is the
            // first row readSummary sees.
            if (form == SheetForm::Workbook)
                break;
            // A CSV line that is neither blank, "-" nor a shot refuses the sheet, quoting at most
            // 80 characters of it.
            sheet.error = QStringLiteral("%1: a shot line expected, found \"%2\"")
                              .arg(placeOf(line, 0, form), line.line.trimmed().left(80));
            return sheet;
        }
        QString refusal;
        // Speeds are read with either decimal mark, so "488,3" and "488.3" give the same reading;
        // a refused reading names the speed cell.
        if (!addReading(string,
                        velocityReading(cell(line.cells, speed.column), string.unit,
                                        DecimalMark::PointOrComma),
                        &refusal)) {
            sheet.error = QStringLiteral("%1: %2").arg(placeOf(line, speed.column, form), refusal);
            return sheet;
        }
    }
    // Without a "-" line the loop ran to the end, so row equals the row count and readSummary
    // reads nothing.
    if (form == SheetForm::CsvFile && !summary)
        string.remarks.append(QStringLiteral("The file ends without its summary."));
    readSummary(rows, row, form, &string);
    checkStatedFigures(string);
    return sheet;
}

bool takeShotViewSheet(const SheetCells &cells, const QString &where, const QString &sheetName,
                       shots::ShotFile &file, QString *error)
{
    ShotViewSheet sheet = readShotViewSheet(SheetRows(cells));
    if (sheet.notASession) {
        file.remarks
            << QStringLiteral("The %1 is not a ShotView session; it is left out.").arg(where);
        return true;
    }
    if (!sheet.error.isEmpty()) {
        *error = where + QStringLiteral(", ") + sheet.error;
        return false;
    }
    // An untitled sheet is labelled with its sheet name.
    if (sheet.string.label.isEmpty())
        sheet.string.label = sheetName;
    file.strings.append(sheet.string);
    return true;
}

} // namespace importers
