#pragma once

// A view's chart, with its legend beside it when it has one of its own, or,
// while there is nothing to draw, a line saying what to do instead of empty
// axes. It draws the chart with its whole legend for a saved picture.

#include <QStackedWidget>

class CChartLegend;
class QChartView;
class QLabel;
class QPainter;

class CChartArea : public QStackedWidget
{
    Q_OBJECT

public:
    // Takes the chart view (and the legend, if any, to its right or below
    // it); the hint is shown while the chart is not.
    CChartArea(QChartView *chart, const QString &hint, QWidget *parent = nullptr,
               CChartLegend *legend = nullptr, Qt::Orientation legendSide = Qt::Horizontal);

    void ShowChart(bool shown);
    bool ChartShown() const;
    QLabel *Hint() const { return m_hint; }
    CChartLegend *Legend() const { return m_legend; }
    // The legend's entries taken from the chart again, after it was drawn.
    void UpdateLegend();

    // The picture of the chart at `chartSize` (as the screen shows it when
    // that is its size there) with every entry of its legend to its right.
    QSize PictureSize(QSize chartSize) const;
    void Paint(QPainter &painter, QSize chartSize) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A legend at the right as wide as its widest entry, up to a share of
    // the area; the user may change it until the area's size changes.
    void WidenLegend();

    QChartView *m_chart;
    CChartLegend *m_legend;
    QWidget *m_shown; // the chart, or the chart and its legend
    bool m_legendBelow = false;
    int m_legendWidth = 0; // the whole legend's width when last widened
    QLabel *m_hint;
};
