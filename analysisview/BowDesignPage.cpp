// The analysis window's bow force view beyond its table: the charts of the
// force curves and their stiffness, their axis and scale, the bow design
// columns of the table, and the arrows of the virtual-mass fit.

#include "analysisview/AnalysisWnd.h"

#include "analysis/BowDesign.h"
#include "analysisview/AlignedCharts.h"
#include "analysisview/ChartArea.h"
#include "analysisview/ChartLegend.h"
#include "analysisview/ChartParts.h"
#include "analysisview/FigureTable.h"
#include "analysisview/TableCells.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using analysis::Quantity;
using analysisview::BowAxis;

namespace
{

// Offsets of the design columns after the table's own columns. BowDesignColumns, being last,
// equals the count of the others.
enum BowDesignColumn { Storage, Hysteresis, LetdownTo, VirtualMass, BowDesignColumns };

} // namespace

// m_ctlBowTable and m_ctlBowChart must already exist, since both are read here. The result is a
// splitter with the charts on the left and the fit panel on the right.
QWidget *CAnalysisWnd::CreateBowChartArea()
{
    // Read before widening, so the design columns are the last four and FillBowDesignColumns
    // writes relative to this index.
    m_bowDesignColumn = m_ctlBowTable->columnCount();
    m_ctlBowTable->setColumnCount(m_bowDesignColumn + BowDesignColumns);

    auto *area = new QSplitter(Qt::Horizontal);
    auto *charts = new QWidget(area);
    auto *layout = new QVBoxLayout(charts);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QHBoxLayout;
    auto *axisLabel = new QLabel(QStringLiteral("Curves &against"), charts);
    m_ctlBowAxis = new QComboBox(charts);
    m_ctlBowAxis->setObjectName(QStringLiteral("bowAxis"));
    m_ctlBowAxis->addItem(QStringLiteral("draw distance"));
    m_ctlBowAxis->addItem(QStringLiteral("distance from brace (power stroke)"));
    // Narrower than its longest choice, so that the page fits a small screen.
    m_ctlBowAxis->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ctlBowAxis->setMinimumContentsLength(14);
    axisLabel->setBuddy(m_ctlBowAxis);
    m_ctlBowNormalised = new QCheckBox(QStringLiteral("&Normalised to peak"), charts);
    m_ctlBowNormalised->setObjectName(QStringLiteral("bowNormalised"));
    // Reads both controls, so a change to either passes the whole state.
    const auto chosen = [this] {
        SetBowChartOptions(m_ctlBowAxis->currentIndex() == 1 ? BowAxis::FromBrace
                                                             : BowAxis::DrawDistance,
                           m_ctlBowNormalised->isChecked());
    };
    // SetBowChartOptions blocks these signals while it sets the controls, so setting them from
    // code does not re-enter chosen.
    connect(m_ctlBowAxis, &QComboBox::currentIndexChanged, this, chosen);
    connect(m_ctlBowNormalised, &QCheckBox::toggled, this, chosen);
    bar->addWidget(axisLabel);
    bar->addWidget(m_ctlBowAxis);
    bar->addWidget(m_ctlBowNormalised);
    bar->addStretch();
    layout->addLayout(bar);

    // The stiffness under the force curve, on the same distances.
    auto *stack = new QSplitter(Qt::Vertical, charts);
    // m_ctlBowChart is placed inside the chart area along with the empty-view text and a vertical
    // legend.
    m_ctlBowChartArea = new CChartArea(
        m_ctlBowChart,
        QStringLiteral("No bow force curves yet. Open a bow force CSV file that a download wrote "
                       "with \"Open...\", or choose a download in History and press "
                       "\"Open\"."),
        stack, new CChartLegend, Qt::Vertical);
    stack->addWidget(m_ctlBowChartArea);
    m_ctlStiffnessChart = new QChartView(new QChart, stack);
    m_ctlStiffnessChart->setObjectName(QStringLiteral("stiffnessChart"));
    m_ctlStiffnessChart->setRenderHint(QPainter::Antialiasing);
    // High enough for the title, two labels and the axes' titles whole;
    // below that the page scrolls.
    const int line = fontMetrics().height();
    // Heights scale with the font's line height. At 20 px per line the force chart needs 320 px
    // and the stiffness chart 220 px.
    m_ctlBowChart->setMinimumHeight(16 * line);
    m_ctlStiffnessChart->setMinimumHeight(11 * line);
    // Neither chart can be collapsed away by dragging the splitter.
    stack->setCollapsible(0, false);
    stack->setCollapsible(1, false);
    stack->setSizes({420, 220});
    layout->addWidget(stack);
    for (QChartView *view : {m_ctlBowChart, m_ctlStiffnessChart})
        analysisview::keepLabelsWhole(view->chart());
    // DrawBowChart asks this object to align the two charts after each redraw.
    m_bowChartsAligned = new CAlignedCharts({m_ctlBowChart, m_ctlStiffnessChart}, this);

    m_ctlFitPanel = new CArrowFitPanel(area);
    connect(m_ctlFitPanel, &CArrowFitPanel::arrowsChanged, this,
            [this](const QList<CArrowFitPanel::Arrow> &arrows) {
                // Replaces the selected bow's arrows. When there are no bows SelectedBow is -1 and
                // SetFitArrows ignores it.
                SetFitArrows(SelectedBow(), arrows);
            });
    connect(m_ctlFitPanel, &CArrowFitPanel::arrowEdited, this,
            [this](int row, const CArrowFitPanel::Arrow &arrow) {
                const int bow = SelectedBow();
                // The edited row must still exist in the selected bow's list.
                if (bow < 0 || row < 0 || row >= m_bows[bow].fitArrows.size())
                    return;
                m_bows[bow].fitArrows[row] = arrow;
                // Drawn once the edit is done.
                QMetaObject::invokeMethod(this, &CAnalysisWnd::Refresh, Qt::QueuedConnection);
            });
    connect(m_ctlFitPanel, &CArrowFitPanel::problemChanged, this, &CAnalysisWnd::ShowTypingProblem);
    connect(m_ctlFitPanel, &CArrowFitPanel::refused, this, &CAnalysisWnd::TellNotTaken);
    // The current cell also moves while the table is being filled. m_bFilling skips the fit panel
    // refresh then.
    connect(m_ctlBowTable, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_bFilling)
            RefreshFitPanel();
    });
    area->setStretchFactor(0, 3);
    area->setStretchFactor(1, 2);
    return area;
}

// Clamps rather than rejects. With 3 bows, a current row of -1 selects bow 0 and a row of 5
// selects bow 2. The result is -1 only when there are no bows.
int CAnalysisWnd::SelectedBow() const
{
    return m_bows.isEmpty() ? -1
                            : std::clamp(m_ctlBowTable->currentRow(), 0, int(m_bows.size()) - 1);
}

// An out-of-range row does nothing. Otherwise the arrows are replaced whole and the window
// refreshed.
void CAnalysisWnd::SetFitArrows(int bowRow, const QList<CArrowFitPanel::Arrow> &arrows)
{
    if (bowRow < 0 || bowRow >= m_bows.size())
        return;
    m_bows[bowRow].fitArrows = arrows;
    Refresh();
}

// Needs valid rows and a shot whose statistics have a mean. The arrow gets the given grains, that
// mean, and a label naming the shot and its string.
void CAnalysisWnd::AddFitArrowFromString(int bowRow, double grains, int shotRow)
{
    if (bowRow < 0 || bowRow >= m_bows.size() || shotRow < 0 || shotRow >= m_shots.size() ||
        !m_shots[shotRow].figures.stats.mean)
        return;
    const ShotEntry &shot = m_shots[shotRow];
    QList<CArrowFitPanel::Arrow> arrows = m_bows[bowRow].fitArrows;
    arrows.append(CArrowFitPanel::Arrow{
        grains, *shot.figures.stats.mean,
        QStringLiteral("%1 string %2").arg(shot.name).arg(shot.string.number)});
    SetFitArrows(bowRow, arrows);
}

// Stores the options before touching the controls. Their signals are blocked while they are set,
// so code can call this without the chosen handler calling it again.
void CAnalysisWnd::SetBowChartOptions(BowAxis axis, bool normalised)
{
    m_bowChart.axis = axis;
    m_bowChart.normalised = normalised;
    const QSignalBlocker axisQuiet(m_ctlBowAxis);
    const QSignalBlocker scaleQuiet(m_ctlBowNormalised);
    m_ctlBowAxis->setCurrentIndex(axis == BowAxis::FromBrace ? 1 : 0);
    m_ctlBowNormalised->setChecked(normalised);
    DrawBowChart();
}

// Headers and cells are placed at m_bowDesignColumn plus each enum offset.
void CAnalysisWnd::FillBowDesignColumns()
{
    const auto header = [this](int column, const QString &text) {
        m_ctlBowTable->setHorizontalHeaderItem(m_bowDesignColumn + column,
                                               new QTableWidgetItem(text));
    };
    header(Storage, QStringLiteral("Storage factor"));
    header(Hysteresis, QStringLiteral("Hysteresis (%)"));
    header(LetdownTo, QStringLiteral("Let down to (%1)").arg(Unit(Quantity::Length)));
    header(VirtualMass, QStringLiteral("Virtual mass (%1)").arg(Unit(Quantity::Mass)));
    // Metric shows virtual mass to 2 decimals, other systems to 1.
    const bool metric = m_units == analysis::UnitSystem::Metric;
    for (int row = 0; row < m_bows.size(); ++row) {
        const BowEntry &entry = m_bows[row];
        // When there is no hysteresis, both the hysteresis and let-down columns get an empty
        // optional.
        const auto loop = analysis::hysteresis(entry.curve, entry.figures);
        // When the arrows give no fit, the virtual-mass column gets an empty optional.
        const auto fit = CArrowFitPanel::Fit(entry.fitArrows).fit;
        const auto set = [&](int column, const QString &text) {
            m_ctlBowTable->PutItem(row, m_bowDesignColumn + column, analysisview::figureCell(text));
        };
        set(Storage,
            analysisview::fixedText(analysis::storageFactor(entry.curve, entry.figures), 3));
        set(Hysteresis, analysisview::fixedText(loop ? std::optional(loop->pct) : std::nullopt, 1));
        set(LetdownTo,
            Show(Quantity::Length, loop ? std::optional(loop->letdownToIn) : std::nullopt, 1));
        set(VirtualMass,
            Show(Quantity::Mass, fit ? std::optional(fit->virtualMassGr) : std::nullopt,
                 metric ? 2 : 1));
    }
}

// With no bow the panel is disabled, shows no arrows and gets 0 stored energy.
void CAnalysisWnd::RefreshFitPanel()
{
    const int bow = SelectedBow();
    m_ctlFitPanel->setEnabled(bow >= 0);
    m_ctlFitPanel->ShowArrows(bow >= 0 ? m_bows[bow].fitArrows : QList<CArrowFitPanel::Arrow>(),
                              bow >= 0 ? m_bows[bow].figures.storedEnergyFtLb : 0.0, m_units);
    QList<CArrowFitPanel::StringMean> means;
    // Only shots whose statistics have a mean are offered.
    for (const ShotEntry &shot : m_shots) {
        if (shot.figures.stats.mean)
            means.append({QStringLiteral("%1 string %2").arg(shot.name).arg(shot.string.number),
                          *shot.figures.stats.mean, shot.grains});
    }
    m_ctlFitPanel->SetStringMeans(means);
}

// Only charted rows are drawn. Each curve is numbered and coloured by its table row, so hiding
// rows keeps the others' labels and colours. With rows 0 and 2 charted, the curves read "1: …" and
// "3: …".
void CAnalysisWnd::DrawBowChart()
{
    QList<analysisview::BowChartCurve> curves;
    for (int row = 0; row < m_bows.size(); ++row) {
        const BowEntry &entry = m_bows[row];
        if (entry.charted)
            curves.append({QStringLiteral("%1: %2").arg(row + 1).arg(entry.name), &entry.curve,
                           &entry.figures, analysisview::seriesColour(row)});
    }
    // Copied before drawing so a unit change reaches both charts.
    m_bowChart.units = m_units;
    analysisview::drawBowForceChart(m_ctlBowChart->chart(), curves, m_bowChart);
    analysisview::drawBowStiffnessChart(m_ctlStiffnessChart->chart(), curves, m_bowChart);
    m_ctlBowChartArea->UpdateLegend();
    for (QChartView *view : {m_ctlBowChart, m_ctlStiffnessChart})
        analysisview::fitLabels(view->chart());
    m_bowChartsAligned->AlignSoon(); // the labels may have changed
}
