#include "analysisview/AnalysisWnd.h"

#include "platform/ModalHost.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using analysis::Quantity;
using analysis::UnitSystem;

namespace
{

enum ShotColumn {
    ShotChart,
    ShotFile,
    ShotString,
    ShotCount,
    ShotMean,
    ShotSd,
    ShotEs,
    ShotMin,
    ShotMax,
    ShotGrains,
    ShotEnergy,
    ShotMomentum,
    ShotPowerFactor,
    ShotColumns
};

enum BowColumn {
    BowChart,
    BowFile,
    BowSamples,
    BowPeak,
    BowPeakAt,
    BowFullDraw,
    BowHolding,
    BowLetoff,
    BowStored,
    BowStoredPerPeak,
    BowGrains,
    BowSpeed,
    BowArrowEnergy,
    BowEfficiency,
    BowColumns
};

// Colours that stay apart when several strings or curves are drawn together.
QColor seriesColour(int index)
{
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                     QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                     QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
    return colours[index % int(std::size(colours))];
}

QTableWidgetItem *readOnly(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem *editable(const QString &text)
{
    auto *item = readOnly(text);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setToolTip(QStringLiteral("Type the weight"));
    return item;
}

QTableWidgetItem *chartBox(bool charted, const QColor &colour)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(charted ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::DecorationRole, colour);
    return item;
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

void hideFromLegend(QChart *chart, QAbstractSeries *series)
{
    for (QLegendMarker *marker : chart->legend()->markers(series))
        marker->setVisible(false);
}

// The chart's axis in that direction, made on first use. The axes stay for
// the chart's life and only the series are replaced: axes taken out of a
// shown chart can leave their labels behind.
QValueAxis *axisOf(QChart *chart, Qt::Orientation orientation)
{
    if (auto *axis = qobject_cast<QValueAxis *>(chart->axes(orientation).value(0)))
        return axis;
    auto *axis = new QValueAxis;
    chart->addAxis(axis, orientation == Qt::Horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    return axis;
}

void attach(QChart *chart, QAbstractSeries *series, QValueAxis *x, QValueAxis *y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

// Rounds an axis out to whole steps so that its labels read well.
// Fills the area between two edges in a light tint of the colour; the
// area is drawn on the axes but kept out of the legend.
void shade(QChart *chart, QLineSeries *upper, QLineSeries *lower, QColor colour, int alpha,
           QValueAxis *x, QValueAxis *y)
{
    auto *area = new QAreaSeries(upper, lower);
    upper->setParent(area); // the area does not own its edges
    lower->setParent(area);
    colour.setAlpha(alpha);
    area->setBrush(colour);
    area->setPen(Qt::NoPen);
    attach(chart, area, x, y);
    hideFromLegend(chart, area);
}

void niceRange(QValueAxis *axis, double low, double high)
{
    if (!(high > low)) {
        low -= 1.0;
        high += 1.0;
    }
    axis->setRange(low, high);
    axis->setTickCount(9);
    axis->applyNiceNumbers();
}

QString csvField(QString text)
{
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))) {
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

} // namespace

CAnalysisWnd::CAnalysisWnd(double defaultGrains, QWidget *parent)
    : QMainWindow(parent), m_defaultGrains(defaultGrains)
{
    setObjectName(QStringLiteral("AnalysisWnd"));
    setWindowTitle(QStringLiteral("Quorvel Analysis"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    CreateControls();
    Refresh();
    resize(1100, 760);
}

CAnalysisWnd::~CAnalysisWnd() = default;

void CAnalysisWnd::CreateControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *bar = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("&Open CSV..."), central);
    connect(open, &QPushButton::clicked, this, &CAnalysisWnd::OnOpen);
    bar->addWidget(open);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("&Units:"), central));
    m_ctlUnits = new QComboBox(central);
    m_ctlUnits->setObjectName(QStringLiteral("units"));
    m_ctlUnits->addItem(QStringLiteral("As the unit gives them (fps, lb, in, grains, ft·lb)"));
    m_ctlUnits->addItem(QStringLiteral("Metric (m/s, kg, cm, g, J)"));
    static_cast<QLabel *>(bar->itemAt(bar->count() - 1)->widget())->setBuddy(m_ctlUnits);
    connect(m_ctlUnits, &QComboBox::currentIndexChanged, this, [this](int index) {
        SetUnitSystem(index == 1 ? UnitSystem::Metric : UnitSystem::Unit);
    });
    bar->addWidget(m_ctlUnits);
    bar->addStretch();
    m_ctlExportTable = new QPushButton(QStringLiteral("Export &table..."), central);
    connect(m_ctlExportTable, &QPushButton::clicked, this, &CAnalysisWnd::OnExportTable);
    m_ctlSaveChart = new QPushButton(QStringLiteral("Save &chart..."), central);
    connect(m_ctlSaveChart, &QPushButton::clicked, this, &CAnalysisWnd::OnSaveChart);
    bar->addWidget(m_ctlExportTable);
    bar->addWidget(m_ctlSaveChart);
    m_ctlCompare = CreateCompareButton(central);
    bar->insertWidget(1, m_ctlCompare);
    layout->addLayout(bar);

    m_ctlViews = new QTabWidget(central);
    layout->addWidget(m_ctlViews);

    // Shot strings: the table over the chart.
    auto *shotSplit = new QSplitter(Qt::Vertical);
    m_ctlShotTable = new QTableWidget(0, ShotColumns, shotSplit);
    m_ctlShotTable->setObjectName(QStringLiteral("shotTable"));
    m_ctlShotChart = new QChartView(new QChart, shotSplit);
    m_ctlShotChart->setObjectName(QStringLiteral("shotChart"));
    m_ctlShotChart->setRenderHint(QPainter::Antialiasing);
    // Room for the chart first: a few rows of the table show its figures.
    shotSplit->setSizes({220, 560});
    m_ctlViews->addTab(shotSplit, QStringLiteral("&Shot strings"));
    connect(m_ctlShotTable, &QTableWidget::itemChanged, this, &CAnalysisWnd::OnShotItemChanged);

    // Bow force: the arrow speed's source, the table, the chart.
    auto *bowPage = new QWidget;
    auto *bowLayout = new QVBoxLayout(bowPage);
    bowLayout->setContentsMargins(0, 0, 0, 0);
    auto *speedBar = new QHBoxLayout;
    auto *speedLabel = new QLabel(QStringLiteral("&Arrow speed of the selected bow:"), bowPage);
    m_ctlSpeedSource = new QComboBox(bowPage);
    m_ctlSpeedSource->setObjectName(QStringLiteral("speedSource"));
    m_ctlSpeedSource->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    speedLabel->setBuddy(m_ctlSpeedSource);
    connect(m_ctlSpeedSource, &QComboBox::activated, this, &CAnalysisWnd::OnSpeedSourceChosen);
    speedBar->addWidget(speedLabel);
    speedBar->addWidget(m_ctlSpeedSource);
    speedBar->addWidget(new QLabel(
        QStringLiteral("(or type it in the table; open a shot CSV file to use a string's mean)"),
        bowPage));
    speedBar->addStretch();
    bowLayout->addLayout(speedBar);
    auto *bowSplit = new QSplitter(Qt::Vertical, bowPage);
    m_ctlBowTable = new QTableWidget(0, BowColumns, bowSplit);
    m_ctlBowTable->setObjectName(QStringLiteral("bowTable"));
    m_ctlBowChart = new QChartView(new QChart, bowSplit);
    m_ctlBowChart->setObjectName(QStringLiteral("bowChart"));
    m_ctlBowChart->setRenderHint(QPainter::Antialiasing);
    bowSplit->setSizes({160, 620});
    bowLayout->addWidget(bowSplit);
    m_ctlViews->addTab(bowPage, QStringLiteral("&Bow force"));
    connect(m_ctlBowTable, &QTableWidget::itemChanged, this, &CAnalysisWnd::OnBowItemChanged);
    connect(m_ctlBowTable, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_bFilling)
            FillSpeedSources();
    });

    m_ctlViews->addTab(CreateHistoryPage(), QStringLiteral("&History"));
    connect(m_ctlViews, &QTabWidget::currentChanged, this, &CAnalysisWnd::OnViewChanged);

    for (QTableWidget *table : {m_ctlShotTable, m_ctlBowTable}) {
        table->verticalHeader()->setVisible(false);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    // Two strings are selected to be compared.
    m_ctlShotTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_ctlShotTable, &QTableWidget::itemSelectionChanged, this,
            [this] { m_ctlCompare->setEnabled(SelectedShotRows().size() == 2); });
    setCentralWidget(central);
}

bool CAnalysisWnd::OpenFile(const QString &path, const QString &label)
{
    const QString name = label.isEmpty() ? fileName(path) : label;
    const analysis::DownloadCsv file = analysis::readDownloadCsv(path);
    QString problem;
    if (!file.isValid())
        problem = QStringLiteral("%1 is not a CSV file written by a download: %2")
                      .arg(QDir::toNativeSeparators(path), file.error);
    else if (file.kind == analysis::CsvKind::Bfm && file.curve.rows.isEmpty())
        problem = QStringLiteral("%1 holds no bow force curve").arg(QDir::toNativeSeparators(path));
    if (!problem.isEmpty()) {
        platform::MessageBoxA(problem, windowTitle(), platform::MB_ICONEXCLAMATION);
        return false;
    }

    if (file.kind == analysis::CsvKind::Shots) {
        for (const analysis::ShotString &string : file.strings) {
            ShotEntry entry;
            entry.file = path;
            entry.name = name;
            entry.string = string;
            entry.stats = analysis::stringStatistics(string.velocities);
            entry.grains = m_defaultGrains;
            entry.charted = entry.stats.n > 0;
            m_shots.append(entry);
        }
        ShowView(ShotView);
    } else {
        BowEntry entry;
        entry.file = path;
        entry.name = name;
        entry.curve = file.curve;
        entry.figures = analysis::bowFigures(file.curve);
        entry.grains = m_defaultGrains;
        m_bows.append(entry);
        ShowView(BowView);
    }
    setWindowFilePath(path);
    Refresh();
    if (file.kind == analysis::CsvKind::Bfm)
        m_ctlBowTable->selectRow(int(m_bows.size()) - 1); // the new bow's arrow comes next
    return true;
}

void CAnalysisWnd::SetUnitSystem(UnitSystem system)
{
    m_units = system;
    const int index = system == UnitSystem::Metric ? 1 : 0;
    if (m_ctlUnits->currentIndex() != index)
        m_ctlUnits->setCurrentIndex(index); // comes back here
    Refresh();
}

void CAnalysisWnd::ShowView(View view)
{
    m_ctlViews->setCurrentIndex(view);
}

CAnalysisWnd::View CAnalysisWnd::CurrentView() const
{
    return m_ctlViews->currentIndex() == BowView ? BowView : ShotView;
}

void CAnalysisWnd::OnViewChanged(int index)
{
    // The table and the chart buttons belong to the two analysis views.
    const bool history = index == kHistoryTab;
    m_ctlExportTable->setEnabled(!history);
    m_ctlSaveChart->setEnabled(!history);
    if (history)
        RefreshHistory();
}

void CAnalysisWnd::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (HistoryShown())
        RefreshHistory();
}

void CAnalysisWnd::SetGrains(View view, int row, double grains)
{
    if (view == ShotView && row >= 0 && row < m_shots.size())
        m_shots[row].grains = grains;
    else if (view == BowView && row >= 0 && row < m_bows.size())
        m_bows[row].grains = grains;
    Refresh();
}

void CAnalysisWnd::SetArrowSpeed(int bowRow, std::optional<double> fps)
{
    if (bowRow < 0 || bowRow >= m_bows.size())
        return;
    m_bows[bowRow].fps = fps;
    m_bows[bowRow].fpsSource.clear();
    m_bows[bowRow].fpsShotRow = -1;
    Refresh();
}

void CAnalysisWnd::SetArrowSpeedFromString(int bowRow, int shotRow)
{
    if (bowRow < 0 || bowRow >= m_bows.size() || shotRow < 0 || shotRow >= m_shots.size() ||
        !m_shots[shotRow].stats.mean)
        return;
    const ShotEntry &shot = m_shots[shotRow];
    m_bows[bowRow].fps = *shot.stats.mean;
    m_bows[bowRow].fpsShotRow = shotRow;
    m_bows[bowRow].fpsSource =
        QStringLiteral("%1 string %2").arg(shot.name).arg(shot.string.number);
    Refresh();
}

QTableWidget *CAnalysisWnd::Table(View view) const
{
    return view == ShotView ? m_ctlShotTable : m_ctlBowTable;
}

QChartView *CAnalysisWnd::ChartView(View view) const
{
    return view == ShotView ? m_ctlShotChart : m_ctlBowChart;
}

QString CAnalysisWnd::Unit(Quantity quantity) const
{
    return analysis::unitName(quantity, m_units);
}

QString CAnalysisWnd::Show(Quantity quantity, std::optional<double> value, int decimals) const
{
    if (!value)
        return QString();
    return QString::number(analysis::convert(quantity, *value, m_units), 'f', decimals);
}

void CAnalysisWnd::Refresh()
{
    m_bFilling = true;
    FillShotTable();
    FillBowTable();
    FillSpeedSources();
    m_bFilling = false;
    DrawShotChart();
    DrawBowChart();
}

void CAnalysisWnd::FillShotTable()
{
    const QString v = Unit(Quantity::Velocity);
    m_ctlShotTable->setHorizontalHeaderLabels(
        {QStringLiteral("Chart"), QStringLiteral("File"), QStringLiteral("String"),
         QStringLiteral("Shots"), QStringLiteral("Mean (%1)").arg(v),
         QStringLiteral("SD (%1)").arg(v), QStringLiteral("ES (%1)").arg(v),
         QStringLiteral("Min (%1)").arg(v), QStringLiteral("Max (%1)").arg(v),
         QStringLiteral("Projectile (%1)").arg(Unit(Quantity::Mass)),
         QStringLiteral("Energy (%1)").arg(Unit(Quantity::Energy)),
         QStringLiteral("Momentum (%1)").arg(Unit(Quantity::Momentum)),
         QStringLiteral("Power factor")});
    m_ctlShotTable->setRowCount(int(m_shots.size()));
    const int velocityDecimals = m_units == UnitSystem::Metric ? 2 : 1;
    for (int row = 0; row < m_shots.size(); ++row) {
        const ShotEntry &entry = m_shots[row];
        const analysis::StringStatistics &s = entry.stats;
        std::optional<double> energy, momentum, power;
        if (entry.grains > 0.0 && s.mean) {
            energy = analysis::kineticEnergyFtLb(entry.grains, *s.mean);
            momentum = analysis::momentumSlugFtS(entry.grains, *s.mean);
            power = analysis::powerFactor(entry.grains, *s.mean);
        }
        auto *chart = chartBox(entry.charted, seriesColour(row));
        if (s.n == 0)
            chart->setFlags(Qt::ItemIsSelectable); // nothing to draw
        m_ctlShotTable->setItem(row, ShotChart, chart);
        auto *file = readOnly(entry.name);
        file->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        file->setToolTip(QDir::toNativeSeparators(entry.file));
        m_ctlShotTable->setItem(row, ShotFile, file);
        m_ctlShotTable->setItem(row, ShotString, readOnly(QString::number(entry.string.number)));
        m_ctlShotTable->setItem(row, ShotCount, readOnly(QString::number(s.n)));
        m_ctlShotTable->setItem(row, ShotMean,
                                readOnly(Show(Quantity::Velocity, s.mean, velocityDecimals)));
        m_ctlShotTable->setItem(row, ShotSd,
                                readOnly(Show(Quantity::Velocity, s.sd, velocityDecimals)));
        m_ctlShotTable->setItem(row, ShotEs,
                                readOnly(Show(Quantity::Velocity, s.es, velocityDecimals)));
        m_ctlShotTable->setItem(row, ShotMin,
                                readOnly(Show(Quantity::Velocity, s.min, velocityDecimals)));
        m_ctlShotTable->setItem(row, ShotMax,
                                readOnly(Show(Quantity::Velocity, s.max, velocityDecimals)));
        m_ctlShotTable->setItem(
            row, ShotGrains,
            editable(entry.grains > 0.0
                         ? Show(Quantity::Mass, entry.grains, m_units == UnitSystem::Metric ? 2 : 1)
                         : QString()));
        m_ctlShotTable->setItem(row, ShotEnergy, readOnly(Show(Quantity::Energy, energy, 1)));
        m_ctlShotTable->setItem(row, ShotMomentum, readOnly(Show(Quantity::Momentum, momentum, 3)));
        m_ctlShotTable->setItem(row, ShotPowerFactor,
                                readOnly(power ? QString::number(*power, 'f', 1) : QString()));
    }
}

void CAnalysisWnd::FillBowTable()
{
    const QString f = Unit(Quantity::Force);
    const QString l = Unit(Quantity::Length);
    const QString e = Unit(Quantity::Energy);
    m_ctlBowTable->setHorizontalHeaderLabels(
        {QStringLiteral("Chart"), QStringLiteral("File"), QStringLiteral("Samples"),
         QStringLiteral("Peak (%1)").arg(f), QStringLiteral("at (%1)").arg(l),
         QStringLiteral("Full draw (%1)").arg(l), QStringLiteral("Holding (%1)").arg(f),
         QStringLiteral("Let-off (%)"), QStringLiteral("Stored energy (%1)").arg(e),
         QStringLiteral("per peak (%1)").arg(Unit(Quantity::EnergyPerForce)),
         QStringLiteral("Arrow (%1)").arg(Unit(Quantity::Mass)),
         QStringLiteral("Speed (%1)").arg(Unit(Quantity::Velocity)),
         QStringLiteral("Arrow KE (%1)").arg(e), QStringLiteral("Efficiency (%)")});
    m_ctlBowTable->setRowCount(int(m_bows.size()));
    const bool metric = m_units == UnitSystem::Metric;
    for (int row = 0; row < m_bows.size(); ++row) {
        const BowEntry &entry = m_bows[row];
        const analysis::BowFigures &b = entry.figures;
        std::optional<double> arrowEnergy, efficiency;
        if (entry.grains > 0.0 && entry.fps) {
            arrowEnergy = analysis::kineticEnergyFtLb(entry.grains, *entry.fps);
            efficiency = analysis::dynamicEfficiencyPct(*arrowEnergy, b.storedEnergyFtLb);
        }
        m_ctlBowTable->setItem(row, BowChart, chartBox(entry.charted, seriesColour(row)));
        auto *file = readOnly(entry.name);
        file->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        file->setToolTip(QDir::toNativeSeparators(entry.file));
        m_ctlBowTable->setItem(row, BowFile, file);
        m_ctlBowTable->setItem(row, BowSamples, readOnly(QString::number(b.samples)));
        m_ctlBowTable->setItem(row, BowPeak, readOnly(Show(Quantity::Force, b.peakLb, 2)));
        m_ctlBowTable->setItem(row, BowPeakAt, readOnly(Show(Quantity::Length, b.peakIn, 1)));
        m_ctlBowTable->setItem(row, BowFullDraw, readOnly(Show(Quantity::Length, b.fullDrawIn, 1)));
        m_ctlBowTable->setItem(row, BowHolding, readOnly(Show(Quantity::Force, b.holdingLb, 2)));
        m_ctlBowTable->setItem(
            row, BowLetoff,
            readOnly(b.letoffPct ? QString::number(*b.letoffPct, 'f', 1) : QString()));
        m_ctlBowTable->setItem(row, BowStored,
                               readOnly(Show(Quantity::Energy, b.storedEnergyFtLb, 2)));
        m_ctlBowTable->setItem(row, BowStoredPerPeak,
                               readOnly(Show(Quantity::EnergyPerForce, b.sePerLb, 3)));
        m_ctlBowTable->setItem(row, BowGrains,
                               editable(entry.grains > 0.0
                                            ? Show(Quantity::Mass, entry.grains, metric ? 2 : 1)
                                            : QString()));
        auto *speed = editable(Show(Quantity::Velocity, entry.fps, metric ? 2 : 1));
        speed->setToolTip(entry.fpsSource.isEmpty()
                              ? QStringLiteral("Type the arrow's speed")
                              : QStringLiteral("The mean of %1").arg(entry.fpsSource));
        m_ctlBowTable->setItem(row, BowSpeed, speed);
        m_ctlBowTable->setItem(row, BowArrowEnergy,
                               readOnly(Show(Quantity::Energy, arrowEnergy, 2)));
        m_ctlBowTable->setItem(
            row, BowEfficiency,
            readOnly(efficiency ? QString::number(*efficiency, 'f', 1) : QString()));
    }
}

void CAnalysisWnd::FillSpeedSources()
{
    m_ctlSpeedSource->clear();
    m_ctlSpeedSource->addItem(QStringLiteral("typed in the table"), -1);
    for (int row = 0; row < m_shots.size(); ++row) {
        const ShotEntry &shot = m_shots[row];
        if (!shot.stats.mean)
            continue;
        m_ctlSpeedSource->addItem(
            QStringLiteral("mean of %1 string %2 (%3 %4)")
                .arg(shot.name)
                .arg(shot.string.number)
                .arg(Show(Quantity::Velocity, shot.stats.mean, 1), Unit(Quantity::Velocity)),
            row);
    }
    m_ctlSpeedSource->setEnabled(!m_bows.isEmpty() && m_ctlSpeedSource->count() > 1);
    // The choice shown is that of the selected bow.
    const int bowRow = m_ctlBowTable->currentRow();
    const int source = bowRow >= 0 && bowRow < m_bows.size() ? m_bows[bowRow].fpsShotRow : -1;
    m_ctlSpeedSource->setCurrentIndex(std::max(0, m_ctlSpeedSource->findData(source)));
}

void CAnalysisWnd::OnSpeedSourceChosen(int index)
{
    const int shotRow = m_ctlSpeedSource->itemData(index).toInt();
    const int bowRow = std::max(0, m_ctlBowTable->currentRow());
    if (shotRow >= 0)
        SetArrowSpeedFromString(bowRow, shotRow);
}

void CAnalysisWnd::OnShotItemChanged(QTableWidgetItem *item)
{
    if (m_bFilling || item->row() >= m_shots.size())
        return;
    ShotEntry &entry = m_shots[item->row()];
    if (item->column() == ShotChart) {
        entry.charted = item->checkState() == Qt::Checked;
    } else if (item->column() == ShotGrains) {
        const double typed = item->text().toDouble();
        entry.grains = typed > 0.0 ? analysis::toUnitUnits(Quantity::Mass, typed, m_units) : 0.0;
    } else {
        return;
    }
    // Refilled later: the table must not be rebuilt under the item's editor.
    QMetaObject::invokeMethod(this, &CAnalysisWnd::Refresh, Qt::QueuedConnection);
}

void CAnalysisWnd::OnBowItemChanged(QTableWidgetItem *item)
{
    if (m_bFilling || item->row() >= m_bows.size())
        return;
    BowEntry &entry = m_bows[item->row()];
    const double typed = item->text().toDouble();
    if (item->column() == BowChart) {
        entry.charted = item->checkState() == Qt::Checked;
    } else if (item->column() == BowGrains) {
        entry.grains = typed > 0.0 ? analysis::toUnitUnits(Quantity::Mass, typed, m_units) : 0.0;
    } else if (item->column() == BowSpeed) {
        entry.fps = typed > 0.0
                        ? std::optional(analysis::toUnitUnits(Quantity::Velocity, typed, m_units))
                        : std::nullopt;
        entry.fpsSource.clear();
        entry.fpsShotRow = -1;
    } else {
        return;
    }
    QMetaObject::invokeMethod(this, &CAnalysisWnd::Refresh, Qt::QueuedConnection);
}

void CAnalysisWnd::DrawShotChart()
{
    QChart *chart = m_ctlShotChart->chart();
    chart->removeAllSeries();
    chart->setTitle(QStringLiteral("Velocity by shot: mean and ±1 SD"));
    QValueAxis *x = axisOf(chart, Qt::Horizontal);
    x->setTitleText(QStringLiteral("Shot"));
    x->setLabelFormat(QStringLiteral("%d"));
    QValueAxis *y = axisOf(chart, Qt::Vertical);
    y->setTitleText(QStringLiteral("Velocity (%1)").arg(Unit(Quantity::Velocity)));

    int maxShots = 1;
    double low = INFINITY;
    double high = -INFINITY;
    for (int row = 0; row < m_shots.size(); ++row) {
        const ShotEntry &entry = m_shots[row];
        if (!entry.charted || entry.stats.n == 0)
            continue;
        const QColor colour = seriesColour(row);
        const auto shown = [&](double fps) {
            return analysis::convert(Quantity::Velocity, fps, m_units);
        };
        const int n = entry.stats.n;
        maxShots = std::max(maxShots, n);
        const double mean = shown(*entry.stats.mean);
        const double sd = entry.stats.sd ? shown(*entry.stats.sd) : 0.0;

        if (entry.stats.sd) {
            auto *upper = new QLineSeries;
            auto *lower = new QLineSeries;
            upper->append(1, mean + sd);
            upper->append(n, mean + sd);
            lower->append(1, mean - sd);
            lower->append(n, mean - sd);
            shade(chart, upper, lower, colour, 60, x, y);
        }
        auto *meanLine = new QLineSeries;
        meanLine->append(1, mean);
        meanLine->append(n, mean);
        meanLine->setPen(QPen(colour, 1.5, Qt::DashLine));
        attach(chart, meanLine, x, y);
        hideFromLegend(chart, meanLine);

        auto *shots = new QLineSeries;
        shots->setName(QStringLiteral("%1 string %2: mean %3 %4")
                           .arg(entry.name)
                           .arg(entry.string.number)
                           .arg(QString::number(mean, 'f', 1), Unit(Quantity::Velocity)));
        for (int i = 0; i < n; ++i) {
            const double v = shown(entry.string.velocities[i]);
            shots->append(i + 1, v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        low = std::min(low, mean - sd);
        high = std::max(high, mean + sd);
        shots->setPen(QPen(colour, 2));
        shots->setPointsVisible(true);
        attach(chart, shots, x, y);
    }
    // Half a shot of room either side, so that the first and last points
    // are not cut; a tick on every shot (or every few in a long string).
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(1);
    x->setTickInterval(std::max(1, (maxShots + 14) / 15));
    x->setRange(0.5, maxShots + 0.5);
    if (std::isfinite(low))
        niceRange(y, low, high);
    else
        y->setRange(0, 1);
    chart->legend()->setAlignment(Qt::AlignBottom);
}

void CAnalysisWnd::DrawBowChart()
{
    QChart *chart = m_ctlBowChart->chart();
    chart->removeAllSeries();
    chart->setTitle(QStringLiteral("Draw force curve: stored energy shaded"));
    QValueAxis *x = axisOf(chart, Qt::Horizontal);
    x->setTitleText(QStringLiteral("Draw distance (%1)").arg(Unit(Quantity::Length)));
    QValueAxis *y = axisOf(chart, Qt::Vertical);
    y->setTitleText(QStringLiteral("Draw weight (%1)").arg(Unit(Quantity::Force)));

    double left = INFINITY, right = -INFINITY, top = 0.0, bottom = 0.0;
    for (int row = 0; row < m_bows.size(); ++row) {
        const BowEntry &entry = m_bows[row];
        if (!entry.charted)
            continue;
        const QColor colour = seriesColour(row);
        const auto at = [&](const analysis::BfmSample &s) {
            return QPointF(analysis::convert(Quantity::Length, s.distance, m_units),
                           analysis::convert(Quantity::Force, s.weight, m_units));
        };
        const analysis::BowFigures &b = entry.figures;

        auto *stored = new QLineSeries;
        auto *base = new QLineSeries;
        for (int i = 0; i <= b.fullDrawRow; ++i) {
            const QPointF p = at(entry.curve.rows[i]);
            stored->append(p);
            base->append(p.x(), 0.0);
        }
        shade(chart, stored, base, colour, 45, x, y);

        auto *curve = new QLineSeries;
        curve->setName(QStringLiteral("%1: %2 %3 stored")
                           .arg(entry.name, Show(Quantity::Energy, b.storedEnergyFtLb, 1),
                                Unit(Quantity::Energy)));
        for (const analysis::BfmSample &s : entry.curve.rows) {
            const QPointF p = at(s);
            curve->append(p);
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::max(top, p.y());
            bottom = std::min(bottom, p.y());
        }
        curve->setPen(QPen(colour, 2));
        attach(chart, curve, x, y);

        const auto mark = [&](double distance, double weight, const QString &label,
                              QScatterSeries::MarkerShape shape) {
            auto *point = new QScatterSeries;
            point->setMarkerShape(shape);
            point->setMarkerSize(11);
            point->setColor(colour);
            point->setBorderColor(Qt::black);
            point->append(at(analysis::BfmSample{distance, weight}));
            point->setPointLabelsFormat(label);
            point->setPointLabelsVisible(true);
            point->setPointLabelsClipping(false);
            attach(chart, point, x, y);
            hideFromLegend(chart, point);
        };
        const QString force = Unit(Quantity::Force);
        if (b.peakIn == b.fullDrawIn && b.peakLb == b.holdingLb) {
            // No let-off: one mark, not two labels over each other.
            mark(b.peakIn, b.peakLb,
                 QStringLiteral("Peak and holding %1 %2")
                     .arg(Show(Quantity::Force, b.peakLb, 1), force),
                 QScatterSeries::MarkerShapeRectangle);
        } else {
            mark(b.peakIn, b.peakLb,
                 QStringLiteral("Peak %1 %2").arg(Show(Quantity::Force, b.peakLb, 1), force),
                 QScatterSeries::MarkerShapeRectangle);
            mark(b.fullDrawIn, b.holdingLb,
                 QStringLiteral("Holding %1 %2").arg(Show(Quantity::Force, b.holdingLb, 1), force),
                 QScatterSeries::MarkerShapeCircle);
        }
    }
    if (std::isfinite(left)) {
        niceRange(x, left, right);
        niceRange(y, bottom, top * 1.1);
    } else {
        x->setRange(0, 1);
        y->setRange(0, 1);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
}

bool CAnalysisWnd::ExportTable(View view, const QString &path) const
{
    const QTableWidget *table = Table(view);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    QStringList fields;
    // Every column but the chart tick.
    for (int column = 1; column < table->columnCount(); ++column)
        fields.append(csvField(table->horizontalHeaderItem(column)->text()));
    out << fields.join(QLatin1Char(',')) << "\r\n";
    for (int row = 0; row < table->rowCount(); ++row) {
        fields.clear();
        for (int column = 1; column < table->columnCount(); ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            fields.append(csvField(item ? item->text() : QString()));
        }
        out << fields.join(QLatin1Char(',')) << "\r\n";
    }
    out.flush();
    return file.error() == QFileDevice::NoError;
}

bool CAnalysisWnd::SaveChart(View view, const QString &path) const
{
    QChartView *chartView = ChartView(view);
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        const QSize size = chartView->size().expandedTo(QSize(640, 400));
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(chartView->chart()->title());
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        chartView->render(&painter, QRectF(QPointF(0, 0), size));
        painter.end();
        return QFileInfo(path).size() > 0;
    }
    return chartView->grab().save(path, "PNG");
}

void CAnalysisWnd::OnOpen()
{
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Open a download's CSV file"), QString(),
                                      QStringLiteral("CSV files (*.csv);;All files (*)"), nullptr,
                                      QFileDialog::DontUseNativeDialog);
    for (const QString &path : paths)
        OpenFile(path);
}

void CAnalysisWnd::OnExportTable()
{
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("csv");
    request.nameFilters = {QStringLiteral("CSV files (*.csv)")};
    const std::optional<QString> path = platform::modalHost().askSaveFileName(request);
    if (path && !ExportTable(CurrentView(), *path))
        platform::MessageBoxA(QStringLiteral("%1 cannot be written").arg(*path), windowTitle(),
                              platform::MB_ICONEXCLAMATION);
}

void CAnalysisWnd::OnSaveChart()
{
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("png");
    request.nameFilters = {QStringLiteral("PNG image (*.png)"),
                           QStringLiteral("SVG image (*.svg)")};
    const std::optional<QString> path = platform::modalHost().askSaveFileName(request);
    if (path && !SaveChart(CurrentView(), *path))
        platform::MessageBoxA(QStringLiteral("%1 cannot be written").arg(*path), windowTitle(),
                              platform::MB_ICONEXCLAMATION);
}
