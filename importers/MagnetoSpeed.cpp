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
#include "importers/TextInput.h"

namespace importers
{

namespace
{

bool isSeriesLine(const QStringList &cells, int &series)
{
    bool ok = false;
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
        return isSeriesLine(cellsOf(line), series) ? 100 : 0;
    }
    return 0;
}

std::optional<SpeedUnit> unitOf(const QString &text)
{
    if (text == QLatin1String("ft/s") || text == QLatin1String("fps"))
        return SpeedUnit::Fps;
    if (text == QLatin1String("m/s"))
        return SpeedUnit::Mps;
    return std::nullopt;
}

// "Min,2721, Max,2770", "Avg,2746 ,S-D,10.1", "ES ,  49": item and value
// pairs. The device truncates its SD (sample SD, n - 1).
void takeStated(ImportedString &string, const QStringList &cells)
{
    for (qsizetype i = 0; i + 1 < cells.size(); i += 2) {
        const QString item = cells[i].toUpper();
        std::optional<double> StatedFigures::*figure =
            item == QLatin1String("AVG")   ? &StatedFigures::mean
            : item == QLatin1String("S-D") ? &StatedFigures::sd
            : item == QLatin1String("ES")  ? &StatedFigures::es
                                           : nullptr;
        if (!figure)
            continue;
        const std::optional<double> value = numberOf(cells[i + 1]);
        if (!value || *value < 0.0) {
            string.remarks.append(QStringLiteral("%1 \"%2\" makes no sense; left unknown")
                                      .arg(cells[i], cells[i + 1]));
            continue;
        }
        if (!string.stated)
            string.stated = StatedFigures{};
        (*string.stated).*figure = value;
    }
}

bool isEndLine(const QStringList &cells)
{
    for (const QString &cell : cells) {
        if (cell.isEmpty() || cell.count(QLatin1Char('-')) != cell.size())
            return false;
    }
    return true;
}

ImportedFile read(const QByteArray &content)
{
    const QString text = decodeText(content);
    const QList<QStringView> lines = splitLines(text);
    ImportedFile file;
    int series = 0;
    bool inSeries = false;
    bool unitKnown = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QStringList cells = cellsOf(line);
        const auto broken = [&](const QString &why) { return refusedAt(i + 1, why); };
        if (!inSeries) {
            if (!isSeriesLine(cells, series))
                return broken(QStringLiteral("a \"Series,N, Shots:,N\" line expected, found \"%1\"")
                                  .arg(line));
            ImportedString string;
            string.number = int(file.strings.size()) + 1;
            string.label = QStringLiteral("Series %1").arg(series);
            file.strings.append(string);
            inSeries = true;
            unitKnown = false;
            continue;
        }
        ImportedString &string = file.strings.last();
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
        if (first == QLatin1String("SERIES") && cells.value(1).toUpper() == QLatin1String("SHOT"))
            continue;
        bool ok = false;
        const int lineSeries = cells[0].toInt(&ok);
        const std::optional<double> speed = numberOf(cells.size() == 4 ? cells[2] : QString());
        const std::optional<SpeedUnit> unit = unitOf(cells.value(3));
        if (!ok || lineSeries != series || !speed || *speed < 0.0 || !unit)
            return broken(QStringLiteral("not a shot of series %1: \"%2\"").arg(series).arg(line));
        if (unitKnown && *unit != string.unit)
            return broken(QStringLiteral("the unit changes within series %1").arg(series));
        string.unit = *unit;
        unitKnown = true;
        if (*speed == 0.0)
            ++string.skipped;
        else
            string.velocities.append(*speed);
    }
    if (file.strings.isEmpty())
        return refused(QStringLiteral("the file holds no series"));
    return file;
}

} // namespace

extern const Reader kMagnetoSpeedReader = {"magnetospeed", "MagnetoSpeed SD card file", match,
                                           read};

} // namespace importers
