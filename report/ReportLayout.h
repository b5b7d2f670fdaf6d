#pragma once

// What the report says, laid out on a PageWriter's pages: a title, per file
// its chart and a row per string with what is said of it (or a bow's curve
// and figures), and the ladder. Headings and a table's header row always
// come with what follows them onto the page; a table's header is repeated
// on every page it runs onto.

#include "analysis/Units.h"
#include "report/ReportInput.h"

namespace report
{

class PageWriter;

struct ReportContent {
    const ReportInput &input;
    analysis::UnitSystem units = analysis::UnitSystem::Unit;
    bool withNotes = true; // the notebook's labels, notes and shots taken out applied
};

// Lays the whole report out on the pages; stops where the page writer does.
void layOutReport(PageWriter &page, const ReportContent &content);

} // namespace report
