/*
 * Shows one Workbook as tabs along the bottom, with one page per sheet, built in sheet order and
 * kept in step through the workbook's signals. sheetAdded inserts a page, chartChanged rebuilds a
 * chart page, and activeSheetChanged selects a tab, while the user's choice of a tab goes back to
 * the workbook as its active sheet. Worksheet pages are read-only table views over a private
 * model. Chart pages are chart views whose chart comes from createChart.
 */
#include "export/spreadsheet/WorkbookView.h"

#include "export/spreadsheet/ChartRenderer.h"
#include "export/spreadsheet/Workbook.h"

#include <QAbstractTableModel>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QTableView>

namespace spreadsheet
{

namespace
{
// The cells of a worksheet, read-only, with column letters and row numbers.
class WorksheetTableModel : public QAbstractTableModel
{
public:
    WorksheetTableModel(std::shared_ptr<Worksheet> sheet, QObject *parent)
        : QAbstractTableModel(parent), m_sheet(std::move(sheet))
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A valid parent would mean a child of a cell, and a flat table has none. The padding
        // shows at least 30 rows, and past the data Worksheet::cell gives empty values.
        return parent.isValid() ? 0 : std::max(m_sheet->rowCount(), MinimumRows);
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : std::max(m_sheet->columnCount(), MinimumColumns);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Model indexes are 0-based and sheet cells are 1-based, so view row 0, column 0 reads
        // cell (1,1).
        const CellValue &cell = m_sheet->cell(index.row() + 1, index.column() + 1);
        if (role == Qt::DisplayRole)
            return displayText(cell);
        if (role == Qt::TextAlignmentRole) {
            // Numbers to the right, text to the left, as in a spreadsheet.
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (isNumberCell(cell) ? Qt::AlignRight : Qt::AlignLeft));
        }
        return QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        return orientation == Qt::Horizontal ? columnName(section + 1)
                                             : QString::number(section + 1);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // ItemIsEditable is left out, so cells can be selected but not edited.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    // A worksheet looks like one even when the file was small.
    static constexpr int MinimumRows = 30;
    static constexpr int MinimumColumns = 10;
    std::shared_ptr<Worksheet> m_sheet;
};
} // namespace

WorkbookView::WorkbookView(std::shared_ptr<Workbook> workbook, QWidget *parent)
    : QTabWidget(parent), m_workbook(std::move(workbook))
{
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
    for (int i = 0; i < int(m_workbook->sheets().size()); ++i)
        insertSheetTab(i);
    // The tab is selected before currentChanged is connected, so building the tabs does not write
    // back to the workbook.
    setCurrentIndex(m_workbook->activeSheetIndex());

    connect(m_workbook.get(), &Workbook::sheetAdded, this, &WorkbookView::insertSheetTab);
    connect(m_workbook.get(), &Workbook::chartChanged, this, &WorkbookView::showChart);
    // No loop arises, because setActiveSheetIndex ignores the index it already holds.
    connect(m_workbook.get(), &Workbook::activeSheetChanged, this, &QTabWidget::setCurrentIndex);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        // Inserting a tab moves the current index; only the user's choice
        // of a tab makes a sheet active.
        if (!m_insertingTab)
            m_workbook->setActiveSheetIndex(index);
    });
}

QChart *WorkbookView::chartAt(int index) const
{
    auto *view = qobject_cast<QChartView *>(widget(index));
    return view ? view->chart() : nullptr;
}

void WorkbookView::insertSheetTab(int index)
{
    // The index from sheetAdded is the sheet's position in the workbook, so tab order matches
    // sheet order.
    const auto &sheet = m_workbook->sheets()[size_t(index)];
    QWidget *page = nullptr;
    if (sheet->kind() == Sheet::Kind::Worksheet) {
        auto *table = new QTableView;
        // The model is a child of the table and is deleted with it.
        table->setModel(new WorksheetTableModel(std::static_pointer_cast<Worksheet>(sheet), table));
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
        page = table;
    } else {
        auto *view = new QChartView(new QChart);
        view->setRenderHint(QPainter::Antialiasing);
        page = view;
    }
    page->setObjectName(sheet->name());
    // Inserting the first tab, or one before the current tab, changes the current index, and
    // currentChanged is emitted from inside insertTab.
    m_insertingTab = true;
    insertTab(index, page, sheet->name());
    m_insertingTab = false;
    // The chart is drawn after insertion because showChart finds the page through widget(index).
    if (sheet->kind() == Sheet::Kind::ChartSheet)
        showChart(index);
}

void WorkbookView::showChart(int index)
{
    auto *view = qobject_cast<QChartView *>(widget(index));
    const auto *sheet = dynamic_cast<const ChartSheet *>(m_workbook->sheets()[size_t(index)].get());
    // Returns for a worksheet page, whose widget is a table and whose sheet is no ChartSheet.
    if (!view || !sheet)
        return;
    QChart *old = view->chart();
    // A chart sheet without a definition shows an empty chart.
    view->setChart(sheet->chart() ? createChart(*sheet->chart()) : new QChart);
    delete old; // the view gives up the old chart without deleting it
}

} // namespace spreadsheet
