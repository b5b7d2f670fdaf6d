// ShotMarker string exports: a title line, then per string
//
//   Jan 26 2019,real 50,Spike,300y,4.23 inch     date, name, rifle, distance, group
//   ,time,id,tags,score,...,v (m/s),v (fps),...  the column line
//   ,2:07:02 pm,S1,sighter,,...                  a sighter
//   ,2:09:03 pm,1,,9,...,708.5,2324,...          a shot of record
//   ,,,,avg:,...,2330.4,...                      the string's averages and SDs
//   ,,,,SD:,...,11,...
//
// Only shots of record (numbered ids) are the string; sighters and hidden
// shots are counted and said. The velocity is the "v (fps)" column, or
// "v (m/s)" where a file has only that. The SD under a string is the
// population SD (it divides by n: 9.1 fps for three shots whose sample SD is
// 11.3), in every column alike.

#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/TextInput.h"

namespace importers
{

namespace
{

bool isColumnLine(const QStringList &cells)
{
    return cells.size() > 3 && cells[0].isEmpty() && cells[1] == QLatin1String("time") &&
           cells[2] == QLatin1String("id");
}

int match(const QByteArray &content)
{
    const QString head = decodeText(content.left(kMatchHead));
    const QList<QStringView> lines = splitLines(head);
    if (!lines.isEmpty() && lines[0].startsWith(QLatin1String("ShotMarker")))
        return 100;
    for (const QStringView line : lines) {
        const QStringList cells = cellsOf(line);
        if (isColumnLine(cells) &&
            (cells.contains(QLatin1String("v (fps)")) || cells.contains(QLatin1String("v (m/s)"))))
            return 90;
    }
    return 0;
}

struct Columns {
    int id = -1;
    int tags = -1;
    int speed = -1;
    shots::SpeedUnit unit = shots::SpeedUnit::Fps;
};

std::optional<Columns> columnsOf(const QStringList &cells)
{
    Columns columns;
    columns.id = int(cells.indexOf(QLatin1String("id")));
    columns.tags = int(cells.indexOf(QLatin1String("tags")));
    columns.speed = int(cells.indexOf(QLatin1String("v (fps)")));
    if (columns.speed < 0) {
        columns.speed = int(cells.indexOf(QLatin1String("v (m/s)")));
        columns.unit = shots::SpeedUnit::Mps;
    }
    if (columns.id < 0 || columns.speed < 0)
        return std::nullopt;
    return columns;
}

// The averages and SD lines under a string: their label in any cell before
// the velocity column.
bool takeSummary(shots::ShotString &string, const QStringList &cells, const Columns &columns)
{
    std::optional<double> shots::StatedFigures::*figure = nullptr;
    QString item;
    for (int c = 0; c < columns.speed && c < cells.size(); ++c) {
        if (cells[c] == QLatin1String("avg:") || cells[c] == QLatin1String("SD:")) {
            figure = cells[c] == QLatin1String("avg:") ? &shots::StatedFigures::mean
                                                       : &shots::StatedFigures::sd;
            item = QStringLiteral("The stated ") + cells[c].chopped(1);
        }
    }
    if (!figure)
        return false;
    const std::optional<double> value = statedNumber(string, item, cells.value(columns.speed));
    if (!value)
        return true;
    if (!string.stated)
        string.stated = shots::StatedFigures{};
    string.stated->sdIsPopulation = true;
    (*string.stated).*figure = value;
    return true;
}

struct LeftOut {
    int sighters = 0;
    int hidden = 0;
};

void sayLeftOut(shots::ShotString &string, const LeftOut &left)
{
    if (left.sighters > 0)
        string.remarks.append(QStringLiteral("%1 sighter(s) left out").arg(left.sighters));
    if (left.hidden > 0)
        string.remarks.append(QStringLiteral("%1 hidden shot(s) left out").arg(left.hidden));
}

shots::ShotFile read(const QByteArray &content)
{
    const QString text = decodeText(content);
    QString beyondCaps;
    const QList<QStringView> lines = linesWithinCaps(text, u",", &beyondCaps);
    if (!beyondCaps.isEmpty())
        return refused(beyondCaps);
    shots::ShotFile file;
    std::optional<Columns> columns;
    LeftOut left;
    QString pendingLabel;
    bool pending = false;
    const int first = !lines.isEmpty() && lines[0].startsWith(QLatin1String("ShotMarker")) ? 1 : 0;
    for (int i = first; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList cells = cellsOf(lines[i]);
        if (!cells[0].isEmpty()) {
            // A string's heading (or the export's own line before the first).
            if (columns) {
                sayLeftOut(file.strings.last(), left);
                columns.reset();
            }
            if (file.strings.isEmpty() && !pending &&
                cells[0].startsWith(QLatin1String("Exported ")))
                continue;
            pendingLabel = cells.value(1);
            pending = true;
            continue;
        }
        if (isColumnLine(cells)) {
            if (!pending)
                return refusedAt(i + 1, QStringLiteral("a column line without a string before it"));
            columns = columnsOf(cells);
            if (!columns)
                return refusedAt(i + 1, QStringLiteral("no \"id\" or velocity column"));
            shots::ShotString string;
            string.number = int(file.strings.size()) + 1;
            string.label = pendingLabel;
            string.unit = columns->unit;
            file.strings.append(string);
            left = {};
            pending = false;
            continue;
        }
        if (!columns)
            return refusedAt(i + 1, QStringLiteral("a shot before the column line"));
        shots::ShotString &string = file.strings.last();
        if (takeSummary(string, cells, *columns))
            continue;
        const QString id = cells.value(columns->id);
        const QString tags = cells.value(columns->tags).toLower();
        bool numbered = false;
        id.toInt(&numbered);
        if (tags.contains(QLatin1String("hidden"))) {
            ++left.hidden;
            continue;
        }
        if (!numbered) {
            if (id.isEmpty())
                return refusedAt(i + 1, QStringLiteral("a shot without an id"));
            ++(tags.contains(QLatin1String("sighter")) || id.startsWith(QLatin1Char('S'))
                   ? left.sighters
                   : left.hidden);
            continue;
        }
        QString refusal;
        if (!addReading(string, velocityReading(cells.value(columns->speed), string.unit),
                        &refusal))
            return refusedAt(i + 1, refusal);
    }
    if (columns)
        sayLeftOut(file.strings.last(), left);
    if (file.strings.isEmpty())
        return refused(QStringLiteral("the file holds no string"));
    for (shots::ShotString &string : file.strings)
        checkStatedFigures(string);
    return file;
}

} // namespace

extern const Reader kShotMarkerReader = {"shotmarker", "ShotMarker string export", match, read};

} // namespace importers
