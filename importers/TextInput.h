#pragma once

// What the text readers share: the file's bytes as text with the marks that
// apps scatter through their exports taken out, its lines, the cells of a
// line, and numbers written with a decimal point or a decimal comma.
//
// The text is UTF-8, or UTF-16 (little- or big-endian) where the file starts
// with that byte-order mark, as a spreadsheet saves "Unicode text".
//
// Caps on the lines of a text file, far above what any export writes (the
// widest, ShotMarker's, has about 20 cells in 200 characters), so that a
// file within the 64 MiB that Quorvel reads cannot grow into gigabytes of
// cells or lines; a file beyond them is refused at the line:
//   kMaxLineLength      16,384 characters a line
//   kMaxCellsPerLine     1,024 cells a line
//   kMaxLines        1,000,000 lines of a file a reader holds by lines (a
//                               plain list and Quorvel's own CSV files, read
//                               a line at a time, are not held to it)

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace importers
{

// How much of a file the readers look at to say whether it is theirs.
constexpr qsizetype kMatchHead = 4096;

constexpr qsizetype kMaxLineLength = 16384;
constexpr qsizetype kMaxCellsPerLine = 1024;
constexpr qsizetype kMaxLines = 1000000;

// The bytes as text (see above), with NUL bytes as blanks (LabRadar pads its
// lines with them; a NUL inside a number leaves two numbers, never one) and
// without byte-order marks, wherever they stand (apps put them at the start
// of a file, of its second line or at its end).
QString decodeText(QByteArrayView content);

// The lines of a text one at a time, at CR LF, LF or CR ends, without
// copying them.
class LineCursor
{
public:
    explicit LineCursor(QStringView text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The next line without its end.
    QStringView next();
    // The number (from 1) of the line next() returned last.
    int lineNumber() const { return m_line; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    int m_line = 0;
};

// Every line of a file's head (kMatchHead bytes), for a reader's match.
QList<QStringView> splitLines(QStringView text);

// Why a line is beyond the caps above, its cells counted at any of
// `separators` ("the line has more than 1024 cells"); empty when it is
// within them.
QString lineBeyondCaps(QStringView line, QStringView separators);

// Every line of a whole file's text, for a reader that looks back and ahead,
// each within the caps above, cells counted at any of `separators`. Empty,
// with *refusal set ("line N: ..."), when a line or the file is beyond them.
QList<QStringView> linesWithinCaps(QStringView text, QStringView separators, QString *refusal);

// The cells of one line, blanks around them dropped; a cell in double quotes
// may hold the separator, and "" in it stands for one quote.
QStringList cellsOf(QStringView line, QChar separator = QLatin1Char(','));

enum class DecimalMark {
    Point,
    // A comma where there is no point: a cell of a file that cannot mean a
    // separator by it ("488,3" in quotes, a cell of a ';' file or a sheet).
    PointOrComma,
};

// A finite number, without grouping and in the C locale whatever the
// system's ("2783.0", "-12", "1e3", and "488,3" with PointOrComma).
std::optional<double> numberOf(QStringView text, DecimalMark mark = DecimalMark::Point);

} // namespace importers
