#pragma once

// What every reader of another device's files must give for any bytes: a
// match score within 0 to 100, and either a reason or strings of velocities
// within the range of velocities with their counts; never both, never
// neither. Stated figures and projectile weights are within their ranges too.

#include "FuzzCheck.h"

#include "analysis/ValueRanges.h"
#include "importers/Reader.h"

#include <cmath>
#include <string>

namespace fuzzcheck
{

inline void checkStated(const std::optional<double> &figure, const char *what)
{
    FUZZ_CHECK(!figure || std::isfinite(*figure), what);
}

inline bool isVelocity(double fps)
{
    return analysis::outOfRangeReason(analysis::Quantity::Velocity, fps).isEmpty();
}

// What the readers hold every string to: shots within the range of
// velocities (in fps, whatever the file's unit), no skipped count below 0, a
// stated mean that is a velocity, a stated SD and spread from 0 to the
// range's top, a projectile that is a weight.
inline void checkString(const shots::ShotString &string)
{
    FUZZ_CHECK(string.skipped >= 0, "skipped " + std::to_string(string.skipped));
    for (const shots::Shot &shot : string.shots)
        FUZZ_CHECK(std::isfinite(shot.velocity) && shot.velocity > 0,
                   "speed " + std::to_string(shot.velocity));
    for (const double fps : string.velocitiesFps())
        FUZZ_CHECK(isVelocity(fps), "fps " + std::to_string(fps));
    if (string.stated) {
        const auto fps = [&](double value) { return shots::toFps(value, string.unit); };
        const double most = analysis::valueRange(analysis::Quantity::Velocity).most;
        const shots::StatedFigures &stated = *string.stated;
        FUZZ_CHECK(!stated.mean || isVelocity(fps(*stated.mean)), "stated mean");
        for (const auto &spread : {stated.sd, stated.es})
            FUZZ_CHECK(!spread || (fps(*spread) >= 0.0 && fps(*spread) <= most),
                       "stated spread " + std::to_string(*spread));
    }
    if (string.projectileGrains)
        FUZZ_CHECK(analysis::outOfRangeReason(analysis::Quantity::Mass, *string.projectileGrains)
                       .isEmpty(),
                   "projectile " + std::to_string(*string.projectileGrains));
}

inline shots::ShotFile checkReader(const importers::Reader &reader, const uint8_t *data,
                                   size_t size)
{
    const QByteArray content =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const int score = reader.match(content);
    FUZZ_CHECK(score >= 0 && score <= 100, "score " + std::to_string(score));
    const shots::ShotFile file = reader.read(content);
    if (!file.isValid()) {
        FUZZ_CHECK(file.strings.isEmpty(), "refused with strings: " + file.error.toStdString());
        return file;
    }
    FUZZ_CHECK(!file.strings.isEmpty(), "read without strings and without a reason");
    for (const shots::ShotString &string : file.strings) {
        if (string.stated) {
            checkStated(string.stated->mean, "stated mean");
            checkStated(string.stated->sd, "stated sd");
            checkStated(string.stated->es, "stated es");
        }
        checkString(string);
    }
    return file;
}

} // namespace fuzzcheck
