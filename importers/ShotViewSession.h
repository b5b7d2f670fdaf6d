#pragma once

// What ShotView writes about a session, in every form it exports (CSV file,
// workbook sheet), in English and German: the speed column's unit and the
// summary rows after the shots.

#include "shots/ShotFile.h"

#include <QString>
#include <optional>

namespace importers::shotview
{

// The unit of a speed column heading: "SPEED (FPS)", "Tempo (MPS)",
// "TEMPO (MPS)", "Geschwindigkeit (MPS)"; empty for any other text.
std::optional<shots::SpeedUnit> speedColumnUnit(const QString &heading);

// Takes one summary row (its first cell and the cell beside it) into the
// string: the stated mean, SD (ShotView's is the population SD), spread,
// projectile weight, session note and date. A value that makes no sense is
// left unknown and said in the string's remarks; rows of other items are
// passed over. Decimal commas are read where the workbook or file has them.
void takeSummaryRow(shots::ShotString &string, const QString &item, const QString &value);

// Whether the summary row is the session's note (which the workbooks' cells
// hold as numbers as often as text, and the workbook readers leave out).
bool isSessionNote(const QString &item);

// "April 6, 2024 at 1:36 PM", "JULI 02, 2024 17:08": the date and time, or
// an invalid QDateTime for a text that is none (a month that does not exist).
QDateTime sessionDate(const QString &text);

} // namespace importers::shotview
