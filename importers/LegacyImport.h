#pragma once

// LEGACY, for the consumers not yet moved onto shots::ShotFile and
// importers::readShotFile (the command line, the report, the analysis
// window): the old import types, built from the one model. Nothing in
// importers/ uses this file; it goes once its last consumer has moved.
// importers/ImportedData.h and analysis/DownloadCsv.h only include it.

#include "analysis/AnalysisReport.h"
#include "importers/Reader.h"
#include "shots/ShotFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace importers
{

using SpeedUnit = shots::SpeedUnit;
using StatedFigures = shots::StatedFigures;
using shots::kMetresPerFoot;
using shots::toFps;

struct ImportedString {
    QString label;
    int number = 0;
    SpeedUnit unit = SpeedUnit::Fps;
    QList<double> velocities; // in `unit`
    int skipped = 0;
    std::optional<StatedFigures> stated;
    QDateTime recorded;
    std::optional<double> projectileGrains;
    QStringList remarks;

    QList<double> velocitiesFps() const;
};

struct ImportedFile {
    QString format;
    QString formatTitle;
    QList<ImportedString> strings;
    std::optional<analysis::BfmCurve> curve;
    QStringList remarks;
    QString error;
    bool interrupted = false;

    bool isValid() const { return error.isEmpty(); }
};

// The model as the old types.
ImportedFile legacyImportedFile(const shots::ShotFile &file);

// readShotBytes and readShotFile as the old types; contentKey (may be null)
// receives the file's content key when its bytes were read.
ImportedFile importBytes(const QByteArray &content, const QString &fileName);
ImportedFile importFile(const QString &path, const std::function<bool()> &stop = {},
                        QString *contentKey = nullptr);

// The file as the reports show it (velocities and stated figures in fps),
// under the name given.
analysis::ReportedFile reportedFile(const ImportedFile &file, const QString &name);

} // namespace importers

namespace analysis
{

// A string of a download's CSV file: its number and velocities in fps.
struct ShotString {
    int number = 0;
    QList<double> velocities;
};

// A download's CSV file as importers::parseQuorvelCsv reads it.
struct DownloadCsv {
    CsvKind kind = CsvKind::Unknown;
    QList<ShotString> strings;
    BfmCurve curve;
    QString error;
    bool interrupted = false;
    bool isValid() const { return kind != CsvKind::Unknown; }
};

// The file on disk as importers::readShotFile reads it.
DownloadCsv readDownloadCsv(const QString &path, const std::function<bool()> &stop = {});

} // namespace analysis
