#pragma once

// What a spreadsheet cell holds: nothing, a number or text.

#include <QString>
#include <variant>

namespace spreadsheet
{

using CellValue = std::variant<std::monostate, double, QString>;

inline bool isEmptyCell(const CellValue &cell)
{
    return std::holds_alternative<std::monostate>(cell);
}
inline bool isNumberCell(const CellValue &cell)
{
    return std::holds_alternative<double>(cell);
}

// The cell as the worksheet shows it: numbers in the general format (up to
// 15 significant digits, no trailing zeros: 28.0 shows as 28), text as it is.
QString displayText(const CellValue &cell);
QString formatGeneral(double value);

} // namespace spreadsheet
