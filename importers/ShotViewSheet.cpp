#include "importers/ShotViewSheet.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace importers
{

namespace
{

// The header is within the first rows, after the title.
constexpr int kHeaderSearchRows = 5;

struct SpeedColumn {
    int row = -1;
    int column = -1;
    SpeedUnit unit = SpeedUnit::Fps;
};

SpeedColumn findSpeedColumn(const SheetCells &cells)
{
    static const QRegularExpression header(
        QStringLiteral("^(SPEED|TEMPO|GESCHWINDIGKEIT)\\s*\\((FPS|MPS)\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    for (int row = 0; row < std::min<int>(kHeaderSearchRows, cells.size()); ++row) {
        const QStringList &line = cells[row];
        if (line.isEmpty() || line.first().trimmed() != QLatin1String("#"))
            continue;
        for (int column = 1; column < line.size(); ++column) {
            const QRegularExpressionMatch match = header.match(line[column].trimmed());
            if (match.hasMatch()) {
                const bool metric = match.captured(2).toUpper() == QLatin1String("MPS");
                return {row, column, metric ? SpeedUnit::Mps : SpeedUnit::Fps};
            }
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

enum class SummaryItem { None, Mean, Sd, Es, Date };

SummaryItem summaryItem(const QString &label)
{
    const QString upper = label.toUpper();
    if (upper == QLatin1String("AVERAGE SPEED") || upper == QLatin1String("DURCHSCHNITTSTEMPO") ||
        upper == QLatin1String("DURCHSCHNITTSGESCHWINDIGKEIT"))
        return SummaryItem::Mean;
    if (upper == QLatin1String("STD DEV") || upper == QLatin1String("STANDARDABWEICHUNG"))
        return SummaryItem::Sd;
    if (upper == QLatin1String("SPREAD") || upper == QLatin1String("STREUUNG"))
        return SummaryItem::Es;
    if (upper == QLatin1String("DATE") || upper == QLatin1String("DATUM"))
        return SummaryItem::Date;
    return SummaryItem::None;
}

// ShotView's dates: "April 6, 2024 at 1:52 PM" (iOS), "JULI 02, 2024 17:25"
// (Android, German). Only whether the day exists is checked: the app has
// written months that do not.
bool isRealDate(const QString &text)
{
    static const QRegularExpression date(
        QStringLiteral("^(\\p{L}+)\\.?\\s+([0-9]{1,2}),\\s*([0-9]{4})\\b"));
    static const QStringList english = {
        QStringLiteral("JANUARY"), QStringLiteral("FEBRUARY"), QStringLiteral("MARCH"),
        QStringLiteral("APRIL"),   QStringLiteral("MAY"),      QStringLiteral("JUNE"),
        QStringLiteral("JULY"),    QStringLiteral("AUGUST"),   QStringLiteral("SEPTEMBER"),
        QStringLiteral("OCTOBER"), QStringLiteral("NOVEMBER"), QStringLiteral("DECEMBER")};
    static const QStringList german = {
        QStringLiteral("JANUAR"),  QStringLiteral("FEBRUAR"),  QStringLiteral("MÄRZ"),
        QStringLiteral("APRIL"),   QStringLiteral("MAI"),      QStringLiteral("JUNI"),
        QStringLiteral("JULI"),    QStringLiteral("AUGUST"),   QStringLiteral("SEPTEMBER"),
        QStringLiteral("OKTOBER"), QStringLiteral("NOVEMBER"), QStringLiteral("DEZEMBER")};
    const QRegularExpressionMatch match = date.match(text);
    if (!match.hasMatch())
        return false;
    const QString month = match.captured(1).toUpper();
    int monthNumber = int(english.indexOf(month)) + 1;
    if (monthNumber == 0)
        monthNumber = int(german.indexOf(month)) + 1;
    return monthNumber > 0 &&
           QDate(match.captured(3).toInt(), monthNumber, match.captured(2).toInt()).isValid();
}

// The summary after the shots: the figures the app states, in the speed
// column's unit; an item that makes no sense is left unknown and said.
void readSummary(const SheetCells &cells, int firstRow, ImportedString *string)
{
    StatedFigures stated;
    stated.sdIsPopulation = true; // ShotView divides by n
    bool any = false;
    for (int row = firstRow; row < cells.size(); ++row) {
        const QString label = cell(cells[row], 0);
        const QString value = cell(cells[row], 1);
        const SummaryItem item = summaryItem(label);
        if (item == SummaryItem::None || value.isEmpty())
            continue;
        if (item == SummaryItem::Date) {
            if (!isRealDate(value))
                string->remarks << QStringLiteral("The session date \"%1\" is not a real date; "
                                                  "it is left unknown.")
                                       .arg(value);
            continue;
        }
        const std::optional<double> number = shotViewNumber(value);
        if (!number) {
            string->remarks << QStringLiteral("The file's %1 \"%2\" is not a number; it is left "
                                              "unknown.")
                                   .arg(label, value);
            continue;
        }
        any = true;
        if (item == SummaryItem::Mean)
            stated.mean = number;
        else if (item == SummaryItem::Sd)
            stated.sd = number;
        else
            stated.es = number;
    }
    if (any)
        string->stated = stated;
}

} // namespace

std::optional<double> shotViewNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,9}([.,][0-9]{1,9})?$"));
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    QString plain = trimmed;
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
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
    ImportedString &string = sheet.string;
    string.unit = speed.unit;
    for (int row = 0; row < speed.row && string.label.isEmpty(); ++row) {
        for (const QString &text : cells[row]) {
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
        const QStringList &line = cells[row];
        if (!isShotNumber(cell(line, 0)))
            break;
        const QString text = cell(line, speed.column);
        const std::optional<double> value = shotViewNumber(text);
        if (text.isEmpty() || (value && *value == 0.0)) {
            ++string.skipped;
            continue;
        }
        if (!value || *value < 0) {
            sheet.error =
                QStringLiteral("row %1: the speed \"%2\" is not a number").arg(row + 1).arg(text);
            return sheet;
        }
        string.velocities.append(*value);
    }
    readSummary(cells, row, &string);
    return sheet;
}

bool takeShotViewSheet(const SheetCells &cells, const QString &where, const QString &sheetName,
                       ImportedFile &file, QString *error)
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
