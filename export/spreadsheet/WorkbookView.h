#pragma once

// One workbook in the spreadsheet window: a tab per sheet, a worksheet as a
// read-only table of its cells, a chart sheet as its chart. Follows the
// workbook as sheets are added and charts drawn.

#include <QTabWidget>
#include <memory>

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
QT_END_NAMESPACE

namespace spreadsheet
{

class Workbook;

class WorkbookView : public QTabWidget
{
    Q_OBJECT

public:
    explicit WorkbookView(std::shared_ptr<Workbook> workbook, QWidget *parent = nullptr);

    const std::shared_ptr<Workbook> &workbook() const { return m_workbook; }
    // The chart shown on the tab of a chart sheet; nullptr for a worksheet.
    QChart *chartAt(int index) const;

private:
    void insertSheetTab(int index);
    void showChart(int index);

    std::shared_ptr<Workbook> m_workbook;
    bool m_insertingTab = false;
};

} // namespace spreadsheet
