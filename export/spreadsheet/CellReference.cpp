/*
 * Parses and prints A1-style cell references. parseCellAddress reads an optional '$', then letters
 * as a base-26 column that has no zero digit, then another optional '$', then digits as the row.
 * It rejects any value out of range and any text left over. parseCellRange splits at the first
 * colon and orders the corners through spanning. columnName, cellName and rangeName turn addresses
 * back into text, without '$'.
 */
#include "export/spreadsheet/CellReference.h"

#include <algorithm>

namespace spreadsheet
{

namespace
{
// Longest valid text: "$XFD$1048576" plus the other corner and the colon.
constexpr qsizetype MaxReferenceLength = 2 * 12 + 1;

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

std::optional<CellAddress> parseCellAddress(QStringView text)
{
    // Checking the length first bounds the work done on long input.
    if (text.size() > MaxReferenceLength)
        return std::nullopt;
    qsizetype i = 0;
    if (i < text.size() && text[i] == QLatin1Char('$'))
        ++i;
    int column = 0;
    const qsizetype letters = i;
    while (i < text.size() && isAsciiLetter(text[i])) {
        // For example, "AA" gives 1 and then 1 * 26 + 1 = 27. Checking after each letter stops a
        // long run of letters before the value can overflow.
        column = column * 26 + (text[i].toUpper().unicode() - 'A' + 1);
        if (column > MaxColumns)
            return std::nullopt;
        ++i;
    }
    if (i == letters)
        return std::nullopt;
    if (i < text.size() && text[i] == QLatin1Char('$'))
        ++i;
    int row = 0;
    const qsizetype digits = i;
    while (i < text.size() && isAsciiDigit(text[i])) {
        row = row * 10 + (text[i].unicode() - '0');
        // Checked digit by digit, so "1048577" fails on its last digit.
        if (row > MaxRows)
            return std::nullopt;
        ++i;
    }
    // At least one digit, nothing after the digits, and a row other than 0: so "A", "A1x" and "A0"
    // all fail.
    if (i == digits || i != text.size() || row == 0)
        return std::nullopt;
    return CellAddress{row, column};
}

std::optional<CellRange> parseCellRange(QStringView text)
{
    if (text.size() > MaxReferenceLength)
        return std::nullopt;
    // Only the first colon splits; in "A1:B2:C3" the remainder "B2:C3" fails to parse.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        const auto cell = parseCellAddress(text);
        if (!cell)
            return std::nullopt;
        return CellRange{*cell, *cell};
    }
    const auto first = parseCellAddress(text.left(colon));
    const auto last = parseCellAddress(text.mid(colon + 1));
    if (!first || !last)
        return std::nullopt;
    return spanning(*first, *last);
}

CellRange spanning(CellAddress a, CellAddress b)
{
    return CellRange{{std::min(a.row, b.row), std::min(a.column, b.column)},
                     {std::max(a.row, b.row), std::max(a.column, b.column)}};
}

QString columnName(int column)
{
    QString name;
    while (column > 0) {
        // Each step subtracts 1 because there is no zero letter. For 27: (26 % 26) gives 'A' and
        // the column becomes 1; that gives 'A' again, so the result is "AA". A column of 0 or less
        // gives an empty name.
        const int digit = (column - 1) % 26;
        name.prepend(QChar(QLatin1Char(char('A' + digit))));
        column = (column - 1) / 26;
    }
    return name;
}

QString cellName(CellAddress address)
{
    return columnName(address.column) + QString::number(address.row);
}

QString rangeName(const CellRange &range)
{
    if (range.first == range.last)
        return cellName(range.first);
    return cellName(range.first) + QLatin1Char(':') + cellName(range.last);
}

} // namespace spreadsheet
