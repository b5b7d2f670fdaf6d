/*
 * Formats optional figures to fixed decimals or significant digits, falling back to the shared
 * blank, and writes doubles in their shortest round-trip form.
 */
#include "analysis/NumberText.h"

#include <QLocale>
#include <cmath>

namespace analysis
{

QString fixedOrBlank(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : kNoFigure;
}

QString significantOrBlank(std::optional<double> value, int digits)
{
    return value ? QString::number(*value, 'g', digits) : kNoFigure;
}

QByteArray exactNumberBytes(double value)
{
    // NaN and the infinities become null, so a JSON value stays valid.
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QString exactNumber(double value)
{
    return QString::fromLatin1(exactNumberBytes(value));
}

} // namespace analysis
