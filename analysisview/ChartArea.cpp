/*
 * Holds a chart in a stack of two pages: a hint label, and the chart with its legend if it has
 * one. The legend sits beside the chart in a splitter or under it in a column. `ShowChart`
 * switches between the pages, and `UpdateLegend` must be called after the chart is drawn so the
 * legend copies its entries. For saved pictures, `PictureSize` and `Paint` draw the chart with the
 * whole legend to its right.
 */
#include "analysisview/ChartArea.h"

#include "analysisview/ChartLegend.h"

#include <QChartView>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

CChartArea::CChartArea(QChartView *chart, const QString &hint, QWidget *parent,
                       CChartLegend *legend, Qt::Orientation legendSide)
    : QStackedWidget(parent), m_chart(chart), m_legend(legend), m_shown(chart),
      m_hint(new QLabel(hint))
{
    m_hint->setObjectName(chart->objectName() + QStringLiteral("Hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setMargin(24);
    addWidget(m_hint);
    if (legend && legendSide == Qt::Horizontal) {
        // At the right the user can widen the legend or the chart.
        auto *split = new QSplitter(Qt::Horizontal);
        split->addWidget(chart);
        split->addWidget(legend);
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 0);
        split->setCollapsible(0, false);
        // Resizes of the splitter reach `eventFilter`, which sets the legend's width again.
        split->installEventFilter(this);
        m_shown = split;
    } else if (legend) {
        // Below, as high as its entries (a few, then it scrolls).
        m_shown = new QWidget;
        auto *column = new QVBoxLayout(m_shown);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(chart, 1);
        column->addWidget(legend);
        m_legendBelow = true;
    }
    if (legend)
        legend->setObjectName(chart->objectName() + QStringLiteral("Legend"));
    addWidget(m_shown);
}

void CChartArea::ShowChart(bool shown)
{
    setCurrentWidget(shown ? m_shown : m_hint);
}

bool CChartArea::ChartShown() const
{
    return currentWidget() == m_shown;
}

void CChartArea::UpdateLegend()
{
    if (!m_legend)
        return;
    m_legend->ShowEntriesOf(m_chart->chart());
    // A legend below gets a fixed height for up to four entries; beyond that it scrolls.
    if (m_legendBelow)
        m_legend->setFixedHeight(m_legend->HeightFor(4));
    else if (m_legend->sizeHint().width() != m_legendWidth)
        WidenLegend();
}

bool CChartArea::eventFilter(QObject *watched, QEvent *event)
{
    // (The chart's page is resized when shown, not with the area.)
    if (watched == m_shown && event->type() == QEvent::Resize)
        WidenLegend();
    return QStackedWidget::eventFilter(watched, event);
}

void CChartArea::WidenLegend()
{
    // The cast holds because this is only reached with a legend at the right, where `m_shown` is
    // the splitter.
    auto *split = static_cast<QSplitter *>(m_shown);
    m_legendWidth = m_legend->sizeHint().width();
    const int total = split->width() - split->handleWidth();
    // The legend may take at most 45% of the area. For example, a splitter 805 wide with a 5-pixel
    // handle leaves 800: a legend wanting 200 gets 200 and the chart 600, and one wanting 500 is
    // held to 360.
    const int legend = std::min(m_legendWidth, total * 9 / 20);
    split->setSizes({total - legend, legend});
}

QSize CChartArea::PictureSize(QSize chartSize) const
{
    // With no legend entries the picture is just the chart.
    if (!m_legend || m_legend->count() == 0)
        return chartSize;
    const QSize legend = m_legend->WholeSize();
    return QSize(chartSize.width() + legend.width(), std::max(chartSize.height(), legend.height()));
}

void CChartArea::Paint(QPainter &painter, QSize chartSize) const
{
    painter.fillRect(QRect(QPoint(0, 0), PictureSize(chartSize)), Qt::white);
    // The chart is drawn stretched to exactly `chartSize`, and the legend is drawn from its right
    // edge.
    m_chart->render(&painter, QRectF(QPointF(0, 0), chartSize), QRect(), Qt::IgnoreAspectRatio);
    if (m_legend && m_legend->count() > 0)
        m_legend->PaintWhole(painter, QPoint(chartSize.width(), 0));
}
