#include "analysis/DownloadCsv.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace analysis
{

namespace
{

QStringList fieldsOf(const QString &line)
{
    QStringList fields = line.split(QLatin1Char(','));
    for (QString &field : fields)
        field = field.trimmed();
    return fields;
}

bool toNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok); // QString::toDouble is always in the C locale
    return ok && std::isfinite(value);
}

bool isShotHeading(const QString &line, int &number)
{
    static const QRegularExpression heading(QStringLiteral("^STRING\\s+(\\d{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = heading.match(line);
    if (!match.hasMatch())
        return false;
    number = match.captured(1).toInt();
    return true;
}

bool isBfmHeader(const QString &line)
{
    const QStringList fields = fieldsOf(line);
    return fields.size() == 3 &&
           fields[0].compare(QLatin1String("Distance"), Qt::CaseInsensitive) == 0 &&
           fields[1].compare(QLatin1String("Weight"), Qt::CaseInsensitive) == 0 &&
           fields[2].compare(QLatin1String("Notes"), Qt::CaseInsensitive) == 0;
}

DownloadCsv refused(const QString &why)
{
    DownloadCsv result;
    result.error = why;
    return result;
}

QString atLine(int index, const QString &what)
{
    return QStringLiteral("line %1: %2").arg(index + 1).arg(what);
}

DownloadCsv parseShots(const QStringList &lines, int first)
{
    DownloadCsv result;
    result.kind = CsvKind::Shots;
    bool expectColumns = false;
    for (int i = first; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        int number = 0;
        if (isShotHeading(line, number)) {
            if (expectColumns)
                return refused(atLine(i, QStringLiteral("\"SHOT,VELOCITY\" expected")));
            result.strings.append(ShotString{number, {}});
            expectColumns = true;
            continue;
        }
        const QStringList fields = fieldsOf(line);
        if (expectColumns) {
            if (fields.size() != 2 ||
                fields[0].compare(QLatin1String("SHOT"), Qt::CaseInsensitive) != 0 ||
                fields[1].compare(QLatin1String("VELOCITY"), Qt::CaseInsensitive) != 0)
                return refused(atLine(i, QStringLiteral("\"SHOT,VELOCITY\" expected")));
            expectColumns = false;
            continue;
        }
        double shot = 0.0;
        double velocity = 0.0;
        if (fields.size() != 2 || !toNumber(fields[0], shot) || !toNumber(fields[1], velocity))
            return refused(atLine(i, QStringLiteral("not a shot line \"%1\"").arg(line)));
        result.strings.last().velocities.append(velocity);
    }
    if (expectColumns)
        return refused(QStringLiteral("the last string has no \"SHOT,VELOCITY\" line"));
    return result;
}

DownloadCsv parseBfm(const QStringList &lines, int first)
{
    DownloadCsv result;
    result.kind = CsvKind::Bfm;
    for (int i = first; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = fieldsOf(line);
        BfmSample sample;
        if (fields.size() != 3 || !toNumber(fields[0], sample.distance) ||
            !toNumber(fields[1], sample.weight))
            return refused(atLine(i, QStringLiteral("not a bow force row \"%1\"").arg(line)));
        const bool baseline =
            fields[2].compare(QLatin1String("Baseline"), Qt::CaseInsensitive) == 0;
        const bool pull = fields[2].compare(QLatin1String("Pull Weight"), Qt::CaseInsensitive) == 0;
        if (result.curve.rows.isEmpty() ? !baseline : !pull)
            return refused(atLine(i, result.curve.rows.isEmpty()
                                         ? QStringLiteral("the baseline row expected")
                                         : QStringLiteral("a \"Pull Weight\" row expected")));
        result.curve.rows.append(sample);
    }
    return result;
}

} // namespace

DownloadCsv parseDownloadCsv(const QByteArray &content)
{
    // The files are single-byte text; only ASCII matters here.
    const QStringList lines = QString::fromLatin1(content).split(QLatin1Char('\n'));
    int first = 0;
    while (first < lines.size() && lines[first].trimmed().isEmpty())
        ++first;
    if (first == lines.size())
        return refused(QStringLiteral("the file is empty"));
    const QString head = lines[first].trimmed();
    int number = 0;
    if (isShotHeading(head, number))
        return parseShots(lines, first);
    if (isBfmHeader(head))
        return parseBfm(lines, first + 1);
    return refused(QStringLiteral("neither a shot CSV file (\"STRING 01\" first) nor a bow force "
                                  "CSV file (\"Distance, Weight, Notes\" first)"));
}

DownloadCsv readDownloadCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(file.errorString());
    return parseDownloadCsv(file.readAll());
}

} // namespace analysis
