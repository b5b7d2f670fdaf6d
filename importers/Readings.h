#pragma once

// The rules every reader holds to, in one place: how a file is refused, and
// what a reader makes of the numbers a file gives about shots, the same for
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

#include "importers/TextInput.h"
#include "shots/ShotFile.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace importers
{

// The file refused for the reason given; nothing of it is kept.
shots::ShotFile refused(const QString &why);
// A file refused at a line: "line N: why".
shots::ShotFile refusedAt(int line, const QString &why);
// A binary file refused as its format: "This FIT file cannot be read: why."
shots::ShotFile refusedAs(const QString &what, const QString &why);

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
VelocityReading velocityReading(QStringView cell, shots::SpeedUnit unit,
                                DecimalMark mark = DecimalMark::Point);
// One velocity the file gave as a number (a binary field, a line that
// Quorvel's own CSV reader has read).
VelocityReading velocityReading(double velocity, shots::SpeedUnit unit);

// Adds the reading to the string: a shot to its shots, no shot to its
// skipped count. False, with *refusal, for a reading that is refused.
bool addReading(shots::ShotString &string, const VelocityReading &reading, QString *refusal);
// A reading the device did not make at all (a FIT shot without its speed
// field): no shot, as a 0 is.
void addNoShot(shots::ShotString &string);
// Whether the string holds any reading, a shot or no shot.
bool hasReadings(const shots::ShotString &string);

// A figure the file states about a string (`item` names it as the file
// does: "Stats - Average", "S-D"), as a number that is not below 0; empty,
// and said in the string's remarks, when the cell holds none.
std::optional<double> statedNumber(shots::ShotString &string, const QString &item, QStringView cell,
                                   DecimalMark mark = DecimalMark::Point);

// Once the string's unit is known: a stated mean that is no velocity, or a
// stated SD or spread beyond the range, left unknown and said.
void checkStatedFigures(shots::ShotString &string);

// A projectile's weight in grains, as the file states it in grains or (when
// `grams`) in grams; empty with *why when it is no weight.
std::optional<double> projectileGrains(double weight, bool grams, QString *why);

} // namespace importers
