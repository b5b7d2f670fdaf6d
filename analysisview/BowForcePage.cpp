/*
 * A scrolling page that holds a table of bow force curves, a choice of arrow speed source, the
 * force and stiffness charts, and an arrow fit panel. Each bow lives in m_entries and
 * CBowTableModel shows them. Setters check the row, change the entry, then call Refresh. Refresh
 * updates the model, the speed sources and the fit panel, redraws the charts, and shows the charts
 * or the placeholder. String means arrive through SetStringMeans. Bows keep a shot row for their
 * speed, and StringRemoved renumbers it when a string goes away.
 */
#include "analysisview/BowForcePage.h"

#include "analysisview/AlignedCharts.h"
#include "analysisview/BowTableModel.h"
#include "analysisview/ChartArea.h"
#include "analysisview/ChartLegend.h"
#include "analysisview/ChartParts.h"
#include "analysisview/FigureView.h"
#include "analysisview/NumberCellDelegate.h"
#include "analysisview/TableCells.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

using analysis::Quantity;
using analysisview::BowAxis;

CBowForcePage::CBowForcePage(double defaultGrains, QWidget *parent)
    : QScrollArea(parent), m_defaultGrains(defaultGrains)
{
    // On a small screen the page scrolls rather than squeeze its charts
    // until their labels are cut.
    setObjectName(QStringLiteral("bowPage"));
    // The page takes the scroll area's size until the charts' minimum heights stop it, and then it
    // scrolls.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    // The arrow speed's source, the table, the charts.
    auto *speedBar = new QHBoxLayout;
    auto *speedLabel = new QLabel(QStringLiteral("&Arrow speed of the selected bow:"), page);
    m_ctlSpeedSource = new QComboBox(page);
    m_ctlSpeedSource->setObjectName(QStringLiteral("speedSource"));
    m_ctlSpeedSource->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    speedLabel->setBuddy(m_ctlSpeedSource);
    connect(m_ctlSpeedSource, &QComboBox::activated, this, &CBowForcePage::OnSpeedSourceChosen);
    speedBar->addWidget(speedLabel);
    speedBar->addWidget(m_ctlSpeedSource);
    speedBar->addWidget(new QLabel(
        QStringLiteral("(or type it in the table; open a shot CSV file to use a string's mean)"),
        page));
    speedBar->addStretch();
    layout->addLayout(speedBar);

    auto *split = new QSplitter(Qt::Vertical, page);
    // The model is created before the table view that shows it.
    m_model = new CBowTableModel(this);
    m_ctlTable = new CFigureView(split);
    m_ctlTable->setObjectName(QStringLiteral("bowTable"));
    m_ctlTable->setModel(m_model);
    // Installs a number delegate on one column. Units are read through the lambda at each use, so
    // a later SetUnits applies without reinstalling.
    const auto numbers = [this](int column, Quantity quantity) {
        auto *cells = new CNumberCellDelegate(
            quantity, [this] { return m_units; }, m_ctlTable);
        connect(cells, &CNumberCellDelegate::problemChanged, this, &CBowForcePage::typingProblem);
        connect(cells, &CNumberCellDelegate::refused, this, &CBowForcePage::TellNotTaken);
        m_ctlTable->setItemDelegateForColumn(column, cells);
    };
    numbers(CBowTableModel::Grains, Quantity::Mass);
    numbers(CBowTableModel::Speed, Quantity::Velocity);
    // The speed's source and the fit panel are of the bow selected.
    connect(m_ctlTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        FillSpeedSources();
        RefreshFitPanel();
    });
    auto *shortcut =
        new QShortcut(QKeySequence::Delete, m_ctlTable, [this] { RemoveRows({CurrentRow()}); });
    // Fires only while the table or one of its children has focus.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    m_ctlTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ctlTable, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Clicking below the last row gives -1, and no menu appears.
        const int row = m_ctlTable->rowAt(at.y());
        if (row < 0)
            return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("&Remove from the analysis"), this,
                       [this, row] { RemoveRows({row}); });
        menu.exec(m_ctlTable->viewport()->mapToGlobal(at));
    });

    // Built before CreateChartArea, which hands it to the chart area and sets its height.
    m_ctlChart = new QChartView(new QChart);
    m_ctlChart->setObjectName(QStringLiteral("bowChart"));
    m_ctlChart->setRenderHint(QPainter::Antialiasing);
    split->addWidget(CreateChartArea());
    // Starts the table short and the charts tall.
    split->setSizes({110, 670});
    layout->addWidget(split);
    setWidget(page);
    // Runs once with no entries, so the placeholder text shows first.
    Refresh();
}

// Mirrors the bow chart area of the analysis window, wired to this page's entries and methods. The
// table is not widened here.
QWidget *CBowForcePage::CreateChartArea()
{
    auto *area = new QSplitter(Qt::Horizontal);
    auto *charts = new QWidget(area);
    auto *layout = new QVBoxLayout(charts);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QHBoxLayout;
    auto *axisLabel = new QLabel(QStringLiteral("Curves &against"), charts);
    m_ctlAxis = new QComboBox(charts);
    m_ctlAxis->setObjectName(QStringLiteral("bowAxis"));
    m_ctlAxis->addItem(QStringLiteral("draw distance"));
    m_ctlAxis->addItem(QStringLiteral("distance from brace (power stroke)"));
    // Narrower than its longest choice, so that the page fits a small screen.
    m_ctlAxis->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ctlAxis->setMinimumContentsLength(14);
    axisLabel->setBuddy(m_ctlAxis);
    m_ctlNormalised = new QCheckBox(QStringLiteral("&Normalised to peak"), charts);
    m_ctlNormalised->setObjectName(QStringLiteral("bowNormalised"));
    // Reads both controls, so a change to either passes the whole state.
    const auto chosen = [this] {
        SetChartOptions(m_ctlAxis->currentIndex() == 1 ? BowAxis::FromBrace : BowAxis::DrawDistance,
                        m_ctlNormalised->isChecked());
    };
    // SetChartOptions blocks these signals while it sets the controls, so calling it from code
    // does not come back here.
    connect(m_ctlAxis, &QComboBox::currentIndexChanged, this, chosen);
    connect(m_ctlNormalised, &QCheckBox::toggled, this, chosen);
    bar->addWidget(axisLabel);
    bar->addWidget(m_ctlAxis);
    bar->addWidget(m_ctlNormalised);
    bar->addStretch();
    layout->addLayout(bar);

    // The stiffness under the force curve, on the same distances.
    auto *stack = new QSplitter(Qt::Vertical, charts);
    m_ctlChartArea = new CChartArea(
        m_ctlChart,
        QStringLiteral("No bow force curves yet. Open a bow force CSV file that a download wrote "
                       "with \"Open...\", or choose a download in History and press "
                       "\"Open\"."),
        stack, new CChartLegend, Qt::Vertical);
    stack->addWidget(m_ctlChartArea);
    m_ctlStiffnessChart = new QChartView(new QChart, stack);
    m_ctlStiffnessChart->setObjectName(QStringLiteral("stiffnessChart"));
    m_ctlStiffnessChart->setRenderHint(QPainter::Antialiasing);
    // High enough for the title, two labels and the axes' titles whole;
    // below that the page scrolls.
    const int line = fontMetrics().height();
    // Heights follow the font. At 20 px per line the force chart needs 320 px and the stiffness
    // chart 220 px.
    m_ctlChart->setMinimumHeight(16 * line);
    m_ctlStiffnessChart->setMinimumHeight(11 * line);
    stack->setCollapsible(0, false);
    stack->setCollapsible(1, false);
    stack->setSizes({420, 220});
    layout->addWidget(stack);
    for (QChartView *view : {m_ctlChart, m_ctlStiffnessChart})
        analysisview::keepLabelsWhole(view->chart());
    // DrawCharts asks this object to align the two charts after each redraw.
    m_chartsAligned = new CAlignedCharts({m_ctlChart, m_ctlStiffnessChart}, this);

    m_ctlFitPanel = new CArrowFitPanel(area);
    connect(m_ctlFitPanel, &CArrowFitPanel::arrowsChanged, this,
            [this](const QList<CArrowFitPanel::Arrow> &arrows) {
                // When there are no bows SelectedBow is -1, and SetFitArrows ignores it.
                SetFitArrows(SelectedBow(), arrows);
            });
    connect(m_ctlFitPanel, &CArrowFitPanel::arrowEdited, this,
            [this](int row, const CArrowFitPanel::Arrow &arrow) {
                const int bow = SelectedBow();
                // The edited row must still exist in the selected bow's list before it is
                // overwritten.
                if (bow < 0 || row < 0 || row >= m_entries[bow].fitArrows.size())
                    return;
                m_entries[bow].fitArrows[row] = arrow;
                // Drawn once the edit is done: the panel's table is still being set.
                QMetaObject::invokeMethod(this, &CBowForcePage::Refresh, Qt::QueuedConnection);
            });
    connect(m_ctlFitPanel, &CArrowFitPanel::problemChanged, this, &CBowForcePage::typingProblem);
    connect(m_ctlFitPanel, &CArrowFitPanel::refused, this, &CBowForcePage::TellNotTaken);
    area->setStretchFactor(0, 3);
    area->setStretchFactor(1, 2);
    return area;
}

QTableView *CBowForcePage::Table() const
{
    return m_ctlTable;
}

void CBowForcePage::SetUnits(analysis::UnitSystem units)
{
    m_units = units;
    Refresh();
}

// The model is told first, so the table shows new values before the panels and charts follow.
void CBowForcePage::Refresh()
{
    m_model->Changed();
    FillSpeedSources();
    RefreshFitPanel();
    DrawCharts();
    // The chart shows whenever any bow is loaded, even if none is charted. The axes then fall back
    // to 0 to 1.
    m_ctlChartArea->ShowChart(!m_entries.isEmpty());
}

// Means touch only the speed source choice and the fit panel, so the charts are not redrawn.
void CBowForcePage::SetStringMeans(const QList<StringMean> &means)
{
    m_means = means;
    FillSpeedSources();
    RefreshFitPanel();
}

// Keeps each bow's shot link in step with the shot rows. Removing row 2 unlinks a bow that pointed
// at 2 and moves a link at 4 to 3. The stored speed is kept.
void CBowForcePage::StringRemoved(int row)
{
    for (BowCurveEntry &bow : m_entries) {
        if (bow.fpsShotRow == row)
            bow.fpsShotRow = -1;
        else if (bow.fpsShotRow > row)
            --bow.fpsShotRow;
    }
    FillSpeedSources();
}

// Finds a mean by its shot row, not by list position. The pointer is valid until m_means is
// replaced.
const CBowForcePage::StringMean *CBowForcePage::MeanOf(int shotRow) const
{
    const auto found =
        std::find_if(m_means.begin(), m_means.end(),
                     [shotRow](const StringMean &mean) { return mean.row == shotRow; });
    return found == m_means.end() ? nullptr : &*found;
}

// Both canonical paths resolve links and relative parts. Rows must match in count and in each
// exact distance and weight value, so a reread of a changed file counts as a different curve.
bool CBowForcePage::IsOpen(const QString &path, const analysis::BfmCurve &curve) const
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const auto sameRows = [&](const analysis::BfmCurve &other) {
        return std::equal(curve.rows.begin(), curve.rows.end(), other.rows.begin(),
                          other.rows.end(), [](const auto &a, const auto &b) {
                              return a.distance == b.distance && a.weight == b.weight;
                          });
    };
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const BowCurveEntry &entry) {
        return sameRows(entry.curve) && QFileInfo(entry.file).canonicalFilePath() == file;
    });
}

void CBowForcePage::AddCurve(const QString &path, const QString &name,
                             const analysis::BfmCurve &curve)
{
    BowCurveEntry entry;
    entry.file = path;
    entry.name = name;
    entry.curve = curve;
    // Figures are computed once here and reused by the table, charts and fit panel.
    entry.figures = analysis::bowFigures(entry.curve);
    entry.grains = m_defaultGrains;
    m_entries.append(entry);
    m_model->Reset();
    Refresh();
    // Selecting the row fires currentRowChanged, which points the speed source and fit panel at
    // the new bow.
    m_ctlTable->selectRow(int(m_entries.size()) - 1); // the new bow's arrow comes next
}

void CBowForcePage::RemoveRows(QList<int> rows)
{
    // Descending order and no duplicates, so each removal leaves the lower indices valid. {1, 3,
    // 1} becomes {3, 1}.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        // Out-of-range rows are skipped. The entry is removed inside the model's RemoveRow call.
        if (row >= 0 && row < m_entries.size())
            m_model->RemoveRow(row, [this, row] { m_entries.removeAt(row); });
    }
    // One refresh after all removals.
    Refresh();
}

int CBowForcePage::CurrentRow() const
{
    // -1 when the table has no current index.
    return m_ctlTable->currentIndex().isValid() ? m_ctlTable->currentIndex().row() : -1;
}

int CBowForcePage::SelectedBow() const
{
    // Clamps rather than rejects. With 3 bows and no current row it selects bow 0. The result is
    // -1 only when there are no bows.
    return m_entries.isEmpty() ? -1 : std::clamp(CurrentRow(), 0, int(m_entries.size()) - 1);
}

void CBowForcePage::SetCharted(int row, bool charted)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].charted = charted;
    Refresh();
}

void CBowForcePage::SetGrains(int row, double grains)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].grains = grains;
    Refresh();
}

// A typed speed, which may be empty. Clearing the source and shot link makes the combo show "typed
// in the table".
void CBowForcePage::SetArrowSpeed(int row, std::optional<double> fps)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].fps = fps;
    m_entries[row].fpsSource.clear();
    m_entries[row].fpsShotRow = -1;
    Refresh();
}

// Copies the mean's current speed. The shot row is kept so StringRemoved can renumber or unlink
// it.
void CBowForcePage::SetArrowSpeedFromString(int row, int shotRow)
{
    const StringMean *mean = MeanOf(shotRow);
    if (row < 0 || row >= m_entries.size() || !mean)
        return;
    m_entries[row].fps = mean->fps;
    m_entries[row].fpsShotRow = shotRow;
    m_entries[row].fpsSource = mean->place;
    Refresh();
}

void CBowForcePage::SetFitArrows(int row, const QList<CArrowFitPanel::Arrow> &arrows)
{
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries[row].fitArrows = arrows;
    Refresh();
}

void CBowForcePage::AddFitArrowFromString(int row, double grains, int shotRow)
{
    const StringMean *mean = MeanOf(shotRow);
    if (row < 0 || row >= m_entries.size() || !mean)
        return;
    QList<CArrowFitPanel::Arrow> arrows = m_entries[row].fitArrows;
    // The arrow takes the given grains with the string mean's speed and place name.
    arrows.append(CArrowFitPanel::Arrow{grains, mean->fps, mean->place});
    SetFitArrows(row, arrows);
}

// Only the charts depend on these options, so only they are redrawn.
void CBowForcePage::SetChartOptions(BowAxis axis, bool normalised)
{
    m_chartOptions.axis = axis;
    m_chartOptions.normalised = normalised;
    const QSignalBlocker axisQuiet(m_ctlAxis);
    const QSignalBlocker scaleQuiet(m_ctlNormalised);
    m_ctlAxis->setCurrentIndex(axis == BowAxis::FromBrace ? 1 : 0);
    m_ctlNormalised->setChecked(normalised);
    DrawCharts();
}

void CBowForcePage::TellNotTaken(const QString &problem)
{
    emit tell(CNumberCellDelegate::NotTakenText(problem));
}

void CBowForcePage::FillSpeedSources()
{
    // Rebuilt whole on every call. Item data is -1 for typed speeds, otherwise the mean's shot
    // row. The activated signal fires only on user choice, so this refill does not set any speed.
    m_ctlSpeedSource->clear();
    m_ctlSpeedSource->addItem(QStringLiteral("typed in the table"), -1);
    for (const StringMean &mean : m_means) {
        m_ctlSpeedSource->addItem(
            QStringLiteral("mean of %1 (%2 %3)")
                .arg(mean.place, analysisview::shownText(Quantity::Velocity, mean.fps, 1, m_units),
                     analysis::unitName(Quantity::Velocity, m_units)),
            mean.row);
    }
    // Disabled when there are no bows or no string means to choose.
    m_ctlSpeedSource->setEnabled(!m_entries.isEmpty() && m_ctlSpeedSource->count() > 1);
    // The choice shown is that of the selected bow.
    const int bowRow = CurrentRow();
    const int source = bowRow >= 0 && bowRow < m_entries.size() ? m_entries[bowRow].fpsShotRow : -1;
    // findData gives -1 for a link to a string no longer listed, and max turns that into the
    // "typed" item.
    m_ctlSpeedSource->setCurrentIndex(std::max(0, m_ctlSpeedSource->findData(source)));
}

void CBowForcePage::OnSpeedSourceChosen(int index)
{
    // Choosing "typed" carries -1 and changes nothing, leaving the current speed as it is.
    const int shotRow = m_ctlSpeedSource->itemData(index).toInt();
    if (shotRow >= 0)
        SetArrowSpeedFromString(std::max(0, CurrentRow()), shotRow);
}

// Converts the page's string means into the panel's own type. With no bow the panel is disabled,
// shows no arrows and gets 0 energy.
void CBowForcePage::RefreshFitPanel()
{
    const int bow = SelectedBow();
    m_ctlFitPanel->setEnabled(bow >= 0);
    m_ctlFitPanel->ShowArrows(bow >= 0 ? m_entries[bow].fitArrows : QList<CArrowFitPanel::Arrow>(),
                              bow >= 0 ? m_entries[bow].figures.storedEnergyFtLb : 0.0, m_units);
    QList<CArrowFitPanel::StringMean> means;
    for (const StringMean &mean : m_means)
        means.append({mean.place, mean.fps, mean.grains});
    m_ctlFitPanel->SetStringMeans(means);
}

// Only charted rows are drawn, each numbered and coloured by its table row, so hiding some keeps
// the others' labels and colours.
void CBowForcePage::DrawCharts()
{
    QList<analysisview::BowChartCurve> curves;
    for (int row = 0; row < m_entries.size(); ++row) {
        const BowCurveEntry &entry = m_entries[row];
        if (entry.charted)
            curves.append({QStringLiteral("%1: %2").arg(row + 1).arg(entry.name), &entry.curve,
                           &entry.figures, analysisview::seriesColour(row)});
    }
    // Copied before each draw so a SetUnits reaches both charts.
    m_chartOptions.units = m_units;
    analysisview::drawBowForceChart(m_ctlChart->chart(), curves, m_chartOptions);
    analysisview::drawBowStiffnessChart(m_ctlStiffnessChart->chart(), curves, m_chartOptions);
    m_ctlChartArea->UpdateLegend();
    for (QChartView *view : {m_ctlChart, m_ctlStiffnessChart})
        analysisview::fitLabels(view->chart());
    m_chartsAligned->AlignSoon(); // the labels may have changed
}
