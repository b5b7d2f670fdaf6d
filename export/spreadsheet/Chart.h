#pragma once

// A chart of a chart sheet: what the chart wizard was asked for and the data
// it took from the worksheet. The window draws it, the workbook writer saves
// it as a native chart whose series refer to the same cells.

#include "export/spreadsheet/CellReference.h"
#include "export/spreadsheet/ExcelObjectModel.h"

#include <QString>
#include <optional>
#include <vector>

namespace spreadsheet
{

class Worksheet;

enum class ChartKind { Line, XYScatter, Column, Bar, Area };
enum class Stacking { None, Stacked, Percent };

// How a gallery's format number draws the series.
struct ChartStyle {
    ChartKind kind = ChartKind::Line;
    bool lines = true;
    bool markers = false;
    bool smooth = false;
    Stacking stacking = Stacking::None;
};

struct ChartSeries {
    QString name;
    std::optional<CellAddress> nameCell; // where the name came from, if a cell
    CellRange valueCells;
    std::vector<double> values; // NaN where the cell holds no number
};

struct ChartDefinition {
    int gallery = excel::xlLine;
    int format = 1;
    ChartStyle style;
    QString sheetName; // the worksheet the series refer to
    CellRange source;
    int plotBy = excel::xlColumns;
    int categoryLabelCount = 0;
    int seriesLabelCount = 0;
    // The category (or, for XY scatter, X value) cells, if the source has them.
    std::optional<CellRange> categoryCells;
    std::vector<QString> categoryLabels; // as the cells show them; 1, 2, ... without cells
    std::vector<double> categoryValues;  // NaN where a category cell holds no number
    std::vector<ChartSeries> series;
    bool hasLegend = true;
    QString title;
    QString categoryTitle;
    QString valueTitle;
    QString extraTitle;     // the third axis of 3-D charts: kept, not drawn
    bool truncated = false; // more series or points than a chart holds
};

constexpr int MaxChartSeries = 255;
constexpr int MaxChartPoints = 32000;

// The chart wizard's arguments; an omitted one keeps the chart's current
// setting (or the default for a chart without data).
struct ChartWizardArguments {
    const Worksheet *sourceSheet = nullptr; // with source
    std::optional<CellRange> source;
    std::optional<int> gallery;
    std::optional<int> format;
    std::optional<int> plotBy;
    std::optional<int> categoryLabels;
    std::optional<int> seriesLabels;
    std::optional<bool> hasLegend;
    std::optional<QString> title;
    std::optional<QString> categoryTitle;
    std::optional<QString> valueTitle;
    std::optional<QString> extraTitle;
};

// The style of a gallery and format; nothing when the pair is not offered
// (*error says what is).
std::optional<ChartStyle> chartStyle(int gallery, int format, QString *error);
QString galleryName(int gallery);

// The chart the wizard makes of current (nullptr for an empty chart) with
// the arguments; nothing, with *error saying why, for arguments it cannot use.
// currentSheet is the worksheet the current chart refers to, read again when
// the source is omitted.
std::optional<ChartDefinition> runChartWizard(const ChartDefinition *current,
                                              const Worksheet *currentSheet,
                                              const ChartWizardArguments &arguments,
                                              QString *error);

} // namespace spreadsheet
