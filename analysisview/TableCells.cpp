/*
 * Formats cell texts for the analysis tables and turns any item model into CSV. fixedText,
 * shownText, intervalEnds and intervalText build the texts the models return for display. An
 * interval cell also answers kIntervalRole with its two ends, and tableCsv uses that role to split
 * such a column into two numeric columns.
 */
#include "analysisview/TableCells.h"

#include "analysis/NumberText.h"

#include <QAbstractItemModel>
#include <QLocale>
#include <QStringList>

namespace analysisview
{

namespace
{

// Quotes a field only when it holds a comma, a quote, CR or LF, and doubles any quotes inside: say
// "hi" becomes "say ""hi""".
QString csvField(QString text)
{
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// "95 % of mean (fps)" and "low": "95 % of mean low (fps)".
QString endHeader(const QString &header, const QString &end)
{
    // The last " (" is taken, so only the trailing unit is moved. A header with no unit in
    // brackets, such as "Power factor", just gets the end appended: "Power factor low".
    const qsizetype unit = header.lastIndexOf(QLatin1String(" ("));
    if (unit < 0 || !header.endsWith(QLatin1Char(')')))
        return header + QLatin1Char(' ') + end;
    return header.left(unit) + QLatin1Char(' ') + end + header.mid(unit);
}

// One interval cell anywhere in the column is enough to split it; an empty table splits no column.
bool holdsIntervals(const QAbstractItemModel &table, int column)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.index(row, column).data(kIntervalRole).isValid())
            return true;
    }
    return false;
}

} // namespace

QString fixedText(std::optional<double> value, int decimals)
{
    return analysis::fixedOrBlank(value, decimals);
}

QString shownText(analysis::Quantity quantity, std::optional<double> value, int decimals,
                  analysis::UnitSystem units)
{
    // Converts only when a value is present; a missing value stays missing and gives no text.
    return fixedText(
        value ? std::optional(analysis::convert(quantity, *value, units)) : std::nullopt, decimals);
}

QStringList intervalEnds(std::optional<analysis::Interval> interval, int decimals)
{
    if (!interval)
        return {};
    return {QString::number(interval->low, 'f', decimals),
            QString::number(interval->high, 'f', decimals)};
}

QString intervalText(const QStringList &ends)
{
    // Shows kNoFigure when there are no ends, so the cell is never blank for a missing interval.
    return ends.isEmpty() ? analysis::kNoFigure
                          : QStringLiteral("%1 – %2").arg(ends.at(0), ends.at(1));
}

QString shortestText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray tableCsv(const QAbstractItemModel &table, int first)
{
    // The split is decided once per column, so every data row below has the same fields as the
    // header.
    QList<bool> intervals;
    QStringList fields;
    for (int column = first; column < table.columnCount(); ++column) {
        const QString header = table.headerData(column, Qt::Horizontal).toString();
        intervals.append(holdsIntervals(table, column));
        if (intervals.last())
            fields << csvField(endHeader(header, QStringLiteral("low")))
                   << csvField(endHeader(header, QStringLiteral("high")));
        else
            fields << csvField(header);
    }
    QByteArray csv = fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (int row = 0; row < table.rowCount(); ++row) {
        fields.clear();
        for (int column = first; column < table.columnCount(); ++column) {
            const QModelIndex cell = table.index(row, column);
            if (intervals.at(column - first)) {
                const QStringList ends = cell.data(kIntervalRole).toStringList();
                // value() gives an empty string for a row with no interval, so the row still has
                // two fields. The ends are not quoted, because QString::number with 'f' writes no
                // comma, quote or line break.
                fields << ends.value(0) << ends.value(1);
            } else {
                // A figure that is not there is an empty field, which a
                // spreadsheet reads as no number.
                const QString text = cell.data().toString();
                fields << csvField(text == analysis::kNoFigure ? QString() : text);
            }
        }
        csv += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return csv;
}

} // namespace analysisview
