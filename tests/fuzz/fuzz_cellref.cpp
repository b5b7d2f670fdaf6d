// Fuzz target: the A1-style cell reference parser.
//
// Input: text, read both as Latin-1 and as UTF-8. A reference the parser
// takes must be a column of letters and a row of digits (each with an
// optional '$'), within A1 to XFD1048576, and give back the same cell when
// its name is parsed again; row 0 and everything else must be rejected, and
// every canonical name of a cell in the sheet must be taken.

#include "FuzzCheck.h"

#include "export/spreadsheet/CellReference.h"

#include <QString>
#include <optional>

using spreadsheet::CellAddress;
using spreadsheet::CellRange;

namespace
{

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// What the text names as the grammar "$? letters $? digits" reads it, with
// numbers of any size; nothing when it does not fit the grammar.
struct Reference {
    long long row = 0, column = 0;
    bool leadingZero = false;
};

std::optional<Reference> readReference(QStringView text)
{
    constexpr long long kCap = 1LL << 40; // far past the sheet; stops growing here
    Reference reference;
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'$')
        ++i;
    const qsizetype letters = i;
    for (; i < text.size() && isAsciiLetter(text[i].unicode()); ++i) {
        const int digit = (text[i].unicode() | 0x20) - u'a' + 1;
        reference.column = std::min(kCap, reference.column * 26 + digit);
    }
    if (i == letters)
        return std::nullopt;
    if (i < text.size() && text[i] == u'$')
        ++i;
    const qsizetype digits = i;
    reference.leadingZero = i < text.size() && text[i] == u'0';
    for (; i < text.size() && isAsciiDigit(text[i].unicode()); ++i)
        reference.row = std::min(kCap, reference.row * 10 + (text[i].unicode() - u'0'));
    if (i == digits || i != text.size())
        return std::nullopt;
    return reference;
}

bool inSheet(const Reference &reference)
{
    return reference.row >= 1 && reference.row <= spreadsheet::MaxRows && reference.column >= 1 &&
           reference.column <= spreadsheet::MaxColumns;
}

void checkAddress(QStringView text)
{
    const std::optional<CellAddress> parsed = spreadsheet::parseCellAddress(text);
    const std::optional<Reference> reference = readReference(text);
    const std::string shown = text.toString().toStdString();
    if (parsed) {
        FUZZ_CHECK(reference && inSheet(*reference), "taken: " + shown);
        FUZZ_CHECK(parsed->row == reference->row && parsed->column == reference->column,
                   "wrong cell: " + shown);
        FUZZ_CHECK(parsed->row != 0, "row 0 taken: " + shown);
        const QString name = spreadsheet::cellName(*parsed);
        FUZZ_CHECK(spreadsheet::parseCellAddress(name) == parsed,
                   "no round trip: " + shown + " -> " + name.toStdString());
        FUZZ_CHECK(spreadsheet::columnName(parsed->column).size() <= 3, name.toStdString());
    } else if (reference && inSheet(*reference) && !reference->leadingZero) {
        // Canonical names are at most 12 characters ("$XFD$1048576"); a
        // longer text may be turned down by its length alone.
        FUZZ_CHECK(text.size() > 12, "rejected: " + shown);
    }
}

void checkRange(QStringView text)
{
    const std::optional<CellRange> range = spreadsheet::parseCellRange(text);
    const qsizetype colon = text.indexOf(u':');
    const std::string shown = text.toString().toStdString();
    if (colon < 0) {
        const std::optional<CellAddress> cell = spreadsheet::parseCellAddress(text);
        FUZZ_CHECK(range.has_value() == cell.has_value(), "single cell range: " + shown);
        if (cell)
            FUZZ_CHECK(range->first == *cell && range->last == *cell, shown);
        return;
    }
    if (!range)
        return;
    const auto first = spreadsheet::parseCellAddress(text.left(colon));
    const auto last = spreadsheet::parseCellAddress(text.mid(colon + 1));
    FUZZ_CHECK(first && last, "range with a corner that is no cell: " + shown);
    FUZZ_CHECK(*range == spreadsheet::spanning(*first, *last), shown);
    FUZZ_CHECK(range->rowCount() >= 1 && range->columnCount() >= 1, shown);
    const QString name = spreadsheet::rangeName(*range);
    FUZZ_CHECK(spreadsheet::parseCellRange(name) == range,
               "no round trip: " + shown + " -> " + name.toStdString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto bytes = reinterpret_cast<const char *>(data);
    for (const QString &text :
         {QString::fromLatin1(bytes, qsizetype(size)), QString::fromUtf8(bytes, qsizetype(size))}) {
        checkAddress(text);
        checkRange(text);
    }

    // Every column's name, from the input's first bytes, names that column.
    if (size >= 2) {
        const int column = 1 + ((data[0] << 8) | data[1]) % spreadsheet::MaxColumns;
        const CellAddress cell{1 + int(size % spreadsheet::MaxRows), column};
        const auto parsed = spreadsheet::parseCellAddress(spreadsheet::cellName(cell));
        FUZZ_CHECK(parsed == cell, spreadsheet::cellName(cell).toStdString());
    }
    return 0;
}
