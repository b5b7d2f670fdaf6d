#include "analysisview/AlignedCharts.h"

#include <QChart>
#include <QChartView>

#include <algorithm>
#include <cmath>

namespace
{

// The least margin either side of a chart.
constexpr int kMargin = 4;

} // namespace

CAlignedCharts::CAlignedCharts(const QList<QChartView *> &views, QObject *parent) : QObject(parent)
{
    for (QChartView *view : views) {
        m_views << view;
        connect(view->chart(), &QChart::plotAreaChanged, this, &CAlignedCharts::AlignSoon);
    }
}

void CAlignedCharts::AlignSoon()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            Align();
        },
        Qt::QueuedConnection);
}

void CAlignedCharts::Align()
{
    QList<QChartView *> shown;
    for (QChartView *view : std::as_const(m_views)) {
        if (view && view->isVisible() && view->chart()->plotArea().isValid())
            shown << view;
    }
    if (shown.size() < 2)
        return;
    // What each chart needs left and right of its plot area besides its
    // margins (its axis, its labels), measured from the window's left edge
    // and from its view's right edge; all get the room the widest needs.
    QWidget *window = shown.first()->window();
    QList<double> lefts, rights;
    double left = 0, right = 0;
    for (QChartView *view : shown) {
        const QChart *chart = view->chart();
        const double offset = view->mapTo(window, QPoint()).x();
        const QRectF plot = chart->plotArea();
        lefts << offset + plot.left() - chart->margins().left();
        rights << chart->size().width() - plot.right() - chart->margins().right();
        left = std::max(left, lefts.last() + kMargin);
        right = std::max(right, rights.last() + kMargin);
    }
    for (int i = 0; i < shown.size(); ++i) {
        QChart *chart = shown.at(i)->chart();
        QMargins margins = chart->margins();
        margins.setLeft(int(std::lround(left - lefts.at(i))));
        margins.setRight(int(std::lround(right - rights.at(i))));
        if (margins != chart->margins())
            chart->setMargins(margins);
    }
}
