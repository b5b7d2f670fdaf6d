#pragma once

// What a reader makes of a file: the strings of shots it holds (or the bow
// force curve of one of Quorvel's own files), each in the unit the file used,
// with what the file says of itself.

#include "analysis/AnalysisReport.h"
#include "analysis/DownloadCsv.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace importers
{

enum class SpeedUnit { Fps, Mps };

constexpr double kMetresPerFoot = 0.3048;

double toFps(double speed, SpeedUnit unit);

// The figures a file states about a string, in the string's unit; each
// empty where the file states none.
struct StatedFigures {
    std::optional<double> mean;
    std::optional<double> sd;
    std::optional<double> es;
    // The device divides by n (population SD) instead of n - 1.
    bool sdIsPopulation = false;
};

struct ImportedString {
    // The device's own name for the string: a session title, "Series 0087",
    // a series number, a ShotMarker string name. Empty when it has none.
    QString label;
    // The file's own number for the string (Quorvel's "STRING 03" is 3), else
    // its position in the file from 1.
    int number = 0;
    SpeedUnit unit = SpeedUnit::Fps;
    // Every shot in file order, in `unit`. Readings the device marked as
    // none (a 0, an empty cell) are not shots: they are counted in skipped.
    QList<double> velocities;
    int skipped = 0;
    std::optional<StatedFigures> stated;
    // When the string was shot, where the file says so and it makes sense.
    QDateTime recorded;
    // The projectile's weight the file states, in grains.
    std::optional<double> projectileGrains;
    // Said to the user: sighters left out, a summary item that made no sense.
    QStringList remarks;

    QList<double> velocitiesFps() const;
};

struct ImportedFile {
    QString format;      // the reader's short name, e.g. "shotview-csv"
    QString formatTitle; // the reader's title, e.g. "Garmin Xero / ShotView CSV"
    QList<ImportedString> strings;
    // A bow force curve (Quorvel's own bow force files only).
    std::optional<analysis::BfmCurve> curve;
    QStringList remarks;
    // Why the file was refused; empty when it was read.
    QString error;
    // A stop request ended the reading (error says so too).
    bool interrupted = false;

    bool isValid() const { return error.isEmpty(); }
};

// The file as the reports show it (velocities and stated figures in fps),
// under the name given.
analysis::ReportedFile reportedFile(const ImportedFile &file, const QString &name);

} // namespace importers
