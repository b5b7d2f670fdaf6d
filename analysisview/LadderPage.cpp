/*
 * Builds the ladder page and draws its chart. SetLadder computes the ladder into the table model,
 * refreshes the name and unit boxes and the empty-chart hint, then redraws the chart. The chart
 * reads the rungs back through Ladder(), so the model must be filled before DrawChart runs. The
 * chart is shown only when there are two rungs or more. Editing either box emits axisChanged
 * carrying both texts.
 */
#include "analysisview/LadderPage.h"

#include "analysisview/ChartArea.h"
#include "analysisview/ChartParts.h"
#include "analysisview/FigureView.h"
#include "analysisview/LadderTableModel.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using analysisview::attach;
using analysisview::axisOf;
using analysisview::hideFromLegend;

namespace
{

const QColor kMeanColour(0x1f, 0x5f, 0xa8);
const QColor kSpreadColour(0x80, 0x80, 0x80);
const QColor kFlatColour(0xf0, 0xb4, 0x00);

// One vertical stroke at x from low to high, kept out of the legend unless named.
void stroke(QChart *chart, double x, double low, double high, const QPen &pen, const QString &name,
            QValueAxis *xAxis, QValueAxis *yAxis)
{
    // Two points at the same x make the vertical stroke.
    auto *line = new QLineSeries;
    line->append(x, low);
    line->append(x, high);
    line->setPen(pen);
    line->setName(name);
    attach(chart, line, xAxis, yAxis);
    // Only the first stroke of each kind is named, so each kind appears once in the legend.
    if (name.isEmpty())
        hideFromLegend(chart, line);
}

} // namespace

CLadderPage::CLadderPage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    auto *nameLabel = new QLabel(QStringLiteral("Ladder &value:"), this);
    m_ctlName = new QLineEdit(this);
    m_ctlName->setObjectName(QStringLiteral("ladderName"));
    m_ctlName->setPlaceholderText(QStringLiteral("Charge, seating depth, arrow weight..."));
    nameLabel->setBuddy(m_ctlName);
    auto *unitLabel = new QLabel(QStringLiteral("u&nit:"), this);
    m_ctlUnit = new QLineEdit(this);
    m_ctlUnit->setObjectName(QStringLiteral("ladderUnit"));
    m_ctlUnit->setPlaceholderText(QStringLiteral("gr, in, mm..."));
    m_ctlUnit->setMaximumWidth(100);
    unitLabel->setBuddy(m_ctlUnit);
    bar->addWidget(nameLabel);
    bar->addWidget(m_ctlName);
    bar->addWidget(unitLabel);
    bar->addWidget(m_ctlUnit);
    bar->addWidget(
        new QLabel(QStringLiteral("(the values themselves are typed in the shot table)"), this));
    bar->addStretch();
    layout->addLayout(bar);
    // Either box sends the whole axis, so an edit to one carries the other's current text with it.
    const auto edited = [this] { emit axisChanged({m_ctlName->text(), m_ctlUnit->text()}); };
    connect(m_ctlName, &QLineEdit::editingFinished, this, edited);
    connect(m_ctlUnit, &QLineEdit::editingFinished, this, edited);

    auto *split = new QSplitter(Qt::Vertical, this);
    m_ctlChart = new QChartView(new QChart);
    m_ctlChart->setObjectName(QStringLiteral("ladderChart"));
    m_ctlChart->setRenderHint(QPainter::Antialiasing);
    m_ctlChartArea = new CChartArea(m_ctlChart, QString(), split);
    m_model = new CLadderTableModel(this);
    m_ctlTable = new CFigureView(split);
    m_ctlTable->setObjectName(QStringLiteral("ladderTable"));
    m_ctlTable->setModel(m_model);
    // Nothing is done to a rung: its cells are picked one or many, as in a sheet.
    m_ctlTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_ctlTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ctlTable->verticalHeader()->setVisible(false);
    m_ctlTable->horizontalHeader()->setStretchLastSection(true);
    split->setSizes({520, 200});
    layout->addWidget(split);
}

const analysis::Ladder &CLadderPage::Ladder() const
{
    return m_model->Ladder();
}

QTableView *CLadderPage::Table() const
{
    return m_ctlTable;
}

void CLadderPage::SetLadder(const QList<analysis::LadderInput> &inputs, const QStringList &names,
                            const notebook::LadderAxis &axis, const QString &velocityUnit,
                            int decimals)
{
    // A box the user is typing in keeps its text, so a refresh arriving mid-edit does not
    // overwrite it.
    if (!m_ctlName->hasFocus())
        m_ctlName->setText(axis.name);
    if (!m_ctlUnit->hasFocus())
        m_ctlUnit->setText(axis.unit);
    // The model must hold the new ladder before the chart is drawn from Ladder() below.
    m_model->Show(analysis::ladder(inputs), names, axis.title(), velocityUnit, decimals);
    m_ctlChartArea->Hint()->setText(
        QStringLiteral("No ladder yet. Type the value each string was shot with (%1) in the "
                       "shot table's \"%2\" column, for two strings or more; name the value "
                       "above.")
            .arg(axis.name.isEmpty() ? QStringLiteral("a charge weight, a seating depth, an "
                                                      "arrow weight")
                                     : axis.name.toLower(),
                 axis.title()));
    DrawChart(axis.title(), velocityUnit);
    // ShowChart gets false below two rungs, the case the hint text above describes.
    m_ctlChartArea->ShowChart(Ladder().rungs.size() >= 2);
}

void CLadderPage::DrawChart(const QString &valueTitle, const QString &velocityUnit)
{
    QChart *chart = m_ctlChart->chart();
    // Every draw starts from an empty chart. Axis titles are set before the early return, so they
    // are current even when nothing is drawn.
    chart->removeAllSeries();
    chart->setTitle(QStringLiteral("Ladder: mean velocity with its 95 % interval and ± 1 SD"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    QValueAxis *x = axisOf(chart, Qt::Horizontal);
    x->setTitleText(valueTitle);
    QValueAxis *y = axisOf(chart, Qt::Vertical);
    y->setTitleText(QStringLiteral("Mean velocity (%1)").arg(velocityUnit));
    const QList<analysis::LadderRung> &rungs = Ladder().rungs;
    if (rungs.size() < 2)
        return;

    // The y range covers each mean ± SD and both interval ends. A missing SD counts as 0, and a
    // missing interval leaves low or high unchanged.
    double low = INFINITY, high = -INFINITY;
    for (const analysis::LadderRung &rung : rungs) {
        const double sd = rung.stats.sd.value_or(0.0);
        low = std::min({low, *rung.stats.mean - sd, rung.meanCi95 ? rung.meanCi95->low : low});
        high = std::max({high, *rung.stats.mean + sd, rung.meanCi95 ? rung.meanCi95->high : high});
    }
    // The range is set here because the flat-stretch shading below reads y->min() and y->max().
    analysisview::niceRange(y, low, high);
    // Half the mean spacing of the values either side, so the end rungs show whole.
    const double margin =
        std::max((rungs.last().value - rungs.first().value) / (rungs.size() - 1) / 2, 1e-9);
    x->setRange(rungs.first().value - margin, rungs.last().value + margin);
    // A tick on every value where they are evenly spaced, else nice ticks.
    double gap = INFINITY;
    // The gap is the smallest rise between neighbouring rungs; equal neighbours are skipped. For
    // 40, 40.5 and 41.5 the gap is 0.5.
    for (int i = 1; i < rungs.size(); ++i) {
        if (rungs.at(i).value > rungs.at(i - 1).value)
            gap = std::min(gap, rungs.at(i).value - rungs.at(i - 1).value);
    }
    // In that example the span 1.5 / 0.5 = 3 is at most 20, so ticks fall every 0.5 from 40. With
    // no rise at all the gap stays infinite, and with more than 20 steps across the span the axis
    // falls back to fixed ticks.
    const bool even = std::isfinite(gap) && (rungs.last().value - rungs.first().value) / gap <= 20;
    x->setTickType(even ? QValueAxis::TicksDynamic : QValueAxis::TicksFixed);
    if (even) {
        x->setTickAnchor(rungs.first().value);
        x->setTickInterval(gap);
    }
    x->setLabelFormat(QStringLiteral("%g"));

    bool named = false;
    // Each stretch is a pair of rung indices. Its band reaches a third of the margin past each end
    // rung and spans the full height of the y axis.
    for (const auto &[first, last] : Ladder().flatStretches) {
        auto *upper = new QLineSeries;
        auto *lower = new QLineSeries;
        const double from = rungs.at(first).value - margin / 3;
        const double to = rungs.at(last).value + margin / 3;
        upper->append(from, y->max());
        upper->append(to, y->max());
        lower->append(from, y->min());
        lower->append(to, y->min());
        analysisview::shade(chart, upper, lower, kFlatColour, 70, x, y);
        if (!named) {
            // The first shading stands in the legend for all of them.
            QAbstractSeries *area = chart->series().last();
            area->setName(QStringLiteral("No measurable change"));
            for (QLegendMarker *marker : chart->legend()->markers(area))
                marker->setVisible(true);
            named = true;
        }
    }
    // As with the shading, only the first SD stroke and the first interval stroke are named.
    bool sdNamed = false, ciNamed = false;
    for (const analysis::LadderRung &rung : rungs) {
        const double mean = *rung.stats.mean;
        if (rung.stats.sd) {
            stroke(chart, rung.value, mean - *rung.stats.sd, mean + *rung.stats.sd,
                   QPen(kSpreadColour, 1.5), sdNamed ? QString() : QStringLiteral("± 1 SD"), x, y);
            sdNamed = true;
        }
        if (rung.meanCi95) {
            stroke(chart, rung.value, rung.meanCi95->low, rung.meanCi95->high,
                   QPen(kMeanColour, 6, Qt::SolidLine, Qt::FlatCap),
                   ciNamed ? QString() : QStringLiteral("95 % interval of the mean"), x, y);
            ciNamed = true;
        }
    }
    // The mean line is added last, so it draws over the strokes and the shading.
    auto *means = new QLineSeries;
    means->setName(QStringLiteral("Mean"));
    for (const analysis::LadderRung &rung : rungs)
        means->append(rung.value, *rung.stats.mean);
    means->setPen(QPen(kMeanColour, 1.5));
    means->setPointsVisible(true);
    attach(chart, means, x, y);
}
