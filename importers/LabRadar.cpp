// LabRadar series reports ("SR0087 Report.csv"): "sep=;" first, then
// "item;value;unit;" lines padded with NUL bytes and blanks (device, series
// number, the units, the radar's own statistics), then the shot table whose
// V0 column is the muzzle velocity. The radar writes 0 for a shot it lost:
// no shot, as every reader takes a 0 (importers/Readings.h).

#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/TextInput.h"

namespace importers
{

namespace
{

const QChar kSeparator = QLatin1Char(';');

QStringList cellsOfLine(QStringView line)
{
    return cellsOf(line, kSeparator);
}

// Only the first kMatchHead bytes are looked at, so the Device ID line scores only if it lies
// within them. A file without sep=; as its first line scores 0 whatever follows.
int match(const QByteArray &content)
{
    const QString head = decodeText(content.left(kMatchHead));
    const QList<QStringView> lines = splitLines(head);
    if (lines.isEmpty() ||
        lines[0].trimmed().compare(QLatin1String("sep=;"), Qt::CaseInsensitive) != 0)
        return 0;
    for (const QStringView line : lines) {
        const QStringList cells = cellsOfLine(line);
        if (cells[0] == QLatin1String("Device ID") && cells.size() > 1 &&
            cells[1].startsWith(QLatin1String("LBR")))
            return 100;
    }
    return 0;
}

std::optional<shots::SpeedUnit> unitOf(const QString &text)
{
    // Trimmed and lower-cased, so " M/S " reads as m/s; any other text gives no unit, which read
    // refuses.
    const QString unit = text.trimmed().toLower();
    if (unit == QLatin1String("fps") || unit == QLatin1String("ft/s"))
        return shots::SpeedUnit::Fps;
    if (unit == QLatin1String("m/s") || unit == QLatin1String("mps"))
        return shots::SpeedUnit::Mps;
    return std::nullopt;
}

// The header's items up to the shot table; its line index, or a refusal.
struct Header {
    std::optional<shots::SpeedUnit> unit;
    QString series;
    shots::StatedFigures stated;
    bool anyStated = false;
    // -1 until the Shot ID line is found.
    int tableLine = -1;
};

void takeStated(Header &header, shots::ShotString &string, const QStringList &cells)
{
    // Only the three statistics lines name a figure; any other header item is ignored here.
    std::optional<double> *figure =
        cells[0] == QLatin1String("Stats - Average")       ? &header.stated.mean
        : cells[0] == QLatin1String("Stats - Std. Dev")    ? &header.stated.sd
        : cells[0] == QLatin1String("Stats - Ext. Spread") ? &header.stated.es
                                                           : nullptr;
    if (!figure)
        return;
    const std::optional<double> value =
        statedNumber(string, cells[0], cells.value(1), DecimalMark::PointOrComma);
    if (!value)
        return;
    *figure = value;
    // Set only when a value was read, so a header whose statistics are all unreadable leaves the
    // string without stated figures.
    header.anyStated = true;
}

shots::ShotFile read(const QByteArray &content)
{
    const QString text = decodeText(content);
    QString beyondCaps;
    const QList<QStringView> lines = linesWithinCaps(text, u";", &beyondCaps);
    if (!beyondCaps.isEmpty())
        return refused(beyondCaps);
    Header header;
    shots::ShotString string;
    string.number = 1;
    int i = 1;
    for (; i < lines.size(); ++i) {
        const QStringList cells = cellsOfLine(lines[i]);
        if (cells[0] == QLatin1String("Shot ID")) {
            header.tableLine = i;
            break;
        }
        if (cells[0] == QLatin1String("Series No") && cells.size() > 1)
            header.series = cells[1];
        else if (cells[0] == QLatin1String("Units velocity") && cells.size() > 1)
            header.unit = unitOf(cells[1]);
        else
            takeStated(header, string, cells);
    }
    if (header.tableLine < 0)
        return refused(QStringLiteral("no shot table (\"Shot ID;V0;...\")"));
    if (!header.unit)
        return refusedAt(header.tableLine + 1,
                         QStringLiteral("the report does not say its velocity unit"));
    // indexOf gives -1 when V0 is absent. Column 0 is refused as well, since it holds the shot ID.
    const int v0 = int(cellsOfLine(lines[header.tableLine]).indexOf(QLatin1String("V0")));
    if (v0 < 1)
        return refusedAt(header.tableLine + 1, QStringLiteral("no V0 column"));

    string.unit = *header.unit;
    if (!header.series.isEmpty())
        string.label = QStringLiteral("Series %1").arg(header.series);
    if (header.anyStated)
        string.stated = header.stated;
    // Runs once, after the unit and any stated figures are set on the string.
    checkStatedFigures(string);
    // The ++i makes the loop start at the line after the Shot ID heading.
    for (++i; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList cells = cellsOfLine(lines[i]);
        bool numbered = false;
        // The first cell must read as an integer, so "3;2650.5;..." is a shot line. Any other
        // non-blank line under the table refuses the file at that line.
        cells[0].toInt(&numbered);
        if (!numbered || cells.size() <= v0)
            return refusedAt(
                i + 1, QStringLiteral("not a shot line \"%1\"").arg(lines[i].trimmed().left(80)));
        QString refusal;
        if (!addReading(string, velocityReading(cells[v0], string.unit, DecimalMark::PointOrComma),
                        &refusal))
            return refusedAt(i + 1, QStringLiteral("V0: %1").arg(refusal));
    }
    shots::ShotFile file;
    file.strings.append(string);
    return file;
}

} // namespace

// Registers the reader under its id and title, with its match and read functions.
extern const Reader kLabRadarReader = {"labradar", "LabRadar series report", match, read};

} // namespace importers
