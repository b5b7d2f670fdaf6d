// Fuzz target: the spreadsheet's CSV reader.
//
// Input: byte 0 chooses the mode. Bit 0 clear: the rest is a CSV file, read
// with the reader's own bounds (bit 1 clear) or with small bounds taken from
// bytes 1 to 4 (bit 1 set), so that every bound is reached. Bit 0 set: the
// rest is a table (cells separated by 0x1F, rows by 0x1E), which is written
// as a CSV file the way a spreadsheet writes one and must read back as the
// same table.
//
// What must hold for any file: the table stays within every bound, a row
// holds no trailing empty cells, numbers are finite, a file well within the
// bounds is read whole, and a file without quotes reads as a plain split at
// line ends and commas would read it.

#include "FuzzCheck.h"

#include "export/spreadsheet/CsvReader.h"

#include <QByteArray>
#include <cmath>
#include <string>
#include <vector>

using fuzzcheck::InputReader;
using spreadsheet::CellValue;
using spreadsheet::CsvLimits;
using spreadsheet::CsvTable;

namespace
{

using Rows = std::vector<std::vector<CellValue>>;

std::string describe(const CellValue &cell)
{
    if (std::holds_alternative<double>(cell))
        return "number " + std::to_string(std::get<double>(cell));
    if (std::holds_alternative<QString>(cell))
        return "text \"" + std::get<QString>(cell).toStdString() + "\"";
    return "empty";
}

std::string describe(const Rows &rows)
{
    std::string text;
    for (const auto &row : rows) {
        text += "[";
        for (const CellValue &cell : row)
            text += describe(cell) + "; ";
        text += "]\n";
    }
    return text;
}

void dropTrailingEmptyCells(std::vector<CellValue> &row)
{
    while (!row.empty() && spreadsheet::isEmptyCell(row.back()))
        row.pop_back();
}

void checkBounds(const CsvTable &table, const CsvLimits &limits)
{
    FUZZ_CHECK(table.rows.size() <= size_t(limits.maxRows), "too many rows");
    qsizetype cells = 0;
    for (const auto &row : table.rows) {
        FUZZ_CHECK(row.size() <= size_t(limits.maxColumns), "too many columns");
        FUZZ_CHECK(row.empty() || !spreadsheet::isEmptyCell(row.back()), "trailing empty cell");
        for (const CellValue &cell : row) {
            if (const auto *text = std::get_if<QString>(&cell))
                FUZZ_CHECK(text->size() <= limits.maxCellLength && !text->isEmpty(),
                           "cell text " + describe(cell));
            if (const auto *number = std::get_if<double>(&cell))
                FUZZ_CHECK(std::isfinite(*number), describe(cell));
        }
        cells += qsizetype(row.size());
    }
    FUZZ_CHECK(cells <= limits.maxCells, "too many cells");
}

CellValue cellOf(std::string_view bytes)
{
    return spreadsheet::cellFromText(
        spreadsheet::decodeWindows1252(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
}

// A file without quotes: lines end at CR LF, LF or CR (an empty line is an
// empty row, the end of the last line needs no line end); cells are split at
// commas, blanks around them dropped.
Rows plainSplit(std::string_view text)
{
    Rows rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == text.npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++start;
        std::vector<CellValue> row;
        size_t cellStart = 0;
        for (;;) {
            const size_t comma = line.find(',', cellStart);
            std::string_view cell =
                line.substr(cellStart, comma == line.npos ? line.npos : comma - cellStart);
            while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
                cell.remove_prefix(1);
            while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
                cell.remove_suffix(1);
            row.push_back(cellOf(cell));
            if (comma == line.npos)
                break;
            cellStart = comma + 1;
        }
        dropTrailingEmptyCells(row);
        rows.push_back(std::move(row));
    }
    return rows;
}

void readFile(InputReader &input, bool smallBounds)
{
    CsvLimits limits;
    if (smallBounds) {
        limits.maxRows = 1 + input.byte() % 64;
        limits.maxColumns = 1 + input.byte() % 16;
        limits.maxCellLength = input.byte() % 64;
        limits.maxCells = 1 + input.byte() % 256;
    }
    const std::string_view bytes = input.rest();
    const CsvTable table =
        spreadsheet::parseCsv(QByteArrayView(bytes.data(), qsizetype(bytes.size())), limits);
    checkBounds(table, limits);
    // Within every bound by its size alone: nothing may be left out.
    const auto size = qsizetype(bytes.size());
    const bool withinBounds = size < limits.maxRows && size < limits.maxColumns &&
                              size <= limits.maxCellLength && size < limits.maxCells;
    if (withinBounds)
        FUZZ_CHECK(!table.truncated, "a small file was cut short");
    if (!table.truncated && bytes.find('"') == bytes.npos) {
        const Rows expected = plainSplit(bytes);
        FUZZ_CHECK(table.rows == expected,
                   "read as\n" + describe(table.rows) + "instead of\n" + describe(expected));
    }
}

// A cell as a spreadsheet writes it: in quotes (quotes in it doubled) when it
// holds a comma, a quote, a line break or blanks at either end, or always
// when quoteAll.
std::string csvCell(std::string_view cell, bool quoteAll)
{
    const bool quote = quoteAll || cell.find_first_of(",\"\r\n") != cell.npos ||
                       (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t' ||
                                          cell.back() == ' ' || cell.back() == '\t'));
    if (!quote)
        return std::string(cell);
    std::string text = "\"";
    for (const char c : cell) {
        text.push_back(c);
        if (c == '"')
            text.push_back('"');
    }
    return text + '"';
}

void roundTrip(InputReader &input)
{
    const uint8_t flags = input.byte();
    const bool quoteAll = flags & 1;
    const char *lineEnd = (flags & 6) == 0 ? "\r\n" : (flags & 6) == 2 ? "\n" : "\r";
    const std::string_view table = input.rest();

    std::string csv;
    Rows expected;
    size_t rowStart = 0;
    while (rowStart < table.size()) {
        size_t rowEnd = table.find('\x1E', rowStart);
        if (rowEnd == table.npos)
            rowEnd = table.size();
        const std::string_view row = table.substr(rowStart, rowEnd - rowStart);
        rowStart = rowEnd + 1;
        std::vector<CellValue> cells;
        size_t cellStart = 0;
        for (;;) {
            const size_t separator = row.find('\x1F', cellStart);
            const std::string_view cell =
                row.substr(cellStart, separator == row.npos ? row.npos : separator - cellStart);
            if (cellStart > 0)
                csv += ',';
            csv += csvCell(cell, quoteAll);
            cells.push_back(cellOf(cell));
            if (separator == row.npos)
                break;
            cellStart = separator + 1;
        }
        csv += lineEnd;
        dropTrailingEmptyCells(cells);
        expected.push_back(std::move(cells));
    }

    const CsvTable read = spreadsheet::parseCsv(QByteArrayView(csv.data(), qsizetype(csv.size())));
    checkBounds(read, CsvLimits());
    FUZZ_CHECK(!read.truncated, "cut short");
    FUZZ_CHECK(read.rows == expected,
               csv + "\nread as\n" + describe(read.rows) + "instead of\n" + describe(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InputReader input(data, size);
    const uint8_t mode = input.byte();
    if (mode & 1)
        roundTrip(input);
    else
        readFile(input, mode & 2);
    return 0;
}
