#pragma once

// The texts the analysis window's tables show in their cells, and those tables
// written out as CSV: a figure is one number a cell, and an interval, shown
// as "low – high", is written as two numbers in two columns.

#include "analysis/Uncertainty.h"
#include "analysis/Units.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QAbstractItemModel;

namespace analysisview
{

// An interval cell's two ends as shown (a QStringList), for the CSV.
constexpr int kIntervalRole = Qt::UserRole + 1;

// A number with `decimals`, or nothing.
QString fixedText(std::optional<double> value, int decimals);
// A quantity's value (in the unit's own units) in the units shown, with
// `decimals`, or nothing.
QString shownText(analysis::Quantity quantity, std::optional<double> value, int decimals,
                  analysis::UnitSystem units);
// An interval's two ends with `decimals`; none when there is none.
QStringList intervalEnds(std::optional<analysis::Interval> interval, int decimals);
// "low – high"; empty without ends.
QString intervalText(const QStringList &ends);
// The shortest text that reads back as the same number: "24", "24.2",
// "23.125", never "24.000000" or "23.1"; as the user typed it.
QString shortestText(double value);
// The table (a model's cells as shown) as CSV with CR LF line ends, the header first, from column
// `first` on; a column of intervals becomes two, "... low (unit)" and
// "... high (unit)", one number a cell.
QByteArray tableCsv(const QAbstractItemModel &table, int first);

} // namespace analysisview
