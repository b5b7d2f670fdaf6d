#pragma once

// A figure as text where it may be missing (the SD of one shot, a figure a
// file does not state): the tables of the command line, the window and the
// report all leave the same blank. And a number given by the user as text
// that reads back as itself.

#include <QByteArray>
#include <QString>
#include <optional>

namespace analysis
{

// The blank a table shows for a figure that is not there: an en dash, which
// cannot be taken for a minus sign beside numbers.
inline const QString kNoFigure = QStringLiteral("\u2013");

// "2770.0" with the decimals given, or the blank.
QString fixedOrBlank(std::optional<double> value, int decimals);
// "0.0123" to the significant digits given, or the blank.
QString significantOrBlank(std::optional<double> value, int digits);

// The shortest text that reads back as the same double ("285", "0.1");
// "null", as JSON has it, for what is no finite number.
QString exactNumber(double value);
QByteArray exactNumberBytes(double value);

} // namespace analysis
