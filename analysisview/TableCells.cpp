#include "analysisview/TableCells.h"

#include <QLocale>
#include <QStringList>
#include <QTableWidget>

namespace analysisview
{

namespace
{

// An interval cell's two ends, as shown.
constexpr int kIntervalRole = Qt::UserRole + 1;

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
    const qsizetype unit = header.lastIndexOf(QLatin1String(" ("));
    if (unit < 0 || !header.endsWith(QLatin1Char(')')))
        return header + QLatin1Char(' ') + end;
    return header.left(unit) + QLatin1Char(' ') + end + header.mid(unit);
}

bool holdsIntervals(const QTableWidget &table, int column)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        const QTableWidgetItem *item = table.item(row, column);
        if (item && item->data(kIntervalRole).isValid())
            return true;
    }
    return false;
}

} // namespace

QTableWidgetItem *figureCell(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

QString fixedText(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QString();
}

QTableWidgetItem *intervalCell(std::optional<analysis::Interval> interval, int decimals)
{
    if (!interval)
        return figureCell(QString());
    const QString low = QString::number(interval->low, 'f', decimals);
    const QString high = QString::number(interval->high, 'f', decimals);
    QTableWidgetItem *item = figureCell(QStringLiteral("%1 – %2").arg(low, high));
    item->setData(kIntervalRole, QStringList{low, high});
    return item;
}

QString shortestText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray tableCsv(const QTableWidget &table, int first)
{
    QList<bool> intervals;
    QStringList fields;
    for (int column = first; column < table.columnCount(); ++column) {
        const QTableWidgetItem *head = table.horizontalHeaderItem(column);
        const QString header = head ? head->text() : QString();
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
            const QTableWidgetItem *item = table.item(row, column);
            if (intervals.at(column - first)) {
                const QStringList ends =
                    item ? item->data(kIntervalRole).toStringList() : QStringList();
                fields << ends.value(0) << ends.value(1);
            } else {
                fields << csvField(item ? item->text() : QString());
            }
        }
        csv += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return csv;
}

} // namespace analysisview
