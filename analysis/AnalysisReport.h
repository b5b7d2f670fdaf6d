#pragma once

// LEGACY, to be deleted: the shape of a string that the readers' converter
// importers::reportedFile (importers/ImportedData.h) still returns. Nothing
// else uses it: the command line, the report and the notebook take the one
// model of a file of shots (shots/ShotFile.h) as it is, and what they print
// is in app/AnalysisOutput.h. This header goes with that converter, once the
// readers fill the model themselves.

#include "analysis/DownloadCsv.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace analysis
{

struct StatedFps {
    std::optional<double> mean;
    std::optional<double> sd;
    std::optional<double> es;
    bool sdIsPopulation = false;
};

struct ReportedString {
    int number = 0;
    std::optional<QString> label;
    QList<double> velocities; // fps
    int skipped = 0;
    std::optional<StatedFps> stated;
    QStringList remarks;
};

struct ReportedFile {
    QString name;
    QString format;
    QString formatTitle;
    CsvKind kind = CsvKind::Shots;
    QList<ReportedString> strings;
    BfmCurve curve;
};

} // namespace analysis
