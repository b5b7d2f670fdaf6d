#pragma once

// Charts drawn one over the other on the same horizontal values (the force
// curves and their stiffness): their plot areas start and end at the same
// place on the screen, whatever the width of each chart's vertical labels.
// The chart with the narrower labels gets the wider margin; again whenever
// a plot area moves (a new size, labels drawn anew).

#include <QList>
#include <QObject>
#include <QPointer>

class QChartView;

class CAlignedCharts : public QObject
{
public:
    CAlignedCharts(const QList<QChartView *> &views, QObject *parent);

    // Once the charts are laid out again.
    void AlignSoon();

private:
    void Align();

    QList<QPointer<QChartView>> m_views;
    bool m_pending = false;
};
