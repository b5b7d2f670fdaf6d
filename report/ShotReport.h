#pragma once

// The printable report of a set of files: per file its strings with n, mean
// and SD with their 95 % intervals, ES, skipped, flagged and excluded shots
// with the reasons, labels and notes, and the velocity chart; a bow file's
// force curve and figures; the ladder where three strings or more have a
// ladder value. A PDF made with Qt's own writer (the text is text, to select
// and search), or the image of its first page.

#include "notebook/Notebook.h"
#include "report/ReportInput.h"

#include <QList>
#include <QString>

namespace report
{

// Writes OUT.pdf, or the first page as OUT.png; false with the reason when
// it could not. A QGuiApplication must exist (fonts).
bool writeReport(const QList<ReportFile> &files, const notebook::LadderAxis &axis,
                 const QString &outPath, QString &error);

} // namespace report
