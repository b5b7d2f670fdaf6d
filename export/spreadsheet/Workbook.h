#pragma once

// The workbook model behind the spreadsheet's automation objects and its
// window: worksheets of cells and chart sheets, in tab order, with the
// "saved" state a spreadsheet keeps (no unsaved changes).

#include "export/spreadsheet/CellValue.h"
#include "export/spreadsheet/Chart.h"
#include "export/spreadsheet/CsvReader.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace spreadsheet
{

class Sheet
{
public:
    enum class Kind { Worksheet, ChartSheet };
    virtual ~Sheet() = default;
    virtual Kind kind() const = 0;
    QString name() const { return m_name; }

protected:
    explicit Sheet(const QString &name) : m_name(name) {}

private:
    friend class Workbook;
    QString m_name;
};

class Worksheet : public Sheet
{
public:
    Worksheet(const QString &name, CsvTable table);
    Kind kind() const override { return Kind::Worksheet; }

    // The used area: the last row and column holding anything.
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return m_columnCount; }
    // The last column holding anything in one row (1-based).
    int cellsInRow(int row) const
    {
        return row >= 1 && row <= rowCount() ? int(m_rows[size_t(row - 1)].size()) : 0;
    }
    // 1-based; an empty cell outside the used area.
    const CellValue &cell(int row, int column) const;
    const CellValue &cell(CellAddress address) const { return cell(address.row, address.column); }
    bool truncatedOnLoad() const { return m_truncated; }

private:
    std::vector<std::vector<CellValue>> m_rows;
    int m_columnCount = 0;
    bool m_truncated = false;
};

class ChartSheet : public Sheet
{
public:
    explicit ChartSheet(const QString &name) : Sheet(name) {}
    Kind kind() const override { return Kind::ChartSheet; }
    // Nothing until the chart wizard has run.
    const std::optional<ChartDefinition> &chart() const { return m_chart; }

private:
    friend class Workbook;
    std::optional<ChartDefinition> m_chart;
};

class Workbook : public QObject
{
    Q_OBJECT

public:
    // A workbook of one worksheet named after the file, as a spreadsheet
    // opens a CSV file. Saved: nothing is changed yet.
    Workbook(const QString &path, CsvTable table);

    // The path the workbook was opened from or last saved to, and its name.
    QString path() const { return m_path; }
    QString name() const;

    const std::vector<std::shared_ptr<Sheet>> &sheets() const { return m_sheets; }
    std::vector<std::shared_ptr<Worksheet>> worksheets() const;
    std::shared_ptr<Worksheet> worksheetNamed(const QString &name) const;
    int indexOf(const Sheet *sheet) const;
    int activeSheetIndex() const { return m_active; }
    void setActiveSheetIndex(int index);

    // A new chart sheet Chart1, Chart2, ... placed before the active sheet
    // and made active, as a spreadsheet adds one.
    std::shared_ptr<ChartSheet> addChartSheet();
    void setChart(ChartSheet &sheet, ChartDefinition chart);

    bool isSaved() const { return m_saved; }
    void setSaved(bool saved);
    // After "Save As": the workbook now is that file, with nothing unsaved.
    void savedAs(const QString &path);

    // A sheet name a spreadsheet accepts, from any text.
    static QString sheetNameFrom(const QString &text);

signals:
    void sheetAdded(int index);
    void chartChanged(int index);
    void savedChanged(bool saved);
    void pathChanged();
    void activeSheetChanged(int index);

private:
    QString uniqueSheetName(const QString &base) const;
    void markChanged() { setSaved(false); }

    QString m_path;
    std::vector<std::shared_ptr<Sheet>> m_sheets;
    int m_active = 0;
    int m_nextChartNumber = 1;
    bool m_saved = true;
};

} // namespace spreadsheet
