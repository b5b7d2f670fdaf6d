// Quorvel's own CSV files (shots and bow force, see QuorvelCsv.h), as a
// download writes them and as a spreadsheet saves them again: a byte-order
// mark, CR or CR LF line ends, ';' between cells (then with decimal commas),
// cells in quotes. The reader brings each line back to the download's own
// form and hands it to the same line parser as the download's bytes, so that
// both read a file alike.

#include "importers/QuorvelCsv.h"

#include "analysis/ValueRanges.h"
#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/TextInput.h"

#include <QRegularExpression>

#include <cmath>

namespace importers
{

namespace
{

bool sameWord(QStringView text, QLatin1StringView word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

// Up to `most` fields of a line split at commas, each trimmed; false when
// the line has more.
bool splitFields(QStringView line, QStringView *fields, int most, int &count)
{
    count = 0;
    for (;;) {
        const qsizetype comma = line.indexOf(QLatin1Char(','));
        if (count == most)
            return false;
        fields[count++] = (comma < 0 ? line : line.first(comma)).trimmed();
        if (comma < 0)
            return true;
        line = line.sliced(comma + 1);
    }
}

bool isAsciiBlank(QChar c)
{
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

// "STRING nn": the word, ASCII blanks, one to three digits.
bool isShotHeading(QStringView line, int &number)
{
    if (line.size() < 8 || !sameWord(line.first(6), QLatin1StringView("STRING")))
        return false;
    qsizetype i = 6;
    while (i < line.size() && isAsciiBlank(line[i]))
        ++i;
    const qsizetype digits = line.size() - i;
    if (i == 6 || digits < 1 || digits > 3)
        return false;
    number = 0;
    for (; i < line.size(); ++i) {
        if (line[i] < QLatin1Char('0') || line[i] > QLatin1Char('9'))
            return false;
        number = number * 10 + (line[i].unicode() - u'0');
    }
    return true;
}

bool isBfmHeader(QStringView line)
{
    QStringView fields[3];
    int count = 0;
    return splitFields(line, fields, 3, count) && count == 3 &&
           sameWord(fields[0], QLatin1StringView("Distance")) &&
           sameWord(fields[1], QLatin1StringView("Weight")) &&
           sameWord(fields[2], QLatin1StringView("Notes"));
}

// A line as a message quotes it: a line of a file that is no CSV file at all
// can be megabytes long, and its control characters (a NUL) are shown as
// the replacement character.
QString quoted(QStringView line)
{
    constexpr qsizetype kShown = 60;
    QString shown = line.first(std::min(line.size(), kShown)).toString();
    for (QChar &c : shown) {
        if (c.unicode() < 0x20)
            c = QChar::ReplacementCharacter;
    }
    return QLatin1Char('"') + shown +
           (line.size() > kShown ? QStringLiteral("...\"") : QStringLiteral("\""));
}

// Why a row of a bow force curve cannot be a measurement; empty when it can.
// A weight below 0 is the unit's own reading under zero (at let-down), held
// to the force range by its size.
QString sampleOutOfRange(const analysis::BfmSample &sample)
{
    using analysis::Quantity;
    QString why = analysis::outOfRangeReason(Quantity::Length, sample.distance);
    if (why.isEmpty() &&
        !analysis::outOfRangeReason(Quantity::Force, std::fabs(sample.weight)).isEmpty())
        why = analysis::outOfRangeReason(Quantity::Force, sample.weight);
    return why;
}

// The lines of a file in the download's own form, one at a time: the kind
// from the first line that is not empty, then every line of that kind.
class LineParser
{
public:
    // Takes the next line (the parser trims it); false once the file is
    // refused, at that line or before.
    bool take(QStringView line)
    {
        ++m_number;
        line = line.trimmed();
        switch (m_state) {
        case State::Start:
            return takeFirst(line);
        case State::Columns:
        case State::Shots:
            return takeShotLine(line);
        case State::Bow:
            return takeBowRow(line);
        case State::Refused:
            break;
        }
        return false;
    }

    // Asked every few thousand lines, so that a stop request is seen at once
    // without costing the parse anything.
    bool stopRequested(const std::function<bool()> &stop) const
    {
        return stop && (m_number + 1) % 4096 == 0 && stop();
    }

    shots::ShotFile stopped() const
    {
        shots::ShotFile file = refused(QStringLiteral("reading was stopped"));
        file.interrupted = true;
        return file;
    }

    // The file once every line is taken.
    shots::ShotFile finish()
    {
        if (m_state == State::Refused)
            return refused(m_error);
        if (m_state == State::Start)
            return refused(QStringLiteral("the file is empty"));
        if (m_state == State::Columns)
            return refused(QStringLiteral("the last string has no \"SHOT,VELOCITY\" line"));
        return m_file;
    }

private:
    enum class State { Start, Columns, Shots, Bow, Refused };

    bool refuse(const QString &why)
    {
        m_state = State::Refused;
        m_error = why;
        return false;
    }
    bool refuseHere(const QString &why)
    {
        return refuse(QStringLiteral("line %1: %2").arg(m_number).arg(why));
    }

    bool takeFirst(QStringView line)
    {
        if (line.isEmpty())
            return true;
        int number = 0;
        if (isShotHeading(line, number))
            return takeShotLine(line);
        if (isBfmHeader(line)) {
            m_file.curve = analysis::BfmCurve();
            m_state = State::Bow;
            return true;
        }
        return refuse(QStringLiteral("neither a shot CSV file (\"STRING 01\" first) nor a bow "
                                     "force CSV file (\"Distance, Weight, Notes\" first)"));
    }

    bool takeShotLine(QStringView line)
    {
        if (line.isEmpty())
            return true;
        const QString columnsExpected = QStringLiteral("\"SHOT,VELOCITY\" expected");
        int number = 0;
        if (isShotHeading(line, number)) {
            if (m_state == State::Columns)
                return refuseHere(columnsExpected);
            shots::ShotString string;
            string.number = number;
            string.label = QStringLiteral("STRING %1").arg(number, 2, 10, QLatin1Char('0'));
            m_file.strings.append(string);
            m_state = State::Columns;
            return true;
        }
        QStringView fields[2];
        int count = 0;
        const bool two = splitFields(line, fields, 2, count) && count == 2;
        if (m_state == State::Columns) {
            if (!two || !sameWord(fields[0], QLatin1StringView("SHOT")) ||
                !sameWord(fields[1], QLatin1StringView("VELOCITY")))
                return refuseHere(columnsExpected);
            m_state = State::Shots;
            return true;
        }
        const std::optional<double> shot = two ? numberOf(fields[0]) : std::nullopt;
        const std::optional<double> velocity = two ? numberOf(fields[1]) : std::nullopt;
        if (!shot || !velocity)
            return refuseHere(QStringLiteral("not a shot line %1").arg(quoted(line)));
        QString refusal;
        if (!addReading(m_file.strings.last(), velocityReading(*velocity, shots::SpeedUnit::Fps),
                        &refusal))
            return refuseHere(refusal);
        return true;
    }

    bool takeBowRow(QStringView line)
    {
        if (line.isEmpty())
            return true;
        QStringView fields[3];
        int count = 0;
        const bool three = splitFields(line, fields, 3, count) && count == 3;
        const std::optional<double> distance = three ? numberOf(fields[0]) : std::nullopt;
        const std::optional<double> weight = three ? numberOf(fields[1]) : std::nullopt;
        if (!distance || !weight)
            return refuseHere(QStringLiteral("not a bow force row %1").arg(quoted(line)));
        const analysis::BfmSample sample{*distance, *weight};
        if (const QString why = sampleOutOfRange(sample); !why.isEmpty())
            return refuseHere(why);
        QList<analysis::BfmSample> &rows = m_file.curve->rows;
        const bool baseline = sameWord(fields[2], QLatin1StringView("Baseline"));
        const bool pull = sameWord(fields[2], QLatin1StringView("Pull Weight"));
        if (rows.isEmpty() ? !baseline : !pull)
            return refuseHere(rows.isEmpty() ? QStringLiteral("the baseline row expected")
                                             : QStringLiteral("a \"Pull Weight\" row expected"));
        rows.append(sample);
        return true;
    }

    State m_state = State::Start;
    shots::ShotFile m_file;
    QString m_error;
    int m_number = 0;
};

// The spreadsheet's forms, brought back to the download's.

const QStringView kSeparators = u",;";

// A download writes no ';': a file with one between cells in its first lines
// was saved by a spreadsheet that separates cells with it. (A line beyond
// the caps is not looked at: the reading refuses it.)
QChar separatorOf(QStringView text)
{
    constexpr int kLinesLooked = 50;
    LineCursor cursor(text);
    for (int i = 0; i < kLinesLooked && !cursor.atEnd(); ++i) {
        const QStringView line = cursor.next();
        if (lineBeyondCaps(line, kSeparators).isEmpty() &&
            cellsOf(line, QLatin1Char(';')).size() > 1)
            return QLatin1Char(';');
    }
    return QLatin1Char(',');
}

// One line as a download writes it: cells unquoted, trailing empty cells
// (a spreadsheet pads rows to the widest) dropped, ", " between them.
QString canonicalLine(QStringView line, QChar separator)
{
    QStringList cells = cellsOf(line, separator);
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    if (separator == QLatin1Char(';')) {
        for (QString &cell : cells) {
            if (const auto number = numberOf(cell, DecimalMark::PointOrComma))
                cell = QString::number(*number, 'g', 17);
        }
    }
    return cells.join(QStringLiteral(", "));
}

bool isFirstLine(const QString &line)
{
    static const QRegularExpression first(
        QStringLiteral("^(STRING\\s+\\d{1,3}|Distance, Weight, Notes)$"),
        QRegularExpression::CaseInsensitiveOption);
    return first.match(line).hasMatch();
}

int match(const QByteArray &content)
{
    const QString text = decodeText(content.left(kMatchHead));
    const QList<QStringView> lines = splitLines(text);
    const QChar separator = separatorOf(text);
    for (const QStringView line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        return isFirstLine(canonicalLine(line, separator)) ? 100 : 0;
    }
    return 0;
}

shots::ShotFile read(const QByteArray &content)
{
    // Line by line, without holding the lines: a download's file may come
    // near the 64 MiB that Quorvel reads.
    const QString text = decodeText(content);
    const QChar separator = separatorOf(text);
    LineParser parser;
    LineCursor cursor(text);
    while (!cursor.atEnd()) {
        const QStringView line = cursor.next();
        const QString beyondCaps = lineBeyondCaps(line, kSeparators);
        if (!beyondCaps.isEmpty())
            return refusedAt(cursor.lineNumber(), beyondCaps);
        if (!parser.take(canonicalLine(line, separator)))
            break;
    }
    // The download's bytes end with a line end, after which its parse sees
    // one more (empty) line.
    parser.take(QStringView());
    return parser.finish();
}

} // namespace

shots::ShotFile parseQuorvelCsv(const QByteArray &content, const std::function<bool()> &stop)
{
    // Single-byte text, read over its bytes a line at a time, so that a large
    // file costs little more memory than its figures; blanks as Latin-1 has
    // them, so that a file passed through an editor still reads.
    LineParser parser;
    QByteArrayView rest(content);
    for (bool last = false; !last;) {
        if (parser.stopRequested(stop))
            return parser.stopped();
        const qsizetype end = rest.indexOf('\n');
        last = end < 0;
        const QByteArrayView line = last ? rest : rest.first(end);
        rest = last ? QByteArrayView() : rest.sliced(end + 1);
        if (!parser.take(QString::fromLatin1(line)))
            break;
    }
    return parser.finish();
}

extern const Reader kQuorvelCsvReader = {"quorvel-csv", "Quorvel CSV", match, read};

} // namespace importers
