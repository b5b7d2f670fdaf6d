#pragma once

// What a reader makes of the numbers a file gives about shots, the same for
// every format: a velocity reading is a shot, no shot or refused; a figure
// the file states about a string, and a projectile's weight, are taken or
// left unknown with the reason. Each is held to the one range of its kind
// (analysis/ValueRanges.h), checked in fps and grains whatever the file's
// unit, and a refusal says the value in the file's own unit.
//
// A velocity of 0 or an empty cell is a reading the device marked as no
// shot (a shot it lost); any other value outside 0.1 to 10,000 fps, a value
// below 0 among them, is no velocity and the file is refused where it
// stands. A stated mean is held to the same range, a stated SD or extreme
// spread to 0 to 10,000 fps.

#include "importers/ImportedData.h"
#include "importers/TextInput.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace importers
{

struct VelocityReading {
    enum class Kind { Shot, NoShot, Refused };
    Kind kind = Kind::NoShot;
    // A shot's velocity, in the file's unit.
    double velocity = 0.0;
    // Why it is no velocity: "\"26x7\" is not a velocity",
    // "1e+308 fps is not a velocity (0.1 to 10000 fps)".
    QString refusal;
};

// One velocity cell as the file wrote it.
VelocityReading velocityReading(QStringView cell, SpeedUnit unit,
                                DecimalMark mark = DecimalMark::Point);
// One velocity the file gave as a number (a binary field, a line that
// Quorvel's own CSV reader has read).
VelocityReading velocityReading(double velocity, SpeedUnit unit);

// Adds the reading to the string: a shot to its velocities, no shot to its
// skipped count. False, with *refusal, for a reading that is refused.
bool addReading(ImportedString &string, const VelocityReading &reading, QString *refusal);

// A figure the file states about a string (`item` names it as the file
// does: "Stats - Average", "S-D"), as a number that is not below 0; empty,
// and said in the string's remarks, when the cell holds none.
std::optional<double> statedNumber(ImportedString &string, const QString &item, QStringView cell,
                                   DecimalMark mark = DecimalMark::Point);

// Once the string's unit is known: a stated mean that is no velocity, or a
// stated SD or spread beyond the range, left unknown and said.
void checkStatedFigures(ImportedString &string);

// A projectile's weight in grains, as the file states it in grains or (when
// `grams`) in grams; empty with *why when it is no weight.
std::optional<double> projectileGrains(double weight, bool grams, QString *why);

} // namespace importers
