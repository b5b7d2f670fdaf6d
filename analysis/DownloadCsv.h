#pragma once

// Reading the CSV files that the downloads write back into values, whether
// written today or kept for years: a file is recognised by its content, not by
// its name.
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
// allowed, so that a file passed through an editor still reads.
//
// Every number is held to the range of its kind (analysis/ValueRanges.h); a
// file with one outside is refused at its line: a velocity 0.1 to 10,000 fps
// (or 0, which a download never writes and a spreadsheet may: the importers
// count it as no shot), a distance 0 to 100 in, a weight up to 1,000 lb
// either side of 0 (the unit writes a reading under zero at let-down with
// its sign).

#include "analysis/BowCurve.h"

#include <QList>
#include <QString>

#include <functional>

namespace analysis
{

struct ShotString {
    int number = 0;           // as the file numbers it ("STRING 03" is 3)
    QList<double> velocities; // fps, in shot order
};

enum class CsvKind { Unknown, Shots, Bfm };

struct DownloadCsv {
    CsvKind kind = CsvKind::Unknown;
    QList<ShotString> strings; // kind Shots
    BfmCurve curve;            // kind Bfm
    // Why the file is not a download's CSV; empty when it is one.
    QString error;
    // `stop` ended the reading.
    bool interrupted = false;
    bool isValid() const { return kind != CsvKind::Unknown; }
};

// Tells the kind from the first line that is not empty, then reads the rest;
// any line that does not belong to that kind makes the file Unknown with an
// error that names the line. `stop` (may be empty) is asked every few
// thousand lines; when it returns true the result is Unknown and interrupted.
DownloadCsv parseDownloadCsv(const QByteArray &content, const std::function<bool()> &stop = {});
// The same for a file on disk, read with readInputFile (analysis/InputFile.h);
// a file that cannot be read is Unknown with the reason.
DownloadCsv readDownloadCsv(const QString &path, const std::function<bool()> &stop = {});

} // namespace analysis
