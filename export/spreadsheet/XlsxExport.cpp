/*
 * Writes a Workbook to an .xlsx file through libxlsxwriter. writeXlsx builds the file in a
 * temporary folder: it adds the sheets in tab order, worksheets with their cells and chart sheets
 * empty, then attaches a chart from buildChart to each chart sheet that has a definition. It then
 * marks the active sheet and closes the writer. The closed file goes through tidyXlsxNumbers and
 * is then copied over the target with an AtomicFile. Every failure is reported through the
 * optional error text, and after it no further sheet or chart is added.
 */
#include "export/spreadsheet/XlsxExport.h"

#include "export/spreadsheet/Workbook.h"
#include "export/spreadsheet/XlsxNumbers.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <xlsxwriter.h>

namespace spreadsheet
{

namespace
{
bool fail(QString *error, const QString &why)
{
    // The error text is optional, and returning false lets callers write return fail(...) or ok =
    // fail(...).
    if (error)
        *error = why;
    return false;
}

// The writer reads a text starting with '=' as a cell formula; a literal
// title or name must not start with it.
QByteArray literal(const QString &text)
{
    // For example, "=Total" becomes " =Total", and other text passes unchanged.
    return (text.startsWith(QLatin1Char('=')) ? QLatin1Char(' ') + text : text).toUtf8();
}

uint8_t chartType(const ChartStyle &style)
{
    // Picks a type by stacking: a stacked column chart gives LXW_CHART_COLUMN_STACKED. Line charts
    // do not go through it and ignore stacking.
    auto stacked = [&](uint8_t plain, uint8_t stacked, uint8_t percent) {
        switch (style.stacking) {
        case Stacking::Stacked:
            return stacked;
        case Stacking::Percent:
            return percent;
        case Stacking::None:
            break;
        }
        return plain;
    };
    switch (style.kind) {
    case ChartKind::Line:
        return LXW_CHART_LINE;
    case ChartKind::XYScatter:
        // Without lines, a scatter chart has markers only, whatever smooth and markers say. With
        // lines, smooth and no markers gives LXW_CHART_SCATTER_SMOOTH.
        if (!style.lines)
            return LXW_CHART_SCATTER;
        if (style.smooth)
            return style.markers ? LXW_CHART_SCATTER_SMOOTH_WITH_MARKERS : LXW_CHART_SCATTER_SMOOTH;
        return style.markers ? LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS : LXW_CHART_SCATTER_STRAIGHT;
    case ChartKind::Column:
        return stacked(LXW_CHART_COLUMN, LXW_CHART_COLUMN_STACKED,
                       LXW_CHART_COLUMN_STACKED_PERCENT);
    case ChartKind::Bar:
        return stacked(LXW_CHART_BAR, LXW_CHART_BAR_STACKED, LXW_CHART_BAR_STACKED_PERCENT);
    case ChartKind::Area:
        return stacked(LXW_CHART_AREA, LXW_CHART_AREA_STACKED, LXW_CHART_AREA_STACKED_PERCENT);
    }
    // Reached only for a kind value outside the cases above.
    return LXW_CHART_LINE;
}

bool writeCells(lxw_worksheet *out, const Worksheet &sheet, QString *error)
{
    for (int row = 1; row <= sheet.rowCount(); ++row) {
        // Each row stops at its own last cell, so no cell past cellsInRow is written, even where
        // columnCount is larger.
        for (int column = 1; column <= sheet.cellsInRow(row); ++column) {
            const CellValue &cell = sheet.cell(row, column);
            lxw_error result = LXW_NO_ERROR;
            // A cell holding neither a double nor a QString writes nothing and leaves result at
            // LXW_NO_ERROR.
            if (const double *number = std::get_if<double>(&cell)) {
                result = worksheet_write_number(out, lxw_row_t(row - 1), lxw_col_t(column - 1),
                                                *number, nullptr);
            } else if (const QString *text = std::get_if<QString>(&cell)) {
                // The UTF-8 temporary lives until the end of the full expression, so its pointer
                // stays valid during the call.
                result = worksheet_write_string(out, lxw_row_t(row - 1), lxw_col_t(column - 1),
                                                text->toUtf8().constData(), nullptr);
            }
            if (result != LXW_NO_ERROR) {
                return fail(error, QStringLiteral("Cell %1 of '%2' cannot be written: %3.")
                                       .arg(cellName({row, column}), sheet.name(),
                                            QString::fromUtf8(lxw_strerror(result))));
            }
        }
    }
    return true;
}

// Converts a 1-based CellRange to the writer's 0-based rows and columns. The setter is passed in
// so that one conversion serves both categories and values.
void setRange(lxw_chart_series *series, const QByteArray &sheet, const CellRange &cells,
              void (*set)(lxw_chart_series *, const char *, lxw_row_t, lxw_col_t, lxw_row_t,
                          lxw_col_t))
{
    set(series, sheet.constData(), lxw_row_t(cells.first.row - 1),
        lxw_col_t(cells.first.column - 1), lxw_row_t(cells.last.row - 1),
        lxw_col_t(cells.last.column - 1));
}

lxw_chart *buildChart(lxw_workbook *out, const ChartDefinition &definition)
{
    // From here on the chart belongs to the writer's workbook, and a nullptr return tells
    // writeXlsx that the chart failed.
    lxw_chart *chart = workbook_add_chart(out, chartType(definition.style));
    if (!chart)
        return nullptr;
    const QByteArray sheet = definition.sheetName.toUtf8();
    for (const ChartSeries &data : definition.series) {
        lxw_chart_series *series = chart_add_series(chart, nullptr, nullptr);
        if (!series)
            return nullptr;
        // One category range is shared by every series; without it, only values are set.
        if (definition.categoryCells)
            setRange(series, sheet, *definition.categoryCells, chart_series_set_categories);
        setRange(series, sheet, data.valueCells, chart_series_set_values);
        if (data.nameCell) {
            chart_series_set_name_range(series, sheet.constData(),
                                        lxw_row_t(data.nameCell->row - 1),
                                        lxw_col_t(data.nameCell->column - 1));
        } else {
            chart_series_set_name(series, literal(data.name).constData());
        }
        // Only line charts get marker and line settings here, because the scatter styles already
        // carry them in the chart type.
        if (definition.style.kind == ChartKind::Line) {
            if (!definition.style.markers)
                chart_series_set_marker_type(series, LXW_CHART_MARKER_NONE);
            if (!definition.style.lines) {
                // The struct is zeroed first, so only none is set and every other field is zero.
                lxw_chart_line none = {};
                none.none = 1;
                chart_series_set_line(series, &none);
            }
        }
    }
    if (definition.title.isEmpty())
        chart_title_off(chart);
    else
        chart_title_set_name(chart, literal(definition.title).constData());
    // The writer keeps x_axis as the horizontal one: for bar charts that is
    // the value axis.
    const bool horizontal = definition.style.kind == ChartKind::Bar;
    // A bar chart names its category axis through y_axis, while a column chart uses x_axis.
    lxw_chart_axis *categoryAxis = horizontal ? chart->y_axis : chart->x_axis;
    lxw_chart_axis *valueAxis = horizontal ? chart->x_axis : chart->y_axis;
    if (!definition.categoryTitle.isEmpty())
        chart_axis_set_name(categoryAxis, literal(definition.categoryTitle).constData());
    if (!definition.valueTitle.isEmpty())
        chart_axis_set_name(valueAxis, literal(definition.valueTitle).constData());
    chart_legend_set_position(chart, definition.hasLegend ? LXW_CHART_LEGEND_RIGHT
                                                          : LXW_CHART_LEGEND_NONE);
    return chart;
}
// The writer prints numbers with printf, which follows the locale: in a
// German session 8.2 would be written "8,2", which no reader takes for a
// number. Numbers are written with a '.' on this thread while it writes.
class ScopedCNumericLocale
{
public:
    // duplocale copies the process-wide locale so that only LC_NUMERIC is replaced, and uselocale
    // changes only this thread. If newlocale fails, nothing is switched and numbers follow the
    // session locale.
    ScopedCNumericLocale()
        : m_numbers(newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE))),
          m_previous(m_numbers ? uselocale(m_numbers) : nullptr)
    {
    }
    ~ScopedCNumericLocale()
    {
        // The previous locale is restored before freeing, so the thread never keeps using a freed
        // locale.
        if (m_numbers) {
            uselocale(m_previous);
            freelocale(m_numbers);
        }
    }
    // Copying is deleted so that the locale is restored and freed once.
    ScopedCNumericLocale(const ScopedCNumericLocale &) = delete;
    ScopedCNumericLocale &operator=(const ScopedCNumericLocale &) = delete;

private:
    locale_t m_numbers;
    locale_t m_previous;
};
} // namespace

bool writeXlsx(const Workbook &workbook, const QString &path, QString *error)
{
    // The writer makes its file in a folder private to this process (no one
    // else can plant a link there); the finished bytes then replace the
    // target the safe way, so a failed save leaves the old file as it was.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        return fail(
            error,
            QStringLiteral("Cannot make a temporary folder: %1.").arg(scratch.errorString()));
    }
    const QString scratchFile = scratch.filePath(QStringLiteral("workbook.xlsx"));
    // encodeName gives the path in the file system's encoding for the C library.
    const QByteArray temporaryName = QFile::encodeName(scratchFile);

    // The guard lives until writeXlsx returns, so it also covers workbook_close, where the writer
    // produces the file.
    const ScopedCNumericLocale numbers;
    lxw_workbook *out = workbook_new(temporaryName.constData());
    if (!out)
        return fail(error, QStringLiteral("Cannot create the workbook file."));

    bool ok = true;
    // Worksheets first, so that the charts can take their cached values.
    std::vector<std::pair<const ChartSheet *, lxw_chartsheet *>> chartSheets;
    // There is one handle per sheet at the sheet's index, so the active index can find its handle
    // later. Void pointers are used because worksheet and chart sheet handles have different
    // types.
    std::vector<void *> handles(workbook.sheets().size(), nullptr);
    for (size_t i = 0; i < workbook.sheets().size() && ok; ++i) {
        const Sheet &sheet = *workbook.sheets()[i];
        const QByteArray name = sheet.name().toUtf8();
        if (sheet.kind() == Sheet::Kind::Worksheet) {
            lxw_worksheet *worksheet = workbook_add_worksheet(out, name.constData());
            ok = worksheet && writeCells(worksheet, static_cast<const Worksheet &>(sheet), error);
            // ok is already false here, and writeCells was not called, so this only sets the text.
            if (!worksheet)
                fail(error,
                     QStringLiteral("The sheet name '%1' cannot be used.").arg(sheet.name()));
            handles[i] = worksheet;
        } else {
            lxw_chartsheet *chartsheet = workbook_add_chartsheet(out, name.constData());
            if (!chartsheet) {
                ok = fail(error,
                          QStringLiteral("The sheet name '%1' cannot be used.").arg(sheet.name()));
                // Leaves the loop so that no later sheet is added after a rejected name.
                break;
            }
            chartSheets.emplace_back(static_cast<const ChartSheet *>(&sheet), chartsheet);
            handles[i] = chartsheet;
        }
    }
    for (const auto &[sheet, chartsheet] : chartSheets) {
        // After a failure, no chart is built and the remaining pairs are skipped.
        if (!ok || !sheet->chart())
            continue; // a chart sheet the wizard has not drawn on stays empty
        lxw_chart *chart = buildChart(out, *sheet->chart());
        if (!chart || chartsheet_set_chart(chartsheet, chart) != LXW_NO_ERROR)
            ok = fail(error,
                      QStringLiteral("The chart of '%1' cannot be written.").arg(sheet->name()));
    }
    const int active = workbook.activeSheetIndex();
    // When ok holds, every sheet was added, so the handle at the active index is not null.
    if (ok && active >= 0 && active < int(handles.size())) {
        if (workbook.sheets()[size_t(active)]->kind() == Sheet::Kind::Worksheet)
            worksheet_activate(static_cast<lxw_worksheet *>(handles[size_t(active)]));
        else
            chartsheet_activate(static_cast<lxw_chartsheet *>(handles[size_t(active)]));
    }

    const lxw_error closed = workbook_close(out); // frees the workbook in every case
    // The writer is closed on the failure path too. The error text set earlier is kept by
    // returning before closed is checked.
    if (!ok)
        return false;
    if (closed != LXW_NO_ERROR) {
        return fail(error, QStringLiteral("Cannot write '%1': %2.")
                               .arg(QDir::toNativeSeparators(path),
                                    QString::fromUtf8(lxw_strerror(closed))));
    }
    // tidyXlsxNumbers works on the closed scratch file and sets its own error text.
    if (!tidyXlsxNumbers(scratchFile, error))
        return false;
    // The whole file is read into memory before the target is opened.
    QFile written(scratchFile);
    if (!written.open(QIODevice::ReadOnly)) {
        return fail(error, QStringLiteral("The written workbook cannot be read back: %1.")
                               .arg(written.errorString()));
    }
    platform::AtomicFile file(path);
    // write returns -1 on failure, hence the < 0 test. The text reported for any of the three
    // steps comes from the AtomicFile's reason().
    if (!file.open(QIODevice::WriteOnly) || file.write(written.readAll()) < 0 || !file.commit()) {
        return fail(error, QStringLiteral("Cannot write '%1': %2.")
                               .arg(QDir::toNativeSeparators(path), file.reason()));
    }
    return true;
}

} // namespace spreadsheet
