#pragma once

// Quorvel's own CSV files, as a download writes them, whether written today
// or kept for years: a file is recognised by its content, not by its name.
//
// Shot CSV: for every string of the unit's directory a line "STRING nn", the
// column line "SHOT,VELOCITY" and one line "shot,velocity" per shot in feet
// per second; an empty line between strings. Empty slots of the unit are not
// in the file (the download skips them and numbers the shots it writes), so a
// string can have no shot lines at all.
//
// Bow force CSV: the column line "Distance, Weight, Notes", the baseline row
// "distance, 0.00, Baseline" and one row "distance, weight, Pull Weight" per
// sample, distance in inches and weight in pounds, in the order recorded.
//
// Both are read line by line with CR LF or LF ends and blanks around fields
// allowed, so that a file passed through an editor still reads. The reader
// of the files a user names (importers/Reader.h, "quorvel-csv") also reads
// them as a spreadsheet saves them again (see QuorvelCsv.cpp).
//
// Every number is held to the range of its kind (analysis/ValueRanges.h); a
// file with one outside is refused at its line: a velocity as every reader
// holds it (importers/Readings.h: 0.1 to 10,000 fps, or 0, which a download
// never writes and a spreadsheet may, as no shot), a distance 0 to 100 in, a
// weight up to 1,000 lb either side of 0 (the unit writes a reading under
// zero at let-down with its sign).

#include "shots/ShotFile.h"

#include <QByteArray>

#include <functional>

namespace importers
{

// Reads the bytes as a download writes them (single-byte text, a line at a
// time): the strings of shots, each labelled "STRING nn" in fps, or the bow
// force curve. Tells the kind from the first line that is not empty; any
// line that does not belong to that kind refuses the file with an error that
// names the line. `stop` (may be empty) is asked every few thousand lines;
// when it returns true the file is refused and interrupted.
shots::ShotFile parseQuorvelCsv(const QByteArray &content, const std::function<bool()> &stop = {});

} // namespace importers
