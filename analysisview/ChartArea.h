#pragma once

// A view's chart, or, while there is nothing to draw, a line saying what to
// do instead of empty axes.

#include <QStackedWidget>

class QChartView;
class QLabel;

class CChartArea : public QStackedWidget
{
    Q_OBJECT

public:
    // Takes the chart view; the hint is shown while the chart is not.
    CChartArea(QChartView *chart, const QString &hint, QWidget *parent = nullptr);

    void ShowChart(bool shown);
    bool ChartShown() const;
    QLabel *Hint() const { return m_hint; }

private:
    QChartView *m_chart;
    QLabel *m_hint;
};
