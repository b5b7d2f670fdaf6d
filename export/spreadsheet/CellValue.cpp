/*
 * Turns cell values into the text a worksheet shows, with numbers in the general format.
 */
#include "export/spreadsheet/CellValue.h"

namespace spreadsheet
{

QString formatGeneral(double value)
{
    if (value == 0.0)
        return QStringLiteral("0"); // also for -0.0
    // 'g' with 15 significant digits drops trailing zeros, and the exponent letter is upper-cased,
    // so 1e20 shows as "1E+20".
    return QString::number(value, 'g', 15)
        .replace(QLatin1String("e+"), QLatin1String("E+"))
        .replace(QLatin1String("e-"), QLatin1String("E-"));
}

QString displayText(const CellValue &cell)
{
    if (const double *number = std::get_if<double>(&cell))
        return formatGeneral(*number);
    if (const QString *text = std::get_if<QString>(&cell))
        return *text;
    // An empty cell shows as empty text.
    return QString();
}

} // namespace spreadsheet
