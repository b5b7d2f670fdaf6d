#include "analysis/DownloadCsv.h"

#include "analysis/InputFile.h"
#include "analysis/ValueRanges.h"

#include <QByteArrayView>

#include <cmath>

namespace analysis
{

namespace
{

// The files are single-byte text and are read over their bytes, a line at a
// time, so that a large file costs little more memory than its figures.
// Blanks as QString::trimmed() takes them in Latin-1, so that a file passed
// through an editor still reads.
bool isBlank(char c)
{
    const uchar u = uchar(c);
    return u == 0x20 || (u >= 0x09 && u <= 0x0d) || u == 0x85 || u == 0xa0;
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool sameWord(QByteArrayView text, const char *word)
{
    return text.compare(QByteArrayView(word), Qt::CaseInsensitive) == 0;
}

// Up to `most` fields of a line split at commas, each trimmed; false when
// the line has more.
bool splitFields(QByteArrayView line, QByteArrayView *fields, int most, int &count)
{
    count = 0;
    for (;;) {
        const qsizetype comma = line.indexOf(',');
        if (count == most)
            return false;
        fields[count++] = trimmed(comma < 0 ? line : line.first(comma));
        if (comma < 0)
            return true;
        line = line.sliced(comma + 1);
    }
}

bool toNumber(QByteArrayView text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok); // always in the C locale
    return ok && std::isfinite(value);
}

// "STRING nn": the word, ASCII blanks, one to three digits.
bool isShotHeading(QByteArrayView line, int &number)
{
    if (line.size() < 8 || !sameWord(line.first(6), "STRING"))
        return false;
    qsizetype i = 6;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r')))
        ++i;
    const qsizetype digits = line.size() - i;
    if (i == 6 || digits < 1 || digits > 3)
        return false;
    number = 0;
    for (; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        number = number * 10 + (line[i] - '0');
    }
    return true;
}

bool isBfmHeader(QByteArrayView line)
{
    QByteArrayView fields[3];
    int count = 0;
    return splitFields(line, fields, 3, count) && count == 3 && sameWord(fields[0], "Distance") &&
           sameWord(fields[1], "Weight") && sameWord(fields[2], "Notes");
}

DownloadCsv refused(const QString &why)
{
    DownloadCsv result;
    result.error = why;
    return result;
}

DownloadCsv stopped()
{
    DownloadCsv result = refused(QStringLiteral("reading was stopped"));
    result.interrupted = true;
    return result;
}

// A line as a message quotes it: a line of a file that is no CSV file at all
// can be megabytes long, and its control characters (a NUL) are shown as
// the replacement character.
QString quoted(QByteArrayView line)
{
    constexpr qsizetype kShown = 60;
    QString shown = QString::fromLatin1(line.first(std::min(line.size(), kShown)));
    for (QChar &c : shown) {
        if (c.unicode() < 0x20)
            c = QChar::ReplacementCharacter;
    }
    return QLatin1Char('"') + shown +
           (line.size() > kShown ? QStringLiteral("...\"") : QStringLiteral("\""));
}

// The lines of the content in turn, with their numbers, trimmed.
class Lines
{
public:
    explicit Lines(QByteArrayView content) : m_rest(content) {}
    bool next()
    {
        if (m_done)
            return false;
        const qsizetype end = m_rest.indexOf('\n');
        m_line = trimmed(end < 0 ? m_rest : m_rest.first(end));
        m_rest = end < 0 ? QByteArrayView() : m_rest.sliced(end + 1);
        m_done = end < 0;
        ++m_number;
        return true;
    }
    QByteArrayView line() const { return m_line; }
    QString at(const QString &what) const
    {
        return QStringLiteral("line %1: %2").arg(m_number).arg(what);
    }
    // Asked every few thousand lines, so that a stop request is seen at once
    // without costing the parse anything.
    bool stopRequested(const std::function<bool()> &stop) const
    {
        return stop && m_number % 4096 == 0 && stop();
    }

private:
    QByteArrayView m_rest;
    QByteArrayView m_line;
    qsizetype m_number = 0;
    bool m_done = false;
};

DownloadCsv parseShots(Lines &lines, const std::function<bool()> &stop)
{
    DownloadCsv result;
    result.kind = CsvKind::Shots;
    bool expectColumns = false;
    // The heading line is the current one.
    do {
        if (lines.stopRequested(stop))
            return stopped();
        const QByteArrayView line = lines.line();
        if (line.isEmpty())
            continue;
        int number = 0;
        if (isShotHeading(line, number)) {
            if (expectColumns)
                return refused(lines.at(QStringLiteral("\"SHOT,VELOCITY\" expected")));
            result.strings.append(ShotString{number, {}});
            expectColumns = true;
            continue;
        }
        QByteArrayView fields[2];
        int count = 0;
        const bool two = splitFields(line, fields, 2, count) && count == 2;
        if (expectColumns) {
            if (!two || !sameWord(fields[0], "SHOT") || !sameWord(fields[1], "VELOCITY"))
                return refused(lines.at(QStringLiteral("\"SHOT,VELOCITY\" expected")));
            expectColumns = false;
            continue;
        }
        double shot = 0.0;
        double velocity = 0.0;
        if (!two || !toNumber(fields[0], shot) || !toNumber(fields[1], velocity))
            return refused(lines.at(QStringLiteral("not a shot line %1").arg(quoted(line))));
        if (velocity != 0.0) {
            const QString why = outOfRangeReason(Quantity::Velocity, velocity);
            if (!why.isEmpty())
                return refused(lines.at(why));
        }
        result.strings.last().velocities.append(velocity);
    } while (lines.next());
    if (expectColumns)
        return refused(QStringLiteral("the last string has no \"SHOT,VELOCITY\" line"));
    return result;
}

// Why a row of a bow force curve cannot be a measurement; empty when it can.
// A weight below 0 is the unit's own reading under zero (at let-down), held
// to the force range by its size.
QString sampleOutOfRange(const BfmSample &sample)
{
    QString why = outOfRangeReason(Quantity::Length, sample.distance);
    if (why.isEmpty() && !outOfRangeReason(Quantity::Force, std::fabs(sample.weight)).isEmpty())
        why = outOfRangeReason(Quantity::Force, sample.weight);
    return why;
}

DownloadCsv parseBfm(Lines &lines, const std::function<bool()> &stop)
{
    DownloadCsv result;
    result.kind = CsvKind::Bfm;
    // The column line is the current one.
    while (lines.next()) {
        if (lines.stopRequested(stop))
            return stopped();
        const QByteArrayView line = lines.line();
        if (line.isEmpty())
            continue;
        QByteArrayView fields[3];
        int count = 0;
        BfmSample sample;
        if (!splitFields(line, fields, 3, count) || count != 3 ||
            !toNumber(fields[0], sample.distance) || !toNumber(fields[1], sample.weight))
            return refused(lines.at(QStringLiteral("not a bow force row %1").arg(quoted(line))));
        if (const QString why = sampleOutOfRange(sample); !why.isEmpty())
            return refused(lines.at(why));
        const bool baseline = sameWord(fields[2], "Baseline");
        const bool pull = sameWord(fields[2], "Pull Weight");
        if (result.curve.rows.isEmpty() ? !baseline : !pull)
            return refused(lines.at(result.curve.rows.isEmpty()
                                        ? QStringLiteral("the baseline row expected")
                                        : QStringLiteral("a \"Pull Weight\" row expected")));
        result.curve.rows.append(sample);
    }
    return result;
}

} // namespace

DownloadCsv parseDownloadCsv(const QByteArray &content, const std::function<bool()> &stop)
{
    Lines lines(content);
    bool any = false;
    while ((any = lines.next()) && lines.line().isEmpty()) {
        if (lines.stopRequested(stop))
            return stopped();
    }
    if (!any)
        return refused(QStringLiteral("the file is empty"));
    int number = 0;
    if (isShotHeading(lines.line(), number))
        return parseShots(lines, stop);
    if (isBfmHeader(lines.line()))
        return parseBfm(lines, stop);
    return refused(QStringLiteral("neither a shot CSV file (\"STRING 01\" first) nor a bow force "
                                  "CSV file (\"Distance, Weight, Notes\" first)"));
}

DownloadCsv readDownloadCsv(const QString &path, const std::function<bool()> &stop)
{
    const InputFile file = readInputFile(path, stop);
    if (!file.error.isEmpty()) {
        DownloadCsv result = refused(file.error);
        result.interrupted = file.interrupted;
        return result;
    }
    return parseDownloadCsv(file.content, stop);
}

} // namespace analysis
