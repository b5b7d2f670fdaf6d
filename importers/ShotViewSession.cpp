/*
 * Reads the items of ShotView's summary rows and its speed column headings, in English and German.
 * itemOf maps a row's first cell to one kind of item. takeSummaryRow then acts on that kind: a
 * note becomes a remark, a date is parsed by sessionDate, the weight is converted to grains, and
 * mean, SD and spread go into the stated figures. sessionDate matches the text against one pattern
 * and looks the month up with monthOf. Any part that fails leaves the date invalid, and
 * takeSummaryRow turns that into a remark.
 */
#include "importers/ShotViewSession.h"

#include "importers/Readings.h"
#include "importers/TextInput.h"

#include <QRegularExpression>

namespace importers::shotview
{

namespace
{

// The summary items takeSummaryRow acts on; Other covers every row it passes over.
enum class Item { Other, Mean, Sd, Spread, Weight, Note, Date };

Item itemOf(const QString &text)
{
    // Matching is on the trimmed, upper-cased text, so "Average Speed " and "AVERAGE SPEED" both
    // give Mean.
    const QString item = text.trimmed().toUpper();
    if (item == QLatin1String("AVERAGE SPEED") || item == QLatin1String("DURCHSCHNITTSTEMPO") ||
        item == QLatin1String("DURCHSCHNITTSGESCHWINDIGKEIT"))
        return Item::Mean;
    if (item == QLatin1String("STD DEV") || item == QLatin1String("STANDARDABWEICHUNG"))
        return Item::Sd;
    if (item == QLatin1String("SPREAD") || item == QLatin1String("EXTREME SPREAD") ||
        item == QLatin1String("STREUUNG"))
        return Item::Spread;
    // Weight matches by prefix because the heading goes on with its unit, which takeSummaryRow
    // reads to tell grams from grains.
    if (item.startsWith(QLatin1String("PROJECTILE WEIGHT")) ||
        item.startsWith(QLatin1String("GEWICHT DES PROJEKTILS")))
        return Item::Weight;
    if (item == QLatin1String("SESSION NOTE") || item == QLatin1String("TRAININGSNOTIZ"))
        return Item::Note;
    if (item == QLatin1String("DATE") || item == QLatin1String("DATUM"))
        return Item::Date;
    return Item::Other;
}

// English and German month names, in full and cut to three letters.
int monthOf(QString name)
{
    // Dots are dropped so that "Sept." or "Okt." matches SEPT or OKT; the result is 1 to 12, or 0
    // for an unknown name.
    name = name.toUpper();
    name.remove(QLatin1Char('.'));
    static const char *const names[] = {"JANUARY JANUAR JAN",
                                        "FEBRUARY FEBRUAR FEB",
                                        "MARCH MÄRZ MAERZ MAR MRZ",
                                        "APRIL APR",
                                        "MAY MAI",
                                        "JUNE JUNI JUN",
                                        "JULY JULI JUL",
                                        "AUGUST AUG",
                                        "SEPTEMBER SEPT SEP",
                                        "OCTOBER OKTOBER OCT OKT",
                                        "NOVEMBER NOV",
                                        "DECEMBER DEZEMBER DEC DEZ"};
    for (int month = 0; month < 12; ++month) {
        // Each entry's words are that month's names, so "MRZ" is found in the third entry and
        // gives 3.
        if (QString::fromUtf8(names[month]).split(QLatin1Char(' ')).contains(name))
            return month + 1;
    }
    return 0;
}

// Records a value that could not be used, quoting it; the string keeps everything else while this
// figure stays unset.
void remarkUnknown(shots::ShotString &string, const QString &item, const QString &value)
{
    string.remarks.append(
        QStringLiteral("%1 \"%2\" makes no sense; left unknown").arg(item.trimmed(), value));
}

} // namespace

std::optional<shots::SpeedUnit> speedColumnUnit(const QString &heading)
{
    // Anchored at both ends, so only the whole heading matches; \s* also admits "SPEED(FPS)". The
    // second group is FPS or MPS, compared without case.
    static const QRegularExpression speed(
        QStringLiteral("^(SPEED|TEMPO|GESCHWINDIGKEIT)\\s*\\((FPS|MPS)\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = speed.match(heading.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2).compare(QLatin1String("MPS"), Qt::CaseInsensitive) == 0
               ? shots::SpeedUnit::Mps
               : shots::SpeedUnit::Fps;
}

bool isSessionNote(const QString &item)
{
    return itemOf(item) == Item::Note;
}

QDateTime sessionDate(const QString &text)
{
    static const QRegularExpression date(
        QStringLiteral("^(\\w+\\.?)\\s+(\\d{1,2}),?\\s+(\\d{4})(?:,?\\s+(?:at|um))?\\s+"
                       "(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:\\s*([AP]M))?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // Whitespace runs are folded to single spaces first, so each \s+ in the pattern meets one
    // separator.
    const QRegularExpressionMatch match = date.match(text.simplified());
    if (!match.hasMatch())
        return {};
    const int month = monthOf(match.captured(1));
    int hour = match.captured(4).toInt();
    const QString half = match.captured(7).toUpper();
    if (!half.isEmpty()) {
        // A 12-hour time must name hours 1 to 12: 12 AM becomes 0, 1 PM becomes 13 and 12 PM stays
        // 12.
        if (hour < 1 || hour > 12)
            return {};
        hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
    }
    // An absent seconds group reads as 0. For example, "April 6, 2024 at 1:36 PM" gives 13:36:00
    // on day 6 of month 4 of 2024. A month of 0 is refused below along with impossible days.
    const QDate day(match.captured(3).toInt(), month, match.captured(2).toInt());
    const QTime time(hour, match.captured(5).toInt(), match.captured(6).toInt());
    if (month == 0 || !day.isValid() || !time.isValid())
        return {};
    return QDateTime(day, time);
}

void takeSummaryRow(shots::ShotString &string, const QString &item, const QString &value)
{
    const Item kind = itemOf(item);
    if (kind == Item::Other)
        return;
    if (kind == Item::Note) {
        if (!value.trimmed().isEmpty())
            string.remarks.append(QStringLiteral("Session note: %1").arg(value.trimmed()));
        return;
    }
    if (kind == Item::Date) {
        // The date is handled before the blank-value check, so an empty date cell also ends in an
        // unknown-date remark.
        string.recorded = sessionDate(value);
        if (!string.recorded.isValid())
            remarkUnknown(string, item, value);
        return;
    }
    // A blank value for mean, SD, spread or weight leaves that figure unknown without a remark.
    if (value.trimmed().isEmpty())
        return;
    const std::optional<double> number =
        statedNumber(string, item, value, DecimalMark::PointOrComma);
    if (!number)
        return;
    if (kind == Item::Weight) {
        // A zero weight means no projectile was entered, so it is neither stored nor remarked.
        if (*number == 0.0)
            return; // no projectile given
        // The item text decides the unit: a heading containing "(G)" or "GRAM" means grams, and
        // any other heading is read as grains.
        const bool grams = item.contains(QLatin1String("(G)"), Qt::CaseInsensitive) ||
                           item.contains(QLatin1String("GRAM"), Qt::CaseInsensitive);
        QString why;
        string.projectileGrains = projectileGrains(*number, grams, &why);
        if (!string.projectileGrains)
            string.remarks.append(QStringLiteral("%1 \"%2\" makes no sense: %3; left unknown")
                                      .arg(item.trimmed(), value.trimmed(), why));
        return;
    }
    // The stated figures are created with the first mean, SD or spread; a later row of the same
    // item overwrites the earlier value.
    if (!string.stated)
        string.stated = shots::StatedFigures{};
    string.stated->sdIsPopulation = true;
    (kind == Item::Mean ? string.stated->mean
     : kind == Item::Sd ? string.stated->sd
                        : string.stated->es) = *number;
}

} // namespace importers::shotview
