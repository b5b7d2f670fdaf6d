/*
 * Turns chart wizard arguments into a chart definition read from a worksheet. chartStyle looks up
 * a gallery and format in a fixed table. runChartWizard works on a copy of the current definition,
 * if there is one, and lays over it each argument that is given. For a new chart or a new source
 * range it guesses the plot direction and the label counts, then checks them against the range.
 * Finally it reads categories, series names and values cell by cell through Orientation, which
 * treats rows as columns when plotting by rows. On failure it returns nothing and, when error is
 * not null, puts the reason there.
 */
#include "export/spreadsheet/Chart.h"

#include "export/spreadsheet/Workbook.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace spreadsheet
{

namespace
{
struct FormatEntry {
    int gallery;
    int format;
    ChartStyle style;
};

// The formats each gallery offers, numbered as the chart wizard numbers them.
const FormatEntry Formats[] = {
    {excel::xlLine, 1, {ChartKind::Line, true, true, false, Stacking::None}},
    {excel::xlLine, 2, {ChartKind::Line, true, false, false, Stacking::None}},
    {excel::xlLine, 3, {ChartKind::Line, false, true, false, Stacking::None}},
    {excel::xlXYScatter, 1, {ChartKind::XYScatter, false, true, false, Stacking::None}},
    {excel::xlXYScatter, 2, {ChartKind::XYScatter, true, true, false, Stacking::None}},
    {excel::xlXYScatter, 3, {ChartKind::XYScatter, true, false, false, Stacking::None}},
    {excel::xlXYScatter, 4, {ChartKind::XYScatter, true, true, true, Stacking::None}},
    {excel::xlXYScatter, 5, {ChartKind::XYScatter, true, false, true, Stacking::None}},
    {excel::xlColumn, 1, {ChartKind::Column, false, false, false, Stacking::None}},
    {excel::xlColumn, 2, {ChartKind::Column, false, false, false, Stacking::Stacked}},
    {excel::xlColumn, 3, {ChartKind::Column, false, false, false, Stacking::Percent}},
    {excel::xlBar, 1, {ChartKind::Bar, false, false, false, Stacking::None}},
    {excel::xlBar, 2, {ChartKind::Bar, false, false, false, Stacking::Stacked}},
    {excel::xlBar, 3, {ChartKind::Bar, false, false, false, Stacking::Percent}},
    {excel::xlArea, 1, {ChartKind::Area, false, false, false, Stacking::None}},
    {excel::xlArea, 2, {ChartKind::Area, false, false, false, Stacking::Stacked}},
    {excel::xlArea, 3, {ChartKind::Area, false, false, false, Stacking::Percent}},
};

// Always returns false; error may be null, and then the reason is dropped.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Text and empty cells read as NaN, so they stay distinct from a real 0.
double numberIn(const CellValue &cell)
{
    if (const double *number = std::get_if<double>(&cell))
        return *number;
    return std::numeric_limits<double>::quiet_NaN();
}

// The source as columns of data: by columns the range itself, by rows its
// transposition. at(line, position) reads the cell; cellAt gives its address.
class Orientation
{
public:
    Orientation(const CellRange &range, bool byColumns) : m_range(range), m_byColumns(byColumns) {}
    int lines() const { return m_byColumns ? m_range.columnCount() : m_range.rowCount(); }
    int positions() const { return m_byColumns ? m_range.rowCount() : m_range.columnCount(); }
    CellAddress cellAt(int line, int position) const
    {
        return m_byColumns ? CellAddress{m_range.first.row + position, m_range.first.column + line}
                           : CellAddress{m_range.first.row + line, m_range.first.column + position};
    }
    CellRange lineCells(int line, int firstPosition, int count) const
    {
        // count must be at least 1; otherwise the last corner lies before the first.
        return CellRange{cellAt(line, firstPosition), cellAt(line, firstPosition + count - 1)};
    }

private:
    CellRange m_range;
    bool m_byColumns;
};

bool hasText(const Worksheet &sheet, const Orientation &data, int line, int fromPosition,
             int toPosition)
{
    // A half-open span: fromPosition is checked, toPosition is not.
    for (int p = fromPosition; p < toPosition; ++p) {
        if (std::holds_alternative<QString>(sheet.cell(data.cellAt(line, p))))
            return true;
    }
    return false;
}
} // namespace

QString galleryName(int gallery)
{
    switch (gallery) {
    case excel::xlLine:
        return QStringLiteral("line");
    case excel::xlXYScatter:
        return QStringLiteral("XY scatter");
    case excel::xlColumn:
        return QStringLiteral("column");
    case excel::xlBar:
        return QStringLiteral("bar");
    case excel::xlArea:
        return QStringLiteral("area");
    default:
        return QString();
    }
}

std::optional<ChartStyle> chartStyle(int gallery, int format, QString *error)
{
    int lastFormat = 0;
    // lastFormat keeps the highest format the gallery offers. If it is still 0 after the loop, the
    // gallery is not in the table. For example, column format 4 finds no match, leaves lastFormat
    // at 3, and the message says "use 1 to 3".
    for (const FormatEntry &entry : Formats) {
        if (entry.gallery != gallery)
            continue;
        if (entry.format == format)
            return entry.style;
        lastFormat = std::max(lastFormat, entry.format);
    }
    if (lastFormat == 0) {
        fail(error, QStringLiteral("Chart gallery %1 is not available: use line (4), XY scatter "
                                   "(-4169), column (3), bar (2) or area (1).")
                        .arg(gallery));
    } else {
        fail(error, QStringLiteral("Format %1 is not available for %2 charts: use 1 to %3.")
                        .arg(format)
                        .arg(galleryName(gallery))
                        .arg(lastFormat));
    }
    return std::nullopt;
}

std::optional<ChartDefinition> runChartWizard(const ChartDefinition *current,
                                              const Worksheet *currentSheet,
                                              const ChartWizardArguments &arguments, QString *error)
{
    ChartDefinition chart = current ? *current : ChartDefinition();
    // This reset must come before the overlay below, or a new gallery would keep a format it may
    // not offer.
    if (arguments.gallery && !arguments.format)
        chart.format = 1; // a new gallery starts from its first format
    chart.gallery = arguments.gallery.value_or(chart.gallery);
    chart.format = arguments.format.value_or(chart.format);
    const auto style = chartStyle(chart.gallery, chart.format, error);
    if (!style)
        return std::nullopt;
    chart.style = *style;

    // The source's own sheet when a source is given, otherwise the current chart's; a new chart
    // without a source cannot go on.
    const Worksheet *sheet = arguments.source ? arguments.sourceSheet : currentSheet;
    if (!sheet || (!arguments.source && !current)) {
        fail(error, QStringLiteral("The chart has no data yet: give the chart wizard a source "
                                   "range."));
        return std::nullopt;
    }
    if (arguments.source)
        chart.source = *arguments.source;
    chart.sheetName = sheet->name();

    if (arguments.plotBy) {
        if (*arguments.plotBy != excel::xlRows && *arguments.plotBy != excel::xlColumns) {
            fail(error, QStringLiteral("PlotBy %1 is not available: use rows (1) or columns (2).")
                            .arg(*arguments.plotBy));
            return std::nullopt;
        }
        chart.plotBy = *arguments.plotBy;
    } else if (!current || arguments.source) {
        // Series run along the longer side, as a spreadsheet guesses.
        chart.plotBy = chart.source.rowCount() >= chart.source.columnCount() ? excel::xlColumns
                                                                             : excel::xlRows;
    }
    const Orientation data(chart.source, chart.plotBy == excel::xlColumns);

    if (arguments.categoryLabels)
        chart.categoryLabelCount = *arguments.categoryLabels;
    else if (!current || arguments.source)
        chart.categoryLabelCount =
            data.lines() > 1 && hasText(*sheet, data, 0, 1, data.positions());
    if (arguments.seriesLabels)
        chart.seriesLabelCount = *arguments.seriesLabels;
    else if (!current || arguments.source) {
        bool text = false;
        // Series labels are guessed when position 0 of any line after the category lines holds
        // text.
        for (int line = chart.categoryLabelCount; line < data.lines() && !text; ++line)
            text = hasText(*sheet, data, line, 0, 1);
        chart.seriesLabelCount = data.positions() > 1 && text;
    }
    // At least one line must be left over for a series.
    if (chart.categoryLabelCount < 0 || chart.categoryLabelCount >= data.lines()) {
        fail(error, QStringLiteral("CategoryLabels %1 leaves no data for a series in the %2 "
                                   "%3 of %4.")
                        .arg(chart.categoryLabelCount)
                        .arg(data.lines())
                        .arg(chart.plotBy == excel::xlColumns ? QStringLiteral("columns")
                                                              : QStringLiteral("rows"))
                        .arg(rangeName(chart.source)));
        return std::nullopt;
    }
    // Equal to positions passes here; the check on points below rejects it.
    if (chart.seriesLabelCount < 0 || chart.seriesLabelCount > data.positions()) {
        fail(error, QStringLiteral("SeriesLabels %1 is more than the %2 cells of each series in "
                                   "%3.")
                        .arg(chart.seriesLabelCount)
                        .arg(data.positions())
                        .arg(rangeName(chart.source)));
        return std::nullopt;
    }

    // Each optional argument replaces its field only when it is given; otherwise the current
    // chart's value, or the default, stays.
    chart.hasLegend = arguments.hasLegend.value_or(chart.hasLegend);
    chart.title = arguments.title.value_or(chart.title);
    chart.categoryTitle = arguments.categoryTitle.value_or(chart.categoryTitle);
    chart.valueTitle = arguments.valueTitle.value_or(chart.valueTitle);
    chart.extraTitle = arguments.extraTitle.value_or(chart.extraTitle);

    // The data: the first label line gives the categories, the first label
    // position of each series line its name.
    const int firstPoint = chart.seriesLabelCount;
    // For example, A1:B59 by columns with one label of each kind has 59 positions and 2 lines,
    // giving 58 points and 1 series.
    int points = data.positions() - firstPoint;
    int seriesCount = data.lines() - chart.categoryLabelCount;
    if (points <= 0) {
        fail(error, QStringLiteral("The source range %1 holds no data beyond its labels.")
                        .arg(rangeName(chart.source)));
        return std::nullopt;
    }
    // The flag records that points or series were cut down to the limits below.
    chart.truncated = points > MaxChartPoints || seriesCount > MaxChartSeries;
    points = std::min(points, MaxChartPoints);
    seriesCount = std::min(seriesCount, MaxChartSeries);

    // chart may be a copy of the current chart, so its old data is cleared before it is read
    // again.
    chart.categoryCells.reset();
    chart.categoryLabels.clear();
    chart.categoryValues.clear();
    chart.series.clear();
    if (chart.categoryLabelCount > 0)
        chart.categoryCells = data.lineCells(0, firstPoint, points);
    for (int p = 0; p < points; ++p) {
        if (chart.categoryLabelCount > 0) {
            const CellValue &cell = sheet->cell(data.cellAt(0, firstPoint + p));
            chart.categoryLabels.push_back(displayText(cell));
            chart.categoryValues.push_back(numberIn(cell));
        } else {
            // Without category labels the categories are numbered 1 to points.
            chart.categoryLabels.push_back(QString::number(p + 1));
            chart.categoryValues.push_back(p + 1);
        }
    }
    for (int s = 0; s < seriesCount; ++s) {
        const int line = chart.categoryLabelCount + s;
        ChartSeries series;
        if (chart.seriesLabelCount > 0) {
            // The name comes from position 0 of the series line, whatever seriesLabelCount is.
            series.nameCell = data.cellAt(line, 0);
            series.name = displayText(sheet->cell(*series.nameCell));
        } else {
            // Series without labels are named Series1, Series2 and so on.
            series.name = QStringLiteral("Series%1").arg(s + 1);
        }
        series.valueCells = data.lineCells(line, firstPoint, points);
        for (int p = 0; p < points; ++p)
            series.values.push_back(numberIn(sheet->cell(data.cellAt(line, firstPoint + p))));
        chart.series.push_back(std::move(series));
    }
    return chart;
}

} // namespace spreadsheet
