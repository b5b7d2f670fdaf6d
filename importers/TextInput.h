#pragma once

// What the text readers share: the file's bytes as text with the marks that
// apps scatter through their exports taken out, its lines, the cells of a
// line, and numbers written with a decimal point or a decimal comma.

#include "importers/ImportedData.h"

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

// The bytes as UTF-8 text without NUL bytes and without byte-order marks,
// wherever they stand (apps put them at the start of a file, of its second
// line or at its end).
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

// Every line of a small text (a file's head, a file of a few thousand lines).
QList<QStringView> splitLines(QStringView text);

// The cells of one line, blanks around them dropped; a cell in double quotes
// may hold the separator, and "" in it stands for one quote.
QStringList cellsOf(QStringView line, QChar separator = QLatin1Char(','));

// A finite number with a decimal point, or with a decimal comma when
// decimalComma is set (a cell of a file that cannot mean a separator by it).
std::optional<double> numberOf(QStringView text, bool decimalComma = false);

// A file refused at a line: "line N: why".
ImportedFile refusedAt(int line, const QString &why);
ImportedFile refused(const QString &why);

} // namespace importers
