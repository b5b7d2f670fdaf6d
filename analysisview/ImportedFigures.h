#pragma once

// What the analysis window shows of a string read from another chronograph's
// file beside Quorvel's own figures: its figures in the units shown (a file
// in m/s shown in m/s from its own numbers, not through fps), and what the
// device stated, with the difference explained where it is a convention.

#include "analysis/ShotStatistics.h"
#include "analysis/Uncertainty.h"
#include "analysis/Units.h"
#include "shots/ShotFile.h"

#include <QString>

namespace analysisview
{

// The string's shots in the units shown: the file's own numbers when they are
// in those units, else fps converted.
QList<double> shownVelocities(const shots::ShotString &string, analysis::UnitSystem units);
// Its figures, intervals and flagged shots in the units shown, with the shots
// the user took out (1-based) left out.
analysis::StringFigures shownFigures(const shots::ShotString &string, analysis::UnitSystem units,
                                     const QList<int> &excludedShots = {});

// "Device: mean 2794.3, SD 8.5, ES 31.7 fps. Its SD divides by n ...; 2
// readings without a shot; <remarks>": empty when the file says nothing.
QString deviceNotes(const shots::ShotString &string, analysis::UnitSystem units);

// Where a string came from: the file's name and, for another chronograph's
// file, the reader's title.
QString sourceText(const QString &name, const QString &format, bool ownFile);

} // namespace analysisview
