/*
 * Parses CSV bytes into rows of cell values, and reads such a file from disk within size bounds.
 * CsvParser walks the bytes once through a small state machine: step handles each character of a
 * field, append collects field bytes, endField turns them into a cell, and endRow closes the row
 * and checks the row and cell budgets. parse handles line breaks before step, so they end rows
 * except inside quotes. readCsvFile checks the path, reads at most the byte limit and hands the
 * bytes to parseCsv.
 */
#include "export/spreadsheet/CsvReader.h"

#include "download/TextFormat.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <unistd.h>

namespace spreadsheet
{

namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

class CsvParser
{
public:
    // Holds the limits by reference, so they must outlive the parser; parse moves its table out,
    // so each parser is used once.
    explicit CsvParser(const CsvLimits &limits) : m_limits(limits) {}

    CsvTable parse(QByteArrayView bytes)
    {
        const qsizetype size = bytes.size();
        for (qsizetype i = 0; i < size && !m_full; ++i) {
            const char c = bytes[i];
            if (c == '\r' || c == '\n') {
                if (m_state == State::Quoted) {
                    append(c);
                    continue;
                }
                endRow();
                // CR LF counts as one line end, while a lone CR or a lone LF each end a row.
                if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')
                    ++i;
                continue;
            }
            step(c);
        }
        // A last line without a line end still becomes a row, and a final line end adds no empty
        // row after it.
        if (!m_full && m_lineStarted)
            endRow();
        return std::move(m_table);
    }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuoted };

    void step(char c)
    {
        m_lineStarted = true;
        switch (m_state) {
        case State::FieldStart:
            if (isBlank(c))
                return;
            if (c == '"') {
                m_quoted = true;
                m_state = State::Quoted;
            } else if (c == ',') {
                endField();
            } else {
                append(c);
                m_state = State::Unquoted;
            }
            return;
        case State::Unquoted:
            if (c == ',')
                endField();
            else
                append(c);
            return;
        case State::Quoted:
            if (c == '"')
                m_state = State::QuoteInQuoted;
            else
                append(c);
            return;
        case State::QuoteInQuoted:
            // A doubled quote inside quotes stands for one quote character in the cell.
            if (c == '"') {
                append(c);
                m_state = State::Quoted;
            } else if (c == ',') {
                endField();
            } else if (isBlank(c)) {
                m_state = State::AfterQuoted;
            } else {
                // Text straight after the closing quote belongs to the cell.
                append(c);
                // m_quoted stays set, so this cell's trailing blanks are not cut.
                m_state = State::Unquoted;
            }
            return;
        case State::AfterQuoted:
            if (c == ',') {
                endField();
            } else if (!isBlank(c)) {
                // Example: "ab"  c gives ab c; blanks after the closing quote become one space
                // when text follows, and vanish before a comma or line end.
                append(' ');
                append(c);
                m_state = State::Unquoted;
            }
            return;
        }
    }

    void append(char c)
    {
        // The limit counts bytes, and Windows-1252 uses one byte per character. Bytes past it are
        // dropped while the rest of the line still parses.
        if (m_field.size() < m_limits.maxCellLength)
            m_field.append(c);
        else
            m_table.truncated = true;
    }

    void endField()
    {
        // Leading blanks never enter an unquoted field, and trailing ones are cut here; quoted
        // fields keep both.
        if (!m_quoted) {
            qsizetype end = m_field.size();
            while (end > 0 && isBlank(m_field[end - 1]))
                --end;
            m_field.truncate(end);
        }
        // Only the cells past the column limit are dropped; the rest of the row is kept.
        if (qsizetype(m_row.size()) < m_limits.maxColumns) {
            const QString text = decodeWindows1252(m_field);
            // A quoted cell keeps its text as written, but a number in
            // quotes is still a number, as a spreadsheet reads it.
            m_row.push_back(cellFromText(text));
        } else {
            m_table.truncated = true;
        }
        m_field.clear();
        m_quoted = false;
        m_state = State::FieldStart;
    }

    void endRow()
    {
        // An empty line never started a field, so it gives an empty row rather than a row with one
        // empty cell.
        if (m_lineStarted)
            endField();
        while (!m_row.empty() && isEmptyCell(m_row.back()))
            m_row.pop_back();
        // A row that would break the row or cell budget is dropped whole, and m_full stops parse,
        // so nothing after it is read.
        if (int(m_table.rows.size()) >= m_limits.maxRows ||
            m_cells + qsizetype(m_row.size()) > m_limits.maxCells) {
            m_table.truncated = true;
            m_full = true;
        } else {
            m_cells += qsizetype(m_row.size());
            m_table.rows.push_back(std::move(m_row));
        }
        m_row = {};
        m_lineStarted = false;
        m_field.clear();
        m_quoted = false;
        m_state = State::FieldStart;
    }

    const CsvLimits &m_limits;
    CsvTable m_table;
    std::vector<CellValue> m_row;
    QByteArray m_field;
    State m_state = State::FieldStart;
    bool m_quoted = false;
    bool m_lineStarted = false;
    bool m_full = false;
    qsizetype m_cells = 0;
};
} // namespace

QString decodeWindows1252(QByteArrayView bytes)
{
    // The code page as the downloads write it.
    return fromCp1252(std::string_view(bytes.data(), size_t(bytes.size())));
}

CellValue cellFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A cell of only blanks stays text as written; only a truly empty text gives an empty cell.
    if (trimmed.isEmpty())
        return text.isEmpty() ? CellValue() : CellValue(text);
    // Plain decimal numbers with an optional sign and exponent; no thousands
    // separators, no words like "inf" or "nan".
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    // The length cap bounds the work, and the finite check keeps overflowing numbers such as 1e999
    // as text. Example: " 12.5 " gives 12.5, while "1,000" stays text.
    if (trimmed.size() <= 400 && number.match(trimmed).hasMatch()) {
        bool ok = false;
        const double value = QLocale::c().toDouble(trimmed, &ok);
        if (ok && std::isfinite(value))
            return value;
    }
    return text;
}

CsvTable parseCsv(QByteArrayView bytes, const CsvLimits &limits)
{
    return CsvParser(limits).parse(bytes);
}

std::optional<CsvTable> readCsvFile(const QString &path, QString *error, const CsvLimits &limits)
{
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString &why) -> std::optional<CsvTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QFile file(path);
    if (path.isEmpty())
        return fail(QStringLiteral("No file name was given to open."));
    if (!QFileInfo(path).isFile()) {
        if (QFileInfo::exists(path))
            return fail(QStringLiteral("'%1' is not a file and cannot be opened.").arg(path));
        return fail(QStringLiteral("'%1' could not be found. Check the spelling of the file name, "
                                   "and verify that the file location is correct.")
                        .arg(path));
    }
    // Opened without waiting: a named pipe put there meanwhile is refused.
    QString problem;
    const int fd = platform::openRegularFile(path, &problem);
    if (fd < 0)
        return fail(QStringLiteral("Cannot open '%1': %2.").arg(path, problem));
    // The file takes over the descriptor only once it opens, so on failure the descriptor is
    // closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("Cannot open '%1': %2.").arg(path, file.errorString()));
    }
    if (file.size() > limits.maxFileBytes)
        return fail(QStringLiteral("'%1' is too large to open (%2 bytes; at most %3).")
                        .arg(name)
                        .arg(file.size())
                        .arg(limits.maxFileBytes));
    // One byte more than the limit is asked for, so a file that grew after the size check is
    // caught below.
    const QByteArray bytes = file.read(limits.maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Cannot read '%1': %2.").arg(path, file.errorString()));
    if (bytes.size() > limits.maxFileBytes)
        return fail(QStringLiteral("'%1' is too large to open.").arg(name));
    return parseCsv(bytes, limits);
}

} // namespace spreadsheet
