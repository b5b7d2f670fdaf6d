#pragma once

// What a report shows of one file: its strings or its bow force curve as read,
// and what the user's notebook says of each string.

#include "analysis/DownloadCsv.h"
#include "notebook/Notebook.h"

#include <QList>
#include <QString>

namespace report
{

struct ReportString {
    int position = 0; // 1-based, in the file's order
    analysis::ShotString shots;
    int skipped = 0; // readings the device marked as none
    notebook::StringNotes notes;
};

struct ReportFile {
    QString path;
    analysis::DownloadCsv csv;
    QList<ReportString> strings; // kind Shots
};

// Reads the file and looks its strings up in the notebook; a file that cannot
// be read gives the reason in error.
ReportFile reportFile(const QString &path, const notebook::Notebook &book, QString &error);

} // namespace report
