#pragma once

// A1-style cell references: a column of letters (A to XFD) and a row number
// (1 to 1048576), each optionally fixed with '$', and ranges of two of them
// joined by ':'.

#include <QString>
#include <QStringView>
#include <optional>

namespace spreadsheet
{

constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// Both numbers count from 1.
struct CellAddress {
    int row = 0;
    int column = 0;
    friend bool operator==(const CellAddress &, const CellAddress &) = default;
};

// first is the top left cell, last the bottom right one.
struct CellRange {
    CellAddress first;
    CellAddress last;
    int rowCount() const { return last.row - first.row + 1; }
    int columnCount() const { return last.column - first.column + 1; }
    friend bool operator==(const CellRange &, const CellRange &) = default;
};

// "B59", "$B$59", "aa10"; nothing for anything else (row 0, a column past
// XFD, a row past 1048576, blanks, stray characters).
std::optional<CellAddress> parseCellAddress(QStringView text);
// "A1" or "A1:B59" (either corner first).
std::optional<CellRange> parseCellRange(QStringView text);
// The rectangle spanned by two corners, in any order.
CellRange spanning(CellAddress a, CellAddress b);

QString columnName(int column);            // 1 -> "A", 27 -> "AA"
QString cellName(CellAddress address);     // "B59"
QString rangeName(const CellRange &range); // "A1:B59", or "A1" for one cell

} // namespace spreadsheet
