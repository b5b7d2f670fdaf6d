// A plain list of velocities, one a line, as two-box chronographs write them
// and people type them: numbers with a decimal point, optionally under one
// heading line that names velocities ("Velocity", "Speed (m/s)", "fps"),
// which also tells the unit (feet per second unless it says m/s); a heading
// of anything else (a weight) is not a list of velocities. A 0 is a shot the
// chronograph did not see, no shot as in every reader (importers/Readings.h).
// Lines with anything beside the number are not a list: a column of a wider
// table is never taken for velocities.
//
// Decimal commas are not read: "2639,5" may be 2639.5 fps or two numbers
// (a shot's number and its velocity, two columns), and a wrong guess would
// show wrong figures as right. A list written with them is taken as this
// reader's only to be refused with that reason.

#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/TextInput.h"

#include <QRegularExpression>

namespace importers
{

namespace
{

bool isHeading(QStringView line)
{
    static const QRegularExpression heading(QStringLiteral("^\\p{L}[\\p{L}\\d ()/.#-]*$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression velocity(
        QStringLiteral("vel|speed|fps|ft/s|m/s|mps|v0|geschwindigkeit|tempo|vitesse"),
        QRegularExpression::CaseInsensitiveOption);
    return heading.match(line).hasMatch() && velocity.match(line).hasMatch();
}

shots::SpeedUnit unitOfHeading(QStringView line)
{
    return line.contains(QLatin1String("m/s"), Qt::CaseInsensitive) ||
                   line.contains(QLatin1String("mps"), Qt::CaseInsensitive)
               ? shots::SpeedUnit::Mps
               : shots::SpeedUnit::Fps;
}

// "2639,5": a number if its comma were a decimal point.
bool hasDecimalComma(QStringView line)
{
    return line.contains(QLatin1Char(',')) && numberOf(line, DecimalMark::PointOrComma);
}

int match(const QByteArray &content)
{
    const QString head = decodeText(content.left(kMatchHead));
    LineCursor cursor(head);
    bool first = true;
    int numbers = 0;
    while (!cursor.atEnd()) {
        const QStringView line = cursor.next().trimmed();
        if (cursor.atEnd() && content.size() > kMatchHead)
            break; // cut by the head
        if (line.isEmpty())
            continue;
        const std::optional<double> value = numberOf(line);
        if (!value && first && isHeading(line)) {
            first = false;
            continue;
        }
        // A list that breaks after its first numbers, or is written with
        // decimal commas, is still taken as one, to be refused at the line
        // with the reason.
        if (!value && hasDecimalComma(line))
            return 40;
        if (!value || *value < 0.0)
            return numbers > 0 ? 40 : 0;
        first = false;
        ++numbers;
        if (numbers >= 20)
            break;
    }
    return numbers > 0 ? 50 : 0;
}

shots::ShotFile read(const QByteArray &content)
{
    const QString text = decodeText(content);
    LineCursor cursor(text);
    shots::ShotString string;
    string.number = 1;
    bool first = true;
    while (!cursor.atEnd()) {
        const QStringView line = cursor.next().trimmed();
        if (line.isEmpty())
            continue;
        const std::optional<double> value = numberOf(line);
        if (!value && first && isHeading(line)) {
            string.unit = unitOfHeading(line);
            first = false;
            continue;
        }
        first = false;
        if (!value && hasDecimalComma(line))
            return refusedAt(cursor.lineNumber(),
                             QStringLiteral("decimal commas are not read: \"%1\" may be one "
                                            "velocity or two numbers; write the list with "
                                            "decimal points")
                                 .arg(line.left(80)));
        // The number read once: a list can hold a million shots.
        const VelocityReading reading =
            value ? velocityReading(*value, string.unit) : velocityReading(line, string.unit);
        QString refusal;
        if (!addReading(string, reading, &refusal))
            return refusedAt(cursor.lineNumber(), refusal);
    }
    if (!hasReadings(string))
        return refused(QStringLiteral("the list holds no velocity"));
    shots::ShotFile file;
    file.strings.append(string);
    return file;
}

} // namespace

extern const Reader kPlainListReader = {"plain-list", "List of velocities", match, read};

} // namespace importers
