/*
 * Holds the rules every reader shares: building refusals, turning a velocity cell or number into a
 * shot, a no shot or a refusal, and taking figures a file states about a string. A text cell is
 * trimmed and parsed, then checked as a number. Each check runs in fps or grains, and its message
 * is given in the file's own unit. Stated figures go through two steps: statedNumber takes them
 * while a file is read, and checkStatedFigures range-checks them once the string's unit is known.
 */
#include "importers/Readings.h"

#include "analysis/ValueRanges.h"

#include <cmath>

namespace importers
{

namespace
{

constexpr double kGrainsPerGram = 1.0 / analysis::kGramsPerGrain;

analysis::UnitSystem systemOf(shots::SpeedUnit unit)
{
    // Every unit but m/s is shown in UnitSystem::Unit, so range messages name values in the file's
    // own unit.
    return unit == shots::SpeedUnit::Mps ? analysis::UnitSystem::Metric
                                         : analysis::UnitSystem::Unit;
}

VelocityReading refusedReading(const QString &why)
{
    VelocityReading reading;
    // A default VelocityReading is NoShot, so only Shot and Refused need setting.
    reading.kind = VelocityReading::Kind::Refused;
    reading.refusal = why;
    return reading;
}

// Why a stated spread (an SD or an extreme spread, in fps) makes no sense.
QString spreadOutOfRange(double fps, shots::SpeedUnit unit)
{
    const double most = analysis::valueRange(analysis::Quantity::Velocity).most;
    // Unlike a velocity, a spread may be 0; NaN and infinities fail isfinite and are refused, as
    // is any value below 0.
    if (std::isfinite(fps) && fps >= 0.0 && fps <= most)
        return QString();
    const analysis::UnitSystem system = systemOf(unit);
    // Turns fps back into the file's unit for the message, e.g. a m/s file sees its value and the
    // bound in m/s.
    const auto shown = [&](double value) {
        return QString::number(analysis::convert(analysis::Quantity::Velocity, value, system), 'g',
                               6);
    };
    return QStringLiteral("%1 %2 is not a spread of velocities (0 to %3 %2)")
        .arg(shown(fps), analysis::unitName(analysis::Quantity::Velocity, system), shown(most));
}

} // namespace

shots::ShotFile refused(const QString &why)
{
    shots::ShotFile file;
    file.error = why;
    return file;
}

shots::ShotFile refusedAt(int line, const QString &why)
{
    return refused(QStringLiteral("line %1: %2").arg(line).arg(why));
}

shots::ShotFile refusedAs(const QString &what, const QString &why)
{
    return refused(QStringLiteral("This %1 cannot be read: %2.").arg(what, why));
}

VelocityReading velocityReading(double velocity, shots::SpeedUnit unit)
{
    // Tested before the range, whose lowest value is 0.1, so a 0 counts as no shot rather than
    // being refused.
    if (velocity == 0.0)
        return {};
    const QString why = analysis::outOfRangeReason(analysis::Quantity::Velocity,
                                                   shots::toFps(velocity, unit), systemOf(unit));
    if (!why.isEmpty())
        return refusedReading(why);
    VelocityReading reading;
    reading.kind = VelocityReading::Kind::Shot;
    reading.velocity = velocity;
    return reading;
}

VelocityReading velocityReading(QStringView cell, shots::SpeedUnit unit, DecimalMark mark)
{
    cell = cell.trimmed();
    // A blank cell counts as no shot, the same as a 0.
    if (cell.isEmpty())
        return {};
    const std::optional<double> value = numberOf(cell, mark);
    if (!value)
        return refusedReading(
            QStringLiteral("\"%1\" is not a velocity").arg(cell.left(80).toString()));
    return velocityReading(*value, unit);
}

bool addReading(shots::ShotString &string, const VelocityReading &reading, QString *refusal)
{
    switch (reading.kind) {
    case VelocityReading::Kind::Shot:
        string.addShot(reading.velocity);
        return true;
    case VelocityReading::Kind::NoShot:
        addNoShot(string);
        return true;
    case VelocityReading::Kind::Refused:
        // A refused reading leaves the string untouched and hands its reason back to the caller.
        break;
    }
    *refusal = reading.refusal;
    return false;
}

void addNoShot(shots::ShotString &string)
{
    // A no shot only raises the skipped count, so shots holds real velocities alone.
    ++string.skipped;
}

bool hasReadings(const shots::ShotString &string)
{
    return !string.shots.isEmpty() || string.skipped > 0;
}

std::optional<double> statedNumber(shots::ShotString &string, const QString &item, QStringView cell,
                                   DecimalMark mark)
{
    const std::optional<double> value = numberOf(cell, mark);
    // Only the sign is checked here; the range waits for checkStatedFigures, because the unit may
    // not be known yet.
    if (!value || *value < 0.0) {
        string.remarks.append(QStringLiteral("%1 \"%2\" makes no sense; left unknown")
                                  .arg(item.trimmed(), cell.trimmed().left(80).toString()));
        return std::nullopt;
    }
    return value;
}

void checkStatedFigures(shots::ShotString &string)
{
    if (!string.stated)
        return;
    shots::StatedFigures &stated = *string.stated;
    const auto check = [&](std::optional<double> &figure, const char *name, bool spread) {
        if (!figure)
            return;
        const double fps = shots::toFps(*figure, string.unit);
        const QString why = spread ? spreadOutOfRange(fps, string.unit)
                                   : analysis::outOfRangeReason(analysis::Quantity::Velocity, fps,
                                                                systemOf(string.unit));
        if (why.isEmpty())
            return;
        string.remarks.append(
            QStringLiteral("The stated %1 makes no sense: %2; left unknown").arg(name, why));
        figure.reset();
    };
    // A mean must be a velocity (0.1 fps up); an SD or extreme spread may be 0.
    check(stated.mean, "mean", false);
    check(stated.sd, "SD", true);
    check(stated.es, "extreme spread", true);
    // When every figure has been dropped, the whole stated block is cleared rather than kept
    // empty.
    if (!stated.mean && !stated.sd && !stated.es)
        string.stated.reset();
}

std::optional<double> projectileGrains(double weight, bool grams, QString *why)
{
    // Grams are converted to grains before the range check, which is always made in grains.
    const double grains = grams ? weight * kGrainsPerGram : weight;
    *why = analysis::outOfRangeReason(analysis::Quantity::Mass, grains,
                                      grams ? analysis::UnitSystem::Metric
                                            : analysis::UnitSystem::Unit);
    if (!why->isEmpty())
        return std::nullopt;
    return grains;
}

} // namespace importers
