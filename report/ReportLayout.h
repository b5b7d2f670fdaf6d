#pragma once

// What the report says, laid out on a PageWriter's pages: a title, per file
// its chart and a row per string with what is said of it (or a bow's curve
// and figures), and the ladder. Headings and a table's header row always
// come with what follows them onto the page; a table's header is repeated
// on every page it runs onto.

#include "analysis/BowAnalysis.h"
#include "analysis/Uncertainty.h"
#include "analysis/Units.h"
#include "notebook/Notebook.h"
#include "report/ReportInput.h"

#include <QList>
#include <functional>

namespace report
{

class PageWriter;

// Every figure the report shows of a file, computed once for all its pages.
struct FileFigures {
    QList<analysis::StringFigures> strings; // per string, with the shots taken out left out
    analysis::BowFigures bow;               // kind Bfm with a curve
};

struct ReportContent {
    const QList<ReportFile> &files;
    QList<FileFigures> figures; // per file
    notebook::LadderAxis axis;
    analysis::UnitSystem units = analysis::UnitSystem::Unit;
    bool withNotes = true; // the notebook's labels, notes and shots taken out applied
};

// The figures of every file; false when `stop` ended the work first.
bool computeFigures(const QList<ReportFile> &files, QList<FileFigures> &figures,
                    const std::function<bool()> &stop);

// Lays the whole report out on the pages; stops where the page writer does.
void layOutReport(PageWriter &page, const ReportContent &content);

} // namespace report
