/*
 * Worksheet keeps a CSV table's rows trimmed to the used area and answers 1-based cell lookups.
 * Workbook holds its sheets in tab order with the active index and the saved flag, and it emits a
 * signal for each change so that a view can follow. addChartSheet and setChart mark the workbook
 * unsaved, while setSaved and savedAs set the state after a save.
 */
#include "export/spreadsheet/Workbook.h"

#include <QFileInfo>
#include <algorithm>

namespace spreadsheet
{

// ---- Worksheet -------------------------------------------------------------

Worksheet::Worksheet(const QString &name, CsvTable table)
    : Sheet(name), m_rows(std::move(table.rows)), m_truncated(table.truncated)
{
    // Trailing empty rows are not part of the used area.
    while (!m_rows.empty() && m_rows.back().empty())
        m_rows.pop_back();
    // Rows keep their own lengths, and the column count is the longest of them: rows [a,b] and [c]
    // give two columns. Empty rows inside the data stay.
    for (const auto &row : m_rows)
        m_columnCount = std::max(m_columnCount, int(row.size()));
}

const CellValue &Worksheet::cell(int row, int column) const
{
    static const CellValue empty;
    // Row 0, negative rows and rows past the last stored one all get the shared empty value
    // instead of an out-of-range index.
    if (row < 1 || row > int(m_rows.size()))
        return empty;
    const auto &cells = m_rows[size_t(row - 1)];
    if (column < 1 || column > int(cells.size()))
        return empty;
    return cells[size_t(column - 1)];
}

// ---- Workbook --------------------------------------------------------------

Workbook::Workbook(const QString &path, CsvTable table) : m_path(path)
{
    const QString base = QFileInfo(path).completeBaseName();
    m_sheets.push_back(std::make_shared<Worksheet>(sheetNameFrom(base), std::move(table)));
}

QString Workbook::name() const
{
    return QFileInfo(m_path).fileName();
}

std::vector<std::shared_ptr<Worksheet>> Workbook::worksheets() const
{
    std::vector<std::shared_ptr<Worksheet>> result;
    for (const auto &sheet : m_sheets) {
        if (sheet->kind() == Sheet::Kind::Worksheet)
            result.push_back(std::static_pointer_cast<Worksheet>(sheet));
    }
    return result;
}

std::shared_ptr<Worksheet> Workbook::worksheetNamed(const QString &name) const
{
    for (const auto &sheet : worksheets()) {
        if (sheet->name().compare(name, Qt::CaseInsensitive) == 0)
            return sheet;
    }
    return nullptr;
}

int Workbook::indexOf(const Sheet *sheet) const
{
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].get() == sheet)
            return int(i);
    }
    return -1;
}

void Workbook::setActiveSheetIndex(int index)
{
    // Because an unchanged index is ignored, the echo ends when a view sets its tab from
    // activeSheetChanged and reports that tab back here.
    if (index < 0 || index >= int(m_sheets.size()) || index == m_active)
        return;
    m_active = index;
    emit activeSheetChanged(index);
}

std::shared_ptr<ChartSheet> Workbook::addChartSheet()
{
    QString name;
    // Numbers are used up even when taken. If a sheet is already named "chart1", the first call
    // skips to Chart2, since uniqueSheetName compares without case and returns a different name
    // for a taken one.
    do {
        name = QStringLiteral("Chart%1").arg(m_nextChartNumber++);
    } while (uniqueSheetName(name) != name);
    auto sheet = std::make_shared<ChartSheet>(name);
    // Inserting at the active index pushes the active sheet one tab right, so the new sheet takes
    // that index. sheetAdded comes first so that a view has the tab before it selects it.
    const int index = std::clamp(m_active, 0, int(m_sheets.size()));
    m_sheets.insert(m_sheets.begin() + index, sheet);
    m_active = index;
    emit sheetAdded(index);
    emit activeSheetChanged(index);
    markChanged();
    return sheet;
}

void Workbook::setChart(ChartSheet &sheet, ChartDefinition chart)
{
    sheet.m_chart = std::move(chart);
    const int index = indexOf(&sheet);
    // indexOf gives -1 for a sheet this workbook does not hold, and then only the saved flag
    // changes.
    if (index >= 0)
        emit chartChanged(index);
    markChanged();
}

void Workbook::setSaved(bool saved)
{
    if (m_saved == saved)
        return;
    m_saved = saved;
    emit savedChanged(saved);
}

void Workbook::savedAs(const QString &path)
{
    if (m_path != path) {
        m_path = path;
        emit pathChanged();
    }
    setSaved(true);
}

QString Workbook::sheetNameFrom(const QString &text)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString name;
    for (const QChar c : text)
        name.append(forbidden.contains(c) || c.unicode() < 0x20 ? QLatin1Char('_') : c);
    // Leading apostrophes are removed before the 31-character cut and trailing ones after it,
    // since the cut can leave one at the end. For example, "a/b" gives "a_b", and "''" ends up
    // blank and becomes Sheet1.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    name.truncate(31);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Sheet1");
    return name;
}

QString Workbook::uniqueSheetName(const QString &base) const
{
    auto taken = [this](const QString &candidate) {
        return std::any_of(m_sheets.begin(), m_sheets.end(), [&](const auto &sheet) {
            return sheet->name().compare(candidate, Qt::CaseInsensitive) == 0;
        });
    };
    if (!taken(base))
        return base;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The base is shortened so the name stays within 31 characters. A taken 31-character base
        // becomes its first 27 characters plus " (2)".
        const QString candidate = base.left(31 - suffix.size()) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace spreadsheet
