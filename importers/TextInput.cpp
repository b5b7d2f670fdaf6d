/*
 * Helpers for the text importers. decodeText turns bytes into a QString. LineCursor, splitLines
 * and linesWithinCaps cut that string into lines, and cellsOf splits a line on a separator with
 * quoting. numberOf parses a number in the C locale. The lines are views into the decoded string,
 * so it must outlive them.
 */
#include "importers/TextInput.h"

#include <QStringDecoder>
#include <charconv>
#include <cmath>

namespace importers
{

// A UTF-16 byte order mark picks the byte order and is sliced off; other input is read as UTF-8.
// NULs become spaces, and every U+FEFF left over, such as a UTF-8 mark, is removed.
QString decodeText(QByteArrayView content)
{
    QString text;
    const auto utf16 = [&](QStringDecoder::Encoding encoding) {
        QStringDecoder decoder(encoding);
        return QString(decoder(content.sliced(2)));
    };
    if (content.startsWith("\xFF\xFE"))
        text = utf16(QStringDecoder::Utf16LE);
    else if (content.startsWith("\xFE\xFF"))
        text = utf16(QStringDecoder::Utf16BE);
    else
        text = QString::fromUtf8(content);
    text.replace(QChar(0), QLatin1Char(' '));
    text.remove(QChar(0xFEFF));
    return text;
}

// A line ends at "\n", "\r" or "\r\n", the pair counted as one. For "a\r\nb" the first call
// returns "a" and moves to 3.
QStringView LineCursor::next()
{
    const qsizetype start = m_pos;
    qsizetype end = start;
    while (end < m_text.size() && m_text[end] != QLatin1Char('\n') &&
           m_text[end] != QLatin1Char('\r'))
        ++end;
    m_pos = end + 1;
    if (end + 1 < m_text.size() && m_text[end] == QLatin1Char('\r') &&
        m_text[end + 1] == QLatin1Char('\n'))
        ++m_pos;
    ++m_line;
    return m_text.sliced(start, end - start);
}

QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    LineCursor cursor(text);
    while (!cursor.atEnd())
        lines.append(cursor.next());
    return lines;
}

QString lineBeyondCaps(QStringView line, QStringView separators)
{
    for (const QChar separator : separators) {
        // n separators make n+1 cells, so a count equal to the cap already means one cell too
        // many. Each separator is counted on its own.
        if (line.count(separator) >= kMaxCellsPerLine)
            return QStringLiteral("the line has more than %1 cells").arg(kMaxCellsPerLine);
    }
    if (line.size() > kMaxLineLength)
        return QStringLiteral("the line is longer than %1 characters").arg(kMaxLineLength);
    return QString();
}

QList<QStringView> linesWithinCaps(QStringView text, QStringView separators, QString *refusal)
{
    QList<QStringView> lines;
    LineCursor cursor(text);
    while (!cursor.atEnd()) {
        const QStringView line = cursor.next();
        QString why = lineBeyondCaps(line, separators);
        // The cap is checked before appending, so the line after kMaxLines is refused. Any refusal
        // returns no lines at all.
        if (why.isEmpty() && lines.size() >= kMaxLines)
            why = QStringLiteral("the file has more than %1 lines").arg(kMaxLines);
        if (!why.isEmpty()) {
            *refusal = QStringLiteral("line %1: %2").arg(cursor.lineNumber()).arg(why);
            return {};
        }
        lines.append(line);
    }
    return lines;
}

// A quote opens only while the cell so far is blank, and "" inside quotes is a literal quote.
// After a closing quote, whitespace is dropped, and quoted cells are not trimmed. For ` "a,""b"""
// , c` the cells are `a,"b"` and `c`.
QStringList cellsOf(QStringView line, QChar separator)
{
    QStringList cells;
    QString cell;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c != QLatin1Char('"'))
                cell.append(c);
            else if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                cell.append(line[++i]);
            else
                quoted = false;
        } else if (c == separator) {
            cells.append(wasQuoted ? cell : cell.trimmed());
            cell.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('"') && cell.trimmed().isEmpty()) {
            cell.clear();
            quoted = wasQuoted = true;
        } else if (!(wasQuoted && c.isSpace())) {
            cell.append(c);
        }
    }
    cells.append(wasQuoted ? cell : cell.trimmed());
    return cells;
}

std::optional<double> numberOf(QStringView text, DecimalMark mark)
{
    // std::from_chars on an ASCII copy: a list of a million shots is read
    // number by number, and this is many times quicker than QString's
    // locale-aware conversion. Always the C locale either way.
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text = text.sliced(1);
    char ascii[64];
    if (text.isEmpty() || text.size() >= qsizetype(sizeof ascii))
        return std::nullopt;
    // With PointOrComma, "1,5" reads 1.5. "1,000.5" keeps its comma, so from_chars stops early and
    // the text is refused.
    const bool commaIsPoint = mark == DecimalMark::PointOrComma && !text.contains(QLatin1Char('.'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return std::nullopt;
        ascii[i] = commaIsPoint && c == u',' ? '.' : char(c);
    }
    const char *end = ascii + text.size();
    double value = 0.0;
    const auto [stop, error] = std::from_chars(ascii, end, value);
    // The whole text must parse. Values out of range are refused, and so are infinity and NaN.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace importers
