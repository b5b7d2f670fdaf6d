#include "analysisview/ChartArea.h"

#include <QChartView>
#include <QLabel>

CChartArea::CChartArea(QChartView *chart, const QString &hint, QWidget *parent)
    : QStackedWidget(parent), m_chart(chart), m_hint(new QLabel(hint))
{
    m_hint->setObjectName(chart->objectName() + QStringLiteral("Hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setMargin(24);
    addWidget(m_hint);
    addWidget(chart);
}

void CChartArea::ShowChart(bool shown)
{
    setCurrentWidget(shown ? static_cast<QWidget *>(m_chart) : m_hint);
}

bool CChartArea::ChartShown() const
{
    return currentWidget() == m_chart;
}
