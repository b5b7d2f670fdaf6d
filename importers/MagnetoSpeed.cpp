// MagnetoSpeed SD-card files (LOG.CSV, dated .CSV): one block per series,
//
//   Series,15, Shots:,25
//   Min,2721, Max,2770
//   Avg,2746 ,S-D,10.1
//   ES ,  49
//
//   Series,Shot,Speed
//   15, 1, 2721, ft/s          (or m/s, on every line)
//   ...
//   ----,----,----,----
//
// Series numbers start again with each card session, so one file can hold
// two series 1: strings are told apart by their place in the file.

#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/TextInput.h"

namespace importers
{

namespace
{

bool isSeriesLine(const QStringList &cells, int &series)
{
    bool ok = false;
    // series is written even when the line is not a series line: it gets the parsed number, or 0
    // when the line has fewer than three cells.
    series = cells.size() >= 3 ? cells[1].toInt(&ok) : 0;
    return ok && cells[0].compare(QLatin1String("Series"), Qt::CaseInsensitive) == 0 &&
           cells[2].compare(QLatin1String("Shots:"), Qt::CaseInsensitive) == 0;
}

int match(const QByteArray &content)
{
    const QString head = decodeText(content.left(kMatchHead));
    for (const QStringView line : splitLines(head)) {
        if (line.trimmed().isEmpty())
            continue;
        int series = 0;
        // Only the first non-empty line decides: 100 for a series line, 0 for anything else.
        return isSeriesLine(cellsOf(line), series) ? 100 : 0;
    }
    return 0;
}

std::optional<shots::SpeedUnit> unitOf(const QString &text)
{
    // Exact and case-sensitive: only "ft/s", "fps" and "m/s" are known.
    if (text == QLatin1String("ft/s") || text == QLatin1String("fps"))
        return shots::SpeedUnit::Fps;
    if (text == QLatin1String("m/s"))
        return shots::SpeedUnit::Mps;
    return std::nullopt;
}

// "Min,2721, Max,2770", "Avg,2746 ,S-D,10.1", "ES ,  49": item and value
// pairs. The device truncates its SD (sample SD, n - 1).
void takeStated(shots::ShotString &string, const QStringList &cells)
{
    // Items sit at even indices, each followed by its value. In "Avg,2746 ,S-D,10.1", AVG fills
    // mean and S-D fills sd, while Min and Max name no figure and are passed over.
    for (qsizetype i = 0; i + 1 < cells.size(); i += 2) {
        const QString item = cells[i].toUpper();
        // A pointer to member picks which figure the value goes to; stated is created when the
        // first figure is read.
        std::optional<double> shots::StatedFigures::*figure =
            item == QLatin1String("AVG")   ? &shots::StatedFigures::mean
            : item == QLatin1String("S-D") ? &shots::StatedFigures::sd
            : item == QLatin1String("ES")  ? &shots::StatedFigures::es
                                           : nullptr;
        if (!figure)
            continue;
        const std::optional<double> value = statedNumber(string, cells[i], cells[i + 1]);
        if (!value)
            continue;
        if (!string.stated)
            string.stated = shots::StatedFigures{};
        (*string.stated).*figure = value;
    }
}

bool isEndLine(const QStringList &cells)
{
    for (const QString &cell : cells) {
        // True only when every cell is non-empty and made only of dashes, as in
        // "----,----,----,----".
        if (cell.isEmpty() || cell.count(QLatin1Char('-')) != cell.size())
            return false;
    }
    return true;
}

shots::ShotFile read(const QByteArray &content)
{
    const QString text = decodeText(content);
    QString beyondCaps;
    const QList<QStringView> lines = linesWithinCaps(text, u",", &beyondCaps);
    if (!beyondCaps.isEmpty())
        return refused(beyondCaps);
    shots::ShotFile file;
    int series = 0;
    bool inSeries = false;
    bool unitKnown = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QStringList cells = cellsOf(line);
        const auto broken = [&](const QString &why) { return refusedAt(i + 1, why); };
        // Outside a block, only a series line is accepted, and each one opens a new string.
        if (!inSeries) {
            if (!isSeriesLine(cells, series))
                return broken(QStringLiteral("a \"Series,N, Shots:,N\" line expected, found \"%1\"")
                                  .arg(line.left(80)));
            shots::ShotString string;
            // Strings are numbered from 1 by their place in the file and labelled with the
            // device's series number. So two series 1 become strings 1 and 2, both labelled Series
            // 1.
            string.number = int(file.strings.size()) + 1;
            string.label = QStringLiteral("Series %1").arg(series);
            file.strings.append(string);
            inSeries = true;
            // The unit is learned afresh in each block, from its shot lines.
            unitKnown = false;
            continue;
        }
        shots::ShotString &string = file.strings.last();
        if (isEndLine(cells)) {
            inSeries = false;
            continue;
        }
        const QString first = cells[0].toUpper();
        if (first == QLatin1String("MIN") || first == QLatin1String("AVG") ||
            first == QLatin1String("ES")) {
            takeStated(string, cells);
            continue;
        }
        // Skips the Series,Shot,Speed column heading.
        if (first == QLatin1String("SERIES") && cells.value(1).toUpper() == QLatin1String("SHOT"))
            continue;
        bool ok = false;
        const int lineSeries = cells[0].toInt(&ok);
        const std::optional<shots::SpeedUnit> unit = unitOf(cells.value(3));
        // A shot line needs exactly four cells, with the block's series number first and a known
        // unit last: "15, 1, 2721, ft/s" in series 15 reads 2721 fps.
        if (!ok || lineSeries != series || cells.size() != 4 || !unit)
            return broken(
                QStringLiteral("not a shot of series %1: \"%2\"").arg(series).arg(line.left(80)));
        if (unitKnown && *unit != string.unit)
            return broken(QStringLiteral("the unit changes within series %1").arg(series));
        string.unit = *unit;
        unitKnown = true;
        QString refusal;
        if (!addReading(string, velocityReading(cells[2], *unit), &refusal))
            return broken(refusal);
    }
    // A file may end inside a block without its dash line; that string is still kept.
    if (file.strings.isEmpty())
        return refused(QStringLiteral("the file holds no series"));
    // The stated figures are in the unit of the shot lines under them.
    for (shots::ShotString &string : file.strings)
        checkStatedFigures(string);
    return file;
}

} // namespace

// Registers the reader under its id and title, with its match and read functions.
extern const Reader kMagnetoSpeedReader = {"magnetospeed", "MagnetoSpeed SD card file", match,
                                           read};

} // namespace importers
