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

struct SpeedColumn {
    int row = -1;
    int column = -1;
    shots::SpeedUnit unit = shots::SpeedUnit::Fps;
};

SpeedColumn findSpeedColumn(const SheetCells &cells)
{
    for (int row = 0; row < std::min<int>(kHeaderSearchRows, cells.size()); ++row) {
        const QStringList &line = cells[row].cells;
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

QString cell(const QStringList &row, int column)
{
    return column < row.size() ? row[column].trimmed() : QString();
}

bool isShotNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,6}$"));
    return number.match(text).hasMatch();
}

// The summary after the shots, read as ShotView's CSV files are (the note
// left out): the figures the app states, in the speed column's unit, its
// projectile and date; an item that makes no sense is left unknown and said.
void readSummary(const SheetCells &cells, int firstRow, shots::ShotString *string)
{
    for (int row = firstRow; row < cells.size(); ++row) {
        const QString item = cell(cells[row].cells, 0);
        if (!shotview::isSessionNote(item))
            shotview::takeSummaryRow(*string, item, cell(cells[row].cells, 1));
    }
}

} // namespace

QString cellName(int column, int row)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters + QString::number(row);
}

bool looksLikeShotViewSheet(const SheetCells &cells)
{
    return findSpeedColumn(cells).row >= 0;
}

ShotViewSheet readShotViewSheet(const SheetCells &cells)
{
    ShotViewSheet sheet;
    const SpeedColumn speed = findSpeedColumn(cells);
    if (speed.row < 0) {
        sheet.notASession = true;
        sheet.error = QStringLiteral("no ShotView header (\"#\" and a speed column in FPS or MPS)");
        return sheet;
    }
    shots::ShotString &string = sheet.string;
    string.unit = speed.unit;
    for (int row = 0; row < speed.row && string.label.isEmpty(); ++row) {
        for (const QString &text : cells[row].cells) {
            if (!text.trimmed().isEmpty()) {
                string.label = text.trimmed();
                break;
            }
        }
    }
    // The shots: each row starts with its number, up to the "-" line, an
    // empty row or the summary.
    int row = speed.row + 1;
    for (; row < cells.size(); ++row) {
        const QStringList &line = cells[row].cells;
        if (!isShotNumber(cell(line, 0)))
            break;
        QString refusal;
        if (!addReading(
                string,
                velocityReading(cell(line, speed.column), string.unit, DecimalMark::PointOrComma),
                &refusal)) {
            sheet.error = QStringLiteral("cell %1: %2")
                              .arg(cellName(speed.column, cells[row].number), refusal);
            return sheet;
        }
    }
    readSummary(cells, row, &string);
    checkStatedFigures(string);
    return sheet;
}

bool takeShotViewSheet(const SheetCells &cells, const QString &where, const QString &sheetName,
                       shots::ShotFile &file, QString *error)
{
    ShotViewSheet sheet = readShotViewSheet(cells);
    if (sheet.notASession) {
        file.remarks
            << QStringLiteral("The %1 is not a ShotView session; it is left out.").arg(where);
        return true;
    }
    if (!sheet.error.isEmpty()) {
        *error = where + QStringLiteral(", ") + sheet.error;
        return false;
    }
    if (sheet.string.label.isEmpty())
        sheet.string.label = sheetName;
    file.strings.append(sheet.string);
    return true;
}

} // namespace importers
