#pragma once

// The bow force chart: the spreadsheet is started through automation, opens
// the bow force CSV file, and its chart wizard draws the weight column
// against the distance column. The objects it drives are kept here, so that
// the spreadsheet stays the user's after the export.

#include "platform/Automation.h"

#include <QString>

class CBfmChartExport
{
public:
    CBfmChartExport();

    // Charts the rows from the column headings down to row bfmRows, with the
    // chart gallery and format of the settings file.
    void ChartBfmData(const QString &csvPath, int bfmRows, int gallery, int format);
    // Starts the spreadsheet and opens the file in it; false after a box when
    // the spreadsheet cannot be started.
    bool OpenCsvInExcel(QString path);

    // Released in reverse order of declaration: the variants are cleared,
    // then the holders release from the last to the first.
    automation::DispatchDriver m_xlApp;
    automation::DispatchDriver m_xlBook;
    automation::DispatchDriver m_xlSheet;
    automation::DispatchDriver m_xlChart;
    automation::DispatchDriver m_xlCharts;
    automation::DispatchDriver m_xlSpare;
    automation::DispatchDriver m_xlBooks;
    automation::DispatchDriver m_xlSheets;
    automation::DispatchDriver m_xlRange;
    automation::IDispatch *m_pLastDispatch = nullptr;
    automation::Variant m_varTrue;
    automation::Variant m_varFalse;
    automation::Variant m_varOptional;
};
