#pragma once

// The members of the spreadsheet's object model that the chart export calls,
// by the member numbers ("DISPIDs") and constants Excel gives them, so that a
// client written for Excel's object model drives our spreadsheet unchanged.

namespace excel
{

constexpr auto ProgId = "Excel.Application";

namespace dispid
{
constexpr long ApplicationVisible = 0x22E;   // Application.Visible: put Boolean
constexpr long ApplicationWorkbooks = 0x23C; // Application.Workbooks: get, object
constexpr long WorkbooksOpen = 0x2AA;        // Workbooks.Open: method, file name + 12 optional
constexpr long WorkbookWorksheets = 0x1EE;   // Workbook.Worksheets: get, object
constexpr long WorksheetsItem = 0xAA;        // Worksheets.Item: get, index (1-based)
constexpr long WorkbookCharts = 0x79;        // Workbook.Charts: get, object
constexpr long ChartsAdd = 0xB5;             // Charts.Add: method, Before, After, Count
constexpr long WorksheetRange = 0xC5;        // Worksheet.Range: get, Cell1, Cell2
constexpr long ChartChartWizard = 0xC4;      // Chart.ChartWizard: method, 11 optional
constexpr long WorkbookSaved = 0x12A;        // Workbook.Saved: put (and get) Boolean
} // namespace dispid

// Chart galleries (ChartWizard's Gallery argument).
constexpr int xlArea = 1;
constexpr int xlBar = 2;
constexpr int xlColumn = 3;
constexpr int xlLine = 4;
constexpr int xlXYScatter = -4169;

// ChartWizard's PlotBy argument.
constexpr int xlRows = 1;
constexpr int xlColumns = 2;

} // namespace excel
