#pragma once

// The .xlsx writer stores every number with 16 significant digits, so a cell
// read from the CSV text "8.2" would reach the file, and its chart's cached
// values, as 8.199999999999999. These functions put the shortest text that
// reads back as the same number in its place: the number as the CSV held it.

#include <QByteArray>
#include <QString>

namespace spreadsheet
{

// The shortest text that reads back as exactly this value: 8.2, 301, 1E-07.
QByteArray shortestNumberText(double value);

// The XML part with each value element (<v> of a cell, <c:v> of a chart's
// cache) that holds a number as the writer prints it rewritten in its
// shortest form; everything else stays byte for byte.
QByteArray tidyNumbersInXml(const QByteArray &xml);

// Rewrites the worksheets and charts of the .xlsx file in place. False, with
// the reason, when the file cannot be read or written.
bool tidyXlsxNumbers(const QString &path, QString *error);

} // namespace spreadsheet
