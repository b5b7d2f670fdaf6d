// Garmin Xero C1 sessions as ShotView exports them to CSV, from iOS and from
// Android, in English and German:
//
//   "105 hybrid 31.0gt"                  the session's title (commas and all)
//   #,SPEED (FPS),Δ AVG (FPS),KE ...     or Tempo (MPS) / TEMPO (MPS)
//   1, 2808.2, 13.9, , , 1:41:26 PM ...  one line per shot; "488,3" in m/s
//   -,,,,,,
//   AVERAGE SPEED,2794.3,...             the session's summary, then a date
//
// Byte-order marks stand at the start of the file or of its second line (and
// at its end); times carry a narrow no-break space.

#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/ShotViewSession.h"
#include "importers/ShotViewSheet.h"
#include "importers/TextInput.h"

namespace importers
{

namespace
{

// The column line is the first or the second line (after the title).
int headingIndex(const QList<QStringView> &lines, std::optional<shots::SpeedUnit> &unit)
{
    for (int i = 0; i < 2 && i < lines.size(); ++i) {
        const QStringList cells = cellsOf(lines[i]);
        if (cells.size() >= 2 && cells[0] == QLatin1String("#")) {
            unit = shotview::speedColumnUnit(cells[1]);
            return unit ? i : -1;
        }
    }
    return -1;
}

int match(const QByteArray &content)
{
    const QString head = decodeText(content.left(kMatchHead));
    std::optional<shots::SpeedUnit> unit;
    return headingIndex(splitLines(head), unit) >= 0 ? 100 : 0;
}

// The title line is one label, commas and all; quotes around the whole of it
// are not part of it.
QString titleOf(QStringView line)
{
    QString title = line.trimmed().toString();
    if (title.size() >= 2 && title.startsWith(QLatin1Char('"')) &&
        title.endsWith(QLatin1Char('"'))) {
        title =
            title.mid(1, title.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return title.trimmed();
}

shots::ShotFile read(const QByteArray &content)
{
    const QString text = decodeText(content);
    QString beyondCaps;
    const QList<QStringView> lines = linesWithinCaps(text, u",", &beyondCaps);
    if (!beyondCaps.isEmpty())
        return refused(beyondCaps);
    std::optional<shots::SpeedUnit> unit;
    const int heading = headingIndex(lines, unit);
    if (heading < 0)
        return refused(QStringLiteral("no \"#,SPEED (FPS)\" or \"#,TEMPO (MPS)\" column line"));

    // The lines from the column line on, as the rows of a sheet.
    const SheetRows rows(lines.size() - heading, [&](qsizetype i) {
        const QStringView line = lines[heading + i];
        return SheetRow{int(heading + i) + 1, cellsOf(line), line};
    });
    ShotViewSheet sheet = readShotViewSheet(rows, SheetForm::CsvFile);
    if (!sheet.error.isEmpty())
        return refused(sheet.error);
    // The title line is one label, commas and all.
    sheet.string.label = heading == 1 ? titleOf(lines[0]) : QString();
    sheet.string.number = 1;
    shots::ShotFile file;
    file.strings.append(sheet.string);
    return file;
}

} // namespace

extern const Reader kShotViewCsvReader = {"shotview-csv", "Garmin Xero / ShotView CSV", match,
                                          read};

} // namespace importers
