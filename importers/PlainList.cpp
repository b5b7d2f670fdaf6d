// A plain list of velocities, one a line, as two-box chronographs write them
// and people type them: numbers with a decimal point, optionally under one
// heading line that names velocities ("Velocity", "Speed (m/s)", "fps"),
// which also tells the unit (feet per second unless it says m/s); a heading
// of anything else (a weight) is not a list of velocities. A 0 is a shot the chronograph
// did not see. Lines with anything beside the number are not a list: a
// column of a wider table is never taken for velocities.

#include "importers/Reader.h"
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

SpeedUnit unitOfHeading(QStringView line)
{
    return line.contains(QLatin1String("m/s"), Qt::CaseInsensitive) ||
                   line.contains(QLatin1String("mps"), Qt::CaseInsensitive)
               ? SpeedUnit::Mps
               : SpeedUnit::Fps;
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
        // A list that breaks after its first numbers is still taken as one,
        // to be refused at the line where it broke.
        if (!value || *value < 0.0)
            return numbers > 0 ? 40 : 0;
        first = false;
        ++numbers;
        if (numbers >= 20)
            break;
    }
    return numbers > 0 ? 50 : 0;
}

ImportedFile read(const QByteArray &content)
{
    const QString text = decodeText(content);
    LineCursor cursor(text);
    ImportedString string;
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
        if (!value || *value < 0.0)
            return refusedAt(cursor.lineNumber(),
                             QStringLiteral("not a velocity \"%1\"").arg(line.left(80)));
        if (*value == 0.0)
            ++string.skipped;
        else
            string.velocities.append(*value);
    }
    if (string.velocities.isEmpty() && string.skipped == 0)
        return refused(QStringLiteral("the list holds no velocity"));
    ImportedFile file;
    file.strings.append(string);
    return file;
}

} // namespace

extern const Reader kPlainListReader = {"plain-list", "List of velocities", match, read};

} // namespace importers
