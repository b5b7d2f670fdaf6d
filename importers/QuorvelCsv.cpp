// Quorvel's own CSV files (shots and bow force), as a download writes them
// and as a spreadsheet saves them again: a byte-order mark, CR or CR LF line
// ends, ';' between cells (then with decimal commas), cells in quotes. Each
// line is brought back to the download's own form and read by the analysis's
// reader, so that both read a file alike.

#include "analysis/DownloadCsv.h"
#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/TextInput.h"

#include <QRegularExpression>

namespace importers
{

namespace
{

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

ImportedFile read(const QByteArray &content)
{
    // Line by line, without holding the lines: a download's file may come
    // near the 64 MiB that Quorvel reads.
    const QString text = decodeText(content);
    const QChar separator = separatorOf(text);
    QByteArray canonical;
    canonical.reserve(content.size());
    LineCursor cursor(text);
    while (!cursor.atEnd()) {
        const QStringView line = cursor.next();
        const QString beyondCaps = lineBeyondCaps(line, kSeparators);
        if (!beyondCaps.isEmpty())
            return refusedAt(cursor.lineNumber(), beyondCaps);
        canonical += canonicalLine(line, separator).toUtf8() + '\n';
    }

    const analysis::DownloadCsv csv = analysis::parseDownloadCsv(canonical);
    if (!csv.isValid())
        return refused(csv.error);
    ImportedFile file;
    if (csv.kind == analysis::CsvKind::Bfm) {
        file.curve = csv.curve;
        return file;
    }
    for (const analysis::ShotString &shots : csv.strings) {
        ImportedString string;
        string.number = shots.number;
        string.label = QStringLiteral("STRING %1").arg(shots.number, 2, 10, QLatin1Char('0'));
        for (double velocity : shots.velocities) {
            // A download writes no 0; one a spreadsheet left is read like
            // other devices' 0.
            QString refusal;
            if (!addReading(string, velocityReading(velocity, SpeedUnit::Fps), &refusal))
                return refused(QStringLiteral("STRING %1: %2").arg(shots.number).arg(refusal));
        }
        file.strings.append(string);
    }
    return file;
}

} // namespace

extern const Reader kQuorvelCsvReader = {"quorvel-csv", "Quorvel CSV", match, read};

} // namespace importers
