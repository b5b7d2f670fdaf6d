#pragma once

// What every reader of another device's files must give for any bytes: a
// match score within 0 to 100, and either a reason or strings of finite,
// positive speeds with their counts; never both, never neither.

#include "FuzzCheck.h"

#include "importers/Reader.h"

#include <cmath>
#include <string>

namespace fuzzcheck
{

inline void checkStated(const std::optional<double> &figure, const char *what)
{
    FUZZ_CHECK(!figure || std::isfinite(*figure), what);
}

inline importers::ImportedFile checkReader(const importers::Reader &reader, const uint8_t *data,
                                           size_t size)
{
    const QByteArray content =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const int score = reader.match(content);
    FUZZ_CHECK(score >= 0 && score <= 100, "score " + std::to_string(score));
    const importers::ImportedFile file = reader.read(content);
    if (!file.isValid()) {
        FUZZ_CHECK(file.strings.isEmpty(), "refused with strings: " + file.error.toStdString());
        return file;
    }
    FUZZ_CHECK(!file.strings.isEmpty(), "read without strings and without a reason");
    for (const importers::ImportedString &string : file.strings) {
        FUZZ_CHECK(string.skipped >= 0, "skipped " + std::to_string(string.skipped));
        for (const double speed : string.velocities)
            FUZZ_CHECK(std::isfinite(speed) && speed > 0, "speed " + std::to_string(speed));
        if (string.stated) {
            checkStated(string.stated->mean, "stated mean");
            checkStated(string.stated->sd, "stated sd");
            checkStated(string.stated->es, "stated es");
        }
    }
    return file;
}

} // namespace fuzzcheck
