#include "analysis/NumberText.h"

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

} // namespace analysis
