// Quorvel's own CSV files (shots and bow force), as a download writes them
// and as a spreadsheet saves them again: a byte-order mark, CR or CR LF line
// ends, ';' between cells (then with decimal commas), cells in quotes. Each
// line is brought back to the download's own form and read by the analysis's
// reader, so that both read a file alike.

#include "analysis/DownloadCsv.h"
#include "importers/Reader.h"
#include "importers/TextInput.h"

#include <QRegularExpression>

namespace importers
{

namespace
{

// A download writes no ';': a file with one between cells in its first lines
// was saved by a spreadsheet that separates cells with it.
QChar separatorOf(const QList<QStringView> &lines)
{
    constexpr int kLinesLooked = 50;
    for (int i = 0; i < lines.size() && i < kLinesLooked; ++i) {
        if (cellsOf(lines[i], QLatin1Char(';')).size() > 1)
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
            if (const auto number = numberOf(cell, true))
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
    const QChar separator = separatorOf(lines);
    for (const QStringView line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        return isFirstLine(canonicalLine(line, separator)) ? 100 : 0;
    }
    return 0;
}

ImportedFile read(const QByteArray &content)
{
    const QString text = decodeText(content);
    const QList<QStringView> lines = splitLines(text);
    const QChar separator = separatorOf(lines);
    QByteArray canonical;
    canonical.reserve(content.size());
    for (const QStringView line : lines)
        canonical += canonicalLine(line, separator).toUtf8() + '\n';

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
            // A download writes neither; a 0 is read like other devices' 0.
            if (velocity < 0.0)
                return refused(QStringLiteral("STRING %1 holds a velocity below 0 (%2)")
                                   .arg(shots.number)
                                   .arg(velocity));
            if (velocity == 0.0)
                ++string.skipped;
            else
                string.velocities.append(velocity);
        }
        file.strings.append(string);
    }
    return file;
}

} // namespace

extern const Reader kQuorvelCsvReader = {"quorvel-csv", "Quorvel CSV", match, read};

} // namespace importers
