#pragma once

// The cells the analysis window's tables are made of, and those tables
// written out as CSV: a figure is one number a cell, and an interval, shown
// as "low – high", is written as two numbers in two columns.

#include "analysis/Uncertainty.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QTableWidget;
class QTableWidgetItem;

namespace analysisview
{

// A figure's cell: read-only, right-aligned unless said otherwise.
QTableWidgetItem *figureCell(const QString &text, Qt::Alignment alignment = Qt::AlignRight);
// A number with `decimals`, or nothing.
QString fixedText(std::optional<double> value, int decimals);
// An interval's cell, "low – high" with `decimals`; empty when there is none.
QTableWidgetItem *intervalCell(std::optional<analysis::Interval> interval, int decimals);
// The shortest text that reads back as the same number: "24", "24.2",
// "23.125", never "24.000000" or "23.1"; as the user typed it.
QString shortestText(double value);
// The table as CSV with CR LF line ends, the header first, from column
// `first` on; a column of intervals becomes two, "... low (unit)" and
// "... high (unit)", one number a cell.
QByteArray tableCsv(const QTableWidget &table, int first);

} // namespace analysisview
