#include "analysisview/AnalysisWnd.h"

#include "analysis/BowEfficiency.h"
#include "analysisview/BackgroundWork.h"
#include "analysisview/ChartArea.h"
#include "analysisview/ChartLegend.h"
#include "analysisview/ChartParts.h"
#include "analysisview/FigureTable.h"
#include "analysisview/ImportedFigures.h"
#include "analysisview/LadderPage.h"
#include "analysisview/NumberCellDelegate.h"
#include "analysisview/TableCells.h"
#include "importers/Reader.h"
#include "platform/ModalHost.h"
#include "platform/SafeFile.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using analysis::Quantity;
using analysis::UnitSystem;
using analysisview::attach;
using analysisview::axisOf;
using analysisview::figureCell;
using analysisview::fitLabels;
using analysisview::hideFromLegend;
using analysisview::niceRange;
using analysisview::seriesColour;
using analysisview::shade;

namespace
{

enum ShotColumn {
    ShotChart,
    ShotFile,
    ShotString,
    ShotCount,
    ShotMean,
    ShotMeanCi,
    ShotSd,
    ShotSdCi,
    ShotEs,
    ShotMin,
    ShotMax,
    ShotMarked,
    ShotGrains,
    ShotEnergy,
    ShotMomentum,
    ShotPowerFactor,
    ShotLadder,
    ShotNotes,
    ShotDevice,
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

QTableWidgetItem *editable(const QString &text)
{
    auto *item = figureCell(text);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setToolTip(QStringLiteral("Type the weight"));
    return item;
}

// A cell of words the user types (a label, notes).
QTableWidgetItem *textCell(const QString &text, const QString &hint)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setToolTip(hint);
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

// The local files among what is dragged over the window.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// The efficiency, or where it cannot be real, a plain word and the reason.
QTableWidgetItem *efficiencyItem(const analysis::DynamicEfficiency &efficiency)
{
    if (!efficiency.isImpossible())
        return figureCell(efficiency.pct ? QString::number(*efficiency.pct, 'f', 1) : QString());
    auto *item = figureCell(QStringLiteral("not possible"));
    item->setToolTip(QStringLiteral("Dynamic efficiency ") + efficiency.impossible);
    item->setForeground(QColor(0xc0, 0x00, 0x00));
    return item;
}

// The shots the outlier test flags, ringed in red, and those the user left
// out of the figures, in grey: one legend entry each for all strings.
class ShotMarks
{
public:
    ShotMarks(QChart *chart, QValueAxis *x, QValueAxis *y) : m_chart(chart), m_x(x), m_y(y)
    {
        m_flagged->setName(QStringLiteral("Flagged by Grubbs' test (kept)"));
        m_flagged->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        m_flagged->setMarkerSize(17);
        m_flagged->setBrush(QColor(0xd0, 0x00, 0x00, 0x30));
        m_flagged->setPen(QPen(QColor(0xd0, 0x00, 0x00), 2.5));
        m_leftOut->setName(QStringLiteral("Left out of the figures"));
        m_leftOut->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
        m_leftOut->setMarkerSize(14);
        m_leftOut->setBrush(QColor(0x90, 0x90, 0x90));
        m_leftOut->setPen(QPen(Qt::white, 1));
    }
    ~ShotMarks()
    {
        delete m_flagged; // unless drawn
        delete m_leftOut;
    }
    void flag(int shot, double velocity) { m_flagged->append(shot, velocity); }
    void leaveOut(int shot, double velocity) { m_leftOut->append(shot, velocity); }
    void draw()
    {
        for (QScatterSeries **series : {&m_leftOut, &m_flagged}) {
            if ((*series)->count() == 0)
                continue;
            attach(m_chart, *series, m_x, m_y);
            *series = nullptr; // the chart's now
        }
    }

private:
    QChart *m_chart;
    QValueAxis *m_x;
    QValueAxis *m_y;
    QScatterSeries *m_flagged = new QScatterSeries;
    QScatterSeries *m_leftOut = new QScatterSeries;
};

} // namespace

CAnalysisWnd::CAnalysisWnd(double defaultGrains, QWidget *parent)
    : QMainWindow(parent), m_defaultGrains(defaultGrains), m_ladderAxis(m_notebook.ladderAxis())
{
    setObjectName(QStringLiteral("AnalysisWnd"));
    setWindowTitle(QStringLiteral("Quorvel Analysis"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    CreateControls();
    Refresh();
    FitToScreen();
}

void CAnalysisWnd::FitToScreen()
{
    // Room for the tables and a chart; on a small screen (1366 x 768) what
    // the screen has free, less the window frame and title bar.
    QSize size(1100, 760);
    if (const QScreen *shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - QSize(16, 40));
    resize(size);
}

void CAnalysisWnd::Tell(const QString &text)
{
    statusBar()->showMessage(text, 10000);
}

void CAnalysisWnd::TellNotTaken(const QString &problem)
{
    Tell(QStringLiteral("Not taken: %1; the cell keeps its value.").arg(problem));
}

CAnalysisWnd::~CAnalysisWnd() = default;

void CAnalysisWnd::CreateControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *bar = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("&Open..."), central);
    connect(open, &QPushButton::clicked, this, &CAnalysisWnd::OnOpen);
    bar->addWidget(open);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("&Units:"), central));
    m_ctlUnits = new QComboBox(central);
    m_ctlUnits->setObjectName(QStringLiteral("units"));
    // Narrower than its longest choice, so that the window fits a small screen.
    m_ctlUnits->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ctlUnits->setMinimumContentsLength(14);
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
    m_ctlRemove = new QPushButton(QStringLiteral("&Remove"), central);
    m_ctlRemove->setObjectName(QStringLiteral("remove"));
    m_ctlRemove->setToolTip(QStringLiteral("Takes the selected row out of the analysis (Delete)"));
    connect(m_ctlRemove, &QPushButton::clicked, this,
            [this] { RemoveRows(CurrentView(), {Table(CurrentView())->currentRow()}); });
    bar->addWidget(m_ctlRemove);
    bar->addWidget(m_ctlExportTable);
    bar->addWidget(m_ctlSaveChart);
    m_ctlSaveReport = new QPushButton(QStringLiteral("Save re&port..."), central);
    m_ctlSaveReport->setObjectName(QStringLiteral("saveReport"));
    m_ctlSaveReport->setToolTip(QStringLiteral("A printable report (PDF) of the files open: "
                                               "figures, intervals, flagged and left-out shots, "
                                               "notes, charts and the ladder"));
    connect(m_ctlSaveReport, &QPushButton::clicked, this, &CAnalysisWnd::OnSaveReport);
    bar->addWidget(m_ctlSaveReport);
    m_ctlCompare = CreateCompareButton(central);
    bar->insertWidget(1, m_ctlCompare);
    layout->addLayout(bar);

    m_ctlViews = new QTabWidget(central);
    layout->addWidget(m_ctlViews);

    // Shot strings: the table over the chart.
    auto *shotSplit = new QSplitter(Qt::Vertical);
    m_ctlShotTable = new CFigureTable(0, ShotColumns, shotSplit);
    m_ctlShotTable->setObjectName(QStringLiteral("shotTable"));
    m_ctlShotChart = new QChartView(new QChart);
    m_ctlShotChart->setObjectName(QStringLiteral("shotChart"));
    m_ctlShotChart->setRenderHint(QPainter::Antialiasing);
    analysisview::keepLabelsWhole(m_ctlShotChart->chart());
    // A shot's menu: take it out of the figures with a reason, or put it back.
    m_ctlShotChart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ctlShotChart, &QWidget::customContextMenuRequested, this,
            &CAnalysisWnd::OnShotChartMenu);
    m_ctlShotChartArea = new CChartArea(
        m_ctlShotChart,
        QStringLiteral("No shot strings yet. Open a download's shot CSV file or another "
                       "chronograph's file with \"Open...\" (or drop it here), or choose a "
                       "download in History and press \"Open\"."),
        shotSplit, new CChartLegend);
    // Room for the chart first: a few rows of the table show its figures.
    shotSplit->setSizes({220, 560});
    m_ctlViews->addTab(shotSplit, QStringLiteral("&Shot strings"));
    connect(m_ctlShotTable, &QTableWidget::itemChanged, this, &CAnalysisWnd::OnShotItemChanged);

    // Bow force: the arrow speed's source, the table, the chart.
    // On a small screen the page scrolls rather than squeeze its charts
    // until their labels are cut.
    auto *bowScroll = new QScrollArea;
    bowScroll->setObjectName(QStringLiteral("bowPage"));
    bowScroll->setWidgetResizable(true);
    bowScroll->setFrameShape(QFrame::NoFrame);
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
    m_ctlBowTable = new CFigureTable(0, BowColumns, bowSplit);
    m_ctlBowTable->setObjectName(QStringLiteral("bowTable"));
    m_ctlBowChart = new QChartView(new QChart);
    m_ctlBowChart->setObjectName(QStringLiteral("bowChart"));
    m_ctlBowChart->setRenderHint(QPainter::Antialiasing);
    bowSplit->addWidget(CreateBowChartArea());
    bowSplit->setSizes({110, 670});
    bowLayout->addWidget(bowSplit);
    bowScroll->setWidget(bowPage);
    m_ctlViews->addTab(bowScroll, QStringLiteral("&Bow force"));
    connect(m_ctlBowTable, &QTableWidget::itemChanged, this, &CAnalysisWnd::OnBowItemChanged);
    connect(m_ctlBowTable, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_bFilling)
            FillSpeedSources();
    });

    m_ctlLadder = new CLadderPage;
    connect(m_ctlLadder, &CLadderPage::axisChanged, this, &CAnalysisWnd::SetLadderAxis);
    m_ctlViews->addTab(m_ctlLadder, QStringLiteral("&Ladder"));

    m_ctlViews->addTab(CreateHistoryPage(), QStringLiteral("&History"));
    connect(m_ctlViews, &QTabWidget::currentChanged, this, &CAnalysisWnd::OnViewChanged);

    for (QTableWidget *table : {m_ctlShotTable, m_ctlBowTable}) {
        // The row's number names its string or curve in the chart and the
        // ladder: "3: H4350 (...)".
        table->verticalHeader()->setVisible(true);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    SetUpRowRemoval(ShotView);
    SetUpRowRemoval(BowView);
    SetUpNumberCells(m_ctlShotTable, ShotGrains, Quantity::Mass);
    SetUpNumberCells(m_ctlShotTable, ShotLadder, std::nullopt); // any finite value
    SetUpNumberCells(m_ctlBowTable, BowGrains, Quantity::Mass);
    SetUpNumberCells(m_ctlBowTable, BowSpeed, Quantity::Velocity);
    // Two strings are selected to be compared.
    m_ctlShotTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_ctlShotTable, &QTableWidget::itemSelectionChanged, this,
            [this] { m_ctlCompare->setEnabled(SelectedShotRows().size() == 2); });
    setCentralWidget(central);
}

void CAnalysisWnd::SetUpRowRemoval(View view)
{
    QTableWidget *table = Table(view);
    const auto removeCurrent = [this, view, table] { RemoveRows(view, {table->currentRow()}); };
    auto *shortcut = new QShortcut(QKeySequence::Delete, table, removeCurrent);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this,
            [this, view, table](const QPoint &at) {
                const int row = table->rowAt(at.y());
                if (row < 0)
                    return;
                QMenu menu(this);
                if (view == ShotView)
                    AddShotActions(&menu, row);
                menu.addAction(QStringLiteral("&Remove from the analysis"), this,
                               [this, view, row] { RemoveRows(view, {row}); });
                menu.exec(table->viewport()->mapToGlobal(at));
            });
}

void CAnalysisWnd::SetUpNumberCells(QTableWidget *table, int column,
                                    std::optional<Quantity> quantity)
{
    auto *cells = new CNumberCellDelegate(
        quantity, [this] { return m_units; }, table);
    TellTypedNumbers(cells);
    table->setItemDelegateForColumn(column, cells);
}

void CAnalysisWnd::TellTypedNumbers(const CNumberCellDelegate *cells)
{
    connect(cells, &CNumberCellDelegate::problemChanged, this, &CAnalysisWnd::ShowTypingProblem);
    connect(cells, &CNumberCellDelegate::refused, this, &CAnalysisWnd::TellNotTaken);
}

void CAnalysisWnd::ShowTypingProblem(const QString &problem)
{
    if (problem.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(problem); // stays while the text is wrong
}

void CAnalysisWnd::RemoveRows(View view, QList<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (view == ShotView && row >= 0 && row < m_shots.size()) {
            m_shots.removeAt(row);
            // A bow's speed taken from this string keeps its value; the
            // strings after it move up.
            for (BowEntry &bow : m_bows) {
                if (bow.fpsShotRow == row)
                    bow.fpsShotRow = -1;
                else if (bow.fpsShotRow > row)
                    --bow.fpsShotRow;
            }
        } else if (view == BowView && row >= 0 && row < m_bows.size()) {
            m_bows.removeAt(row);
        }
    }
    Refresh();
}

// A string or a curve is open when one of the same file with the same
// figures is: a file written again since (a new download under the same
// name) opens beside the old figures.
bool CAnalysisWnd::IsOpen(const QString &path, const analysis::ShotString &string) const
{
    const QString file = QFileInfo(path).canonicalFilePath();
    return std::any_of(m_shots.begin(), m_shots.end(), [&](const ShotEntry &entry) {
        return entry.string.number == string.number &&
               entry.string.velocities == string.velocities &&
               QFileInfo(entry.file).canonicalFilePath() == file;
    });
}

bool CAnalysisWnd::IsOpen(const QString &path, const analysis::BfmCurve &curve) const
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const auto sameRows = [&](const analysis::BfmCurve &other) {
        return std::equal(curve.rows.begin(), curve.rows.end(), other.rows.begin(),
                          other.rows.end(), [](const auto &a, const auto &b) {
                              return a.distance == b.distance && a.weight == b.weight;
                          });
    };
    return std::any_of(m_bows.begin(), m_bows.end(), [&](const BowEntry &entry) {
        return sameRows(entry.curve) && QFileInfo(entry.file).canonicalFilePath() == file;
    });
}

importers::ImportedFile CAnalysisWnd::ReadFile(const QString &path, QString &contentKey)
{
    // Off this thread, so that the window is painted and answers while a
    // large file reads; closing the window or a signal stops the read.
    statusBar()->showMessage(QStringLiteral("Reading %1...").arg(QDir::toNativeSeparators(path)));
    m_readsCancelled = false; // a hidden window opens a file before it shows
    importers::ImportedFile file;
    RunInBackground(
        [&](const StopRequest &stop) { file = importers::importFile(path, stop, &contentKey); },
        m_readsCancelled);
    statusBar()->clearMessage();
    return file;
}

bool CAnalysisWnd::OpenFile(const QString &path, const QString &label)
{
    const QString name = label.isEmpty() ? fileName(path) : label;
    QString contentKey;
    importers::ImportedFile file = ReadFile(path, contentKey);
    if (file.interrupted)
        return false; // the window closed, or the program is ending
    QString problem;
    if (!file.isValid())
        problem = file.error;
    else if (file.curve && file.curve->rows.isEmpty())
        problem = QStringLiteral("%1 holds no bow force curve").arg(QDir::toNativeSeparators(path));
    if (!problem.isEmpty()) {
        platform::MessageBoxA(problem, windowTitle(), platform::MB_ICONEXCLAMATION);
        return false;
    }

    // What is open already is not added again; strings taken out come back.
    const bool allOpen = !file.curve
                             ? std::all_of(file.strings.begin(), file.strings.end(),
                                           [&](const importers::ImportedString &s) {
                                               return IsOpen(path, {s.number, s.velocitiesFps()});
                                           })
                             : IsOpen(path, *file.curve);
    if (allOpen) {
        Tell(QStringLiteral("%1 is open already.").arg(name));
        return true;
    }

    if (!file.curve) {
        AddShotStrings(path, name, file, contentKey);
        ShowView(ShotView);
    } else {
        BowEntry entry;
        entry.file = path;
        entry.name = name;
        entry.curve = *file.curve;
        entry.figures = analysis::bowFigures(entry.curve);
        entry.grains = m_defaultGrains;
        m_bows.append(entry);
        ShowView(BowView);
    }
    setWindowFilePath(path);
    Refresh();
    if (file.curve)
        m_ctlBowTable->selectRow(int(m_bows.size()) - 1); // the new bow's arrow comes next
    return true;
}

void CAnalysisWnd::AddShotStrings(const QString &path, const QString &name,
                                  const importers::ImportedFile &file, const QString &contentKey)
{
    for (int i = 0; i < file.strings.size(); ++i) {
        const importers::ImportedString &string = file.strings.at(i);
        if (IsOpen(path, {string.number, string.velocitiesFps()}))
            continue;
        ShotEntry entry;
        entry.file = path;
        entry.name = name;
        entry.format = file.formatTitle;
        entry.ownFile = file.format == QLatin1String("quorvel-csv");
        entry.source = string;
        entry.string = analysis::ShotString{string.number, string.velocitiesFps()};
        entry.key = contentKey;
        entry.position = i + 1;
        entry.notes = m_notebook.notes(contentKey, entry.position);
        entry.figures =
            analysis::stringFigures(entry.string.velocities, entry.notes.excludedShots());
        entry.grains = string.projectileGrains ? *string.projectileGrains : m_defaultGrains;
        entry.charted = entry.figures.stats.n > 0;
        m_shots.append(entry);
    }
}

void CAnalysisWnd::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CAnalysisWnd::dropEvent(QDropEvent *event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    for (const QString &path : paths)
        OpenFile(path);
}

void CAnalysisWnd::SetUnitSystem(UnitSystem system)
{
    m_units = system;
    const int index = system == UnitSystem::Metric ? 1 : 0;
    if (m_ctlUnits->currentIndex() != index)
        m_ctlUnits->setCurrentIndex(index); // comes back here
    Refresh();
    if (HistoryShown())
        RefreshHistory(); // its weights in the units chosen
}

void CAnalysisWnd::ShowView(View view)
{
    m_ctlViews->setCurrentIndex(view);
}

CAnalysisWnd::View CAnalysisWnd::CurrentView() const
{
    const int index = m_ctlViews->currentIndex();
    return index == BowView || index == LadderView ? View(index) : ShotView;
}

void CAnalysisWnd::OnViewChanged(int index)
{
    // The table and the chart buttons belong to the two analysis views.
    const bool history = index == kHistoryTab;
    m_ctlExportTable->setEnabled(!history);
    m_ctlSaveChart->setEnabled(!history);
    m_ctlRemove->setEnabled(index == ShotView || index == BowView);
    if (history)
        RefreshHistory();
}

void CAnalysisWnd::hideEvent(QHideEvent *event)
{
    m_readsCancelled = true;
    QMainWindow::hideEvent(event);
}

void CAnalysisWnd::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // An unreadable notebook was set aside, or one is not written: said once.
    if (!m_toldNotebook && !m_notebook.message().isEmpty())
        TellNotebookProblem(m_notebook.message());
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
        !m_shots[shotRow].figures.stats.mean)
        return;
    const ShotEntry &shot = m_shots[shotRow];
    m_bows[bowRow].fps = *shot.figures.stats.mean;
    m_bows[bowRow].fpsShotRow = shotRow;
    m_bows[bowRow].fpsSource =
        QStringLiteral("%1 string %2").arg(shot.name).arg(shot.string.number);
    Refresh();
}

QTableWidget *CAnalysisWnd::Table(View view) const
{
    if (view == LadderView)
        return m_ctlLadder->Table();
    return view == ShotView ? m_ctlShotTable : m_ctlBowTable;
}

QChartView *CAnalysisWnd::ChartView(View view) const
{
    if (view == LadderView)
        return m_ctlLadder->ChartView();
    return view == ShotView ? m_ctlShotChart : m_ctlBowChart;
}

CChartArea *CAnalysisWnd::ChartArea(View view) const
{
    if (view == LadderView)
        return m_ctlLadder->ChartArea();
    return view == ShotView ? m_ctlShotChartArea : m_ctlBowChartArea;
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
    for (CFigureTable *table : {m_ctlShotTable, m_ctlBowTable})
        table->BeginFill();
    FillShotTable();
    FillBowTable();
    for (CFigureTable *table : {m_ctlShotTable, m_ctlBowTable})
        table->EndFill();
    FillSpeedSources();
    RefreshFitPanel();
    FillLadder();
    m_bFilling = false;
    DrawShotChart();
    DrawBowChart();
    m_ctlShotChartArea->ShowChart(!m_shots.isEmpty());
    m_ctlBowChartArea->ShowChart(!m_bows.isEmpty());
}

void CAnalysisWnd::FillShotTable()
{
    const QString v = Unit(Quantity::Velocity);
    m_ctlShotTable->setHorizontalHeaderLabels(
        {QStringLiteral("Chart"), QStringLiteral("File"), QStringLiteral("String"),
         QStringLiteral("Shots"), QStringLiteral("Mean (%1)").arg(v),
         QStringLiteral("95 % of mean (%1)").arg(v), QStringLiteral("SD (%1)").arg(v),
         QStringLiteral("95 % of SD (%1)").arg(v), QStringLiteral("ES (%1)").arg(v),
         QStringLiteral("Min (%1)").arg(v), QStringLiteral("Max (%1)").arg(v),
         QStringLiteral("Flagged, left out"),
         QStringLiteral("Projectile (%1)").arg(Unit(Quantity::Mass)),
         QStringLiteral("Energy (%1)").arg(Unit(Quantity::Energy)),
         QStringLiteral("Momentum (%1)").arg(Unit(Quantity::Momentum)),
         QStringLiteral("Power factor"), m_ladderAxis.title(), QStringLiteral("Notes"),
         QStringLiteral("From the file")});
    m_ctlShotTable->setRowCount(int(m_shots.size()));
    const int velocityDecimals = VelocityDecimals();
    for (int row = 0; row < m_shots.size(); ++row) {
        const ShotEntry &entry = m_shots[row];
        const analysis::StringStatistics &s = entry.figures.stats;
        std::optional<double> energy, momentum, power;
        if (entry.grains > 0.0 && s.mean) {
            energy = analysis::kineticEnergyFtLb(entry.grains, *s.mean);
            momentum = analysis::momentumSlugFtS(entry.grains, *s.mean);
            power = analysis::powerFactor(entry.grains, *s.mean);
        }
        auto *chart = chartBox(entry.charted, seriesColour(row));
        if (s.n == 0)
            chart->setFlags(Qt::ItemIsSelectable); // nothing to draw
        m_ctlShotTable->PutItem(row, ShotChart, chart);
        auto *file = figureCell(analysisview::sourceText(entry.name, entry.format, entry.ownFile));
        file->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        file->setToolTip(QDir::toNativeSeparators(entry.file));
        m_ctlShotTable->PutItem(row, ShotFile, file);
        // The user's label, else the device's, else the string's number.
        auto *label = textCell(StringLabel(entry), QStringLiteral("Type a label for the string"));
        m_ctlShotTable->PutItem(row, ShotString, label);
        auto *count = figureCell(QString::number(s.n));
        if (!entry.figures.excluded.isEmpty())
            count->setToolTip(QStringLiteral("%1 of the %2 shots; the others are left out")
                                  .arg(s.n)
                                  .arg(entry.string.velocities.size()));
        m_ctlShotTable->PutItem(row, ShotCount, count);
        // Velocities from the file's own numbers where they are in the units
        // shown, so a file in m/s shows its m/s figures.
        const analysis::StringFigures shown =
            analysisview::shownFigures(entry.source, m_units, entry.figures.excluded);
        auto velocity = [&](std::optional<double> value) {
            return figureCell(value ? QString::number(*value, 'f', velocityDecimals) : QString());
        };
        auto interval = [&](std::optional<analysis::Interval> range) {
            return analysisview::intervalCell(range, velocityDecimals);
        };
        m_ctlShotTable->PutItem(row, ShotMean, velocity(shown.stats.mean));
        m_ctlShotTable->PutItem(row, ShotMeanCi, interval(shown.meanCi95));
        m_ctlShotTable->PutItem(row, ShotSd, velocity(shown.stats.sd));
        m_ctlShotTable->PutItem(row, ShotSdCi, interval(shown.sdCi95));
        m_ctlShotTable->PutItem(row, ShotEs, velocity(shown.stats.es));
        m_ctlShotTable->PutItem(row, ShotMin, velocity(shown.stats.min));
        m_ctlShotTable->PutItem(row, ShotMax, velocity(shown.stats.max));
        m_ctlShotTable->PutItem(row, ShotMarked, MarkedShotsCell(entry));
        auto *device = figureCell(analysisview::deviceNotes(entry.source, m_units));
        device->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        device->setToolTip(device->text());
        m_ctlShotTable->PutItem(row, ShotDevice, device);
        m_ctlShotTable->PutItem(
            row, ShotGrains,
            editable(entry.grains > 0.0
                         ? Show(Quantity::Mass, entry.grains, m_units == UnitSystem::Metric ? 2 : 1)
                         : QString()));
        m_ctlShotTable->PutItem(row, ShotEnergy, figureCell(Show(Quantity::Energy, energy, 1)));
        m_ctlShotTable->PutItem(row, ShotMomentum,
                                figureCell(Show(Quantity::Momentum, momentum, 3)));
        m_ctlShotTable->PutItem(row, ShotPowerFactor,
                                figureCell(power ? QString::number(*power, 'f', 1) : QString()));
        auto *ladder =
            editable(entry.notes.ladderValue ? analysisview::shortestText(*entry.notes.ladderValue)
                                             : QString());
        ladder->setToolTip(QStringLiteral("Type the value the string was shot with, for the "
                                          "ladder"));
        m_ctlShotTable->PutItem(row, ShotLadder, ladder);
        auto *notes = textCell(entry.notes.notes, QStringLiteral("Type notes on the string"));
        if (!entry.notes.notes.isEmpty())
            notes->setToolTip(entry.notes.notes);
        m_ctlShotTable->PutItem(row, ShotNotes, notes);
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
        std::optional<double> arrowEnergy;
        analysis::DynamicEfficiency efficiency;
        if (entry.grains > 0.0 && entry.fps) {
            arrowEnergy = analysis::kineticEnergyFtLb(entry.grains, *entry.fps);
            efficiency = analysis::dynamicEfficiency(*arrowEnergy, b.storedEnergyFtLb);
        }
        m_ctlBowTable->PutItem(row, BowChart, chartBox(entry.charted, seriesColour(row)));
        auto *file = figureCell(entry.name);
        file->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        file->setToolTip(QDir::toNativeSeparators(entry.file));
        m_ctlBowTable->PutItem(row, BowFile, file);
        m_ctlBowTable->PutItem(row, BowSamples, figureCell(QString::number(b.samples)));
        m_ctlBowTable->PutItem(row, BowPeak, figureCell(Show(Quantity::Force, b.peakLb, 2)));
        m_ctlBowTable->PutItem(row, BowPeakAt, figureCell(Show(Quantity::Length, b.peakIn, 1)));
        m_ctlBowTable->PutItem(row, BowFullDraw,
                               figureCell(Show(Quantity::Length, b.fullDrawIn, 1)));
        m_ctlBowTable->PutItem(row, BowHolding, figureCell(Show(Quantity::Force, b.holdingLb, 2)));
        m_ctlBowTable->PutItem(
            row, BowLetoff,
            figureCell(b.letoffPct ? QString::number(*b.letoffPct, 'f', 1) : QString()));
        m_ctlBowTable->PutItem(row, BowStored,
                               figureCell(Show(Quantity::Energy, b.storedEnergyFtLb, 2)));
        m_ctlBowTable->PutItem(row, BowStoredPerPeak,
                               figureCell(Show(Quantity::EnergyPerForce, b.sePerLb, 3)));
        m_ctlBowTable->PutItem(row, BowGrains,
                               editable(entry.grains > 0.0
                                            ? Show(Quantity::Mass, entry.grains, metric ? 2 : 1)
                                            : QString()));
        auto *speed = editable(Show(Quantity::Velocity, entry.fps, metric ? 2 : 1));
        speed->setToolTip(entry.fpsSource.isEmpty()
                              ? QStringLiteral("Type the arrow's speed")
                              : QStringLiteral("The mean of %1").arg(entry.fpsSource));
        m_ctlBowTable->PutItem(row, BowSpeed, speed);
        m_ctlBowTable->PutItem(row, BowArrowEnergy,
                               figureCell(Show(Quantity::Energy, arrowEnergy, 2)));
        m_ctlBowTable->PutItem(row, BowEfficiency, efficiencyItem(efficiency));
    }
    FillBowDesignColumns();
}

void CAnalysisWnd::FillSpeedSources()
{
    m_ctlSpeedSource->clear();
    m_ctlSpeedSource->addItem(QStringLiteral("typed in the table"), -1);
    for (int row = 0; row < m_shots.size(); ++row) {
        const ShotEntry &shot = m_shots[row];
        if (!shot.figures.stats.mean)
            continue;
        m_ctlSpeedSource->addItem(QStringLiteral("mean of %1 string %2 (%3 %4)")
                                      .arg(shot.name)
                                      .arg(shot.string.number)
                                      .arg(Show(Quantity::Velocity, shot.figures.stats.mean, 1),
                                           Unit(Quantity::Velocity)),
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
        const CNumberCellDelegate::Typed typed =
            CNumberCellDelegate::Parse(item->text(), Quantity::Mass, m_units);
        if (!typed.isTaken())
            TellNotTaken(typed.problem);
        else
            entry.grains =
                typed.value ? analysis::toUnitUnits(Quantity::Mass, *typed.value, m_units) : 0.0;
    } else if (item->column() == ShotString || item->column() == ShotLadder ||
               item->column() == ShotNotes) {
        // Kept in the notebook, and refilled later like the rest.
        const int row = item->row();
        const int column = item->column();
        const QString text = item->text().trimmed();
        QMetaObject::invokeMethod(
            this, [this, row, column, text] { TakeTypedNotes(row, column, text); },
            Qt::QueuedConnection);
        return;
    } else {
        return;
    }
    // Refilled once the edit is done: the item that changed is still being set.
    QMetaObject::invokeMethod(this, &CAnalysisWnd::Refresh, Qt::QueuedConnection);
}

void CAnalysisWnd::TakeTypedNotes(int row, int column, const QString &text)
{
    if (row >= m_shots.size())
        return;
    if (column == ShotString) {
        // The label shown unchanged is no label of the user's.
        SetLabel(row, text == DefaultLabel(m_shots[row]) ? QString() : text);
    } else if (column == ShotLadder) {
        const CNumberCellDelegate::Typed typed =
            CNumberCellDelegate::Parse(text, std::nullopt, m_units);
        if (typed.isTaken()) {
            SetLadderValue(row, typed.value);
        } else {
            TellNotTaken(typed.problem);
            Refresh(); // the cell shows its value again
        }
    } else {
        SetNotesText(row, text);
    }
}

void CAnalysisWnd::OnBowItemChanged(QTableWidgetItem *item)
{
    if (m_bFilling || item->row() >= m_bows.size())
        return;
    BowEntry &entry = m_bows[item->row()];
    const CNumberCellDelegate::Typed typed = CNumberCellDelegate::Parse(
        item->text(), item->column() == BowSpeed ? Quantity::Velocity : Quantity::Mass, m_units);
    if (item->column() != BowChart && !typed.isTaken()) {
        TellNotTaken(typed.problem);
    } else if (item->column() == BowChart) {
        entry.charted = item->checkState() == Qt::Checked;
    } else if (item->column() == BowGrains) {
        entry.grains =
            typed.value ? analysis::toUnitUnits(Quantity::Mass, *typed.value, m_units) : 0.0;
    } else if (item->column() == BowSpeed) {
        entry.fps =
            typed.value
                ? std::optional(analysis::toUnitUnits(Quantity::Velocity, *typed.value, m_units))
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
    ShotMarks marks(chart, x, y);
    for (int row = 0; row < m_shots.size(); ++row) {
        const ShotEntry &entry = m_shots[row];
        const analysis::StringStatistics &stats = entry.figures.stats;
        if (!entry.charted || stats.n == 0)
            continue;
        const QColor colour = seriesColour(row);
        const auto shown = [&](double fps) {
            return analysis::convert(Quantity::Velocity, fps, m_units);
        };
        // Every shot on the line, those left out too; the mean and the band
        // are of the shots kept.
        const int n = int(entry.string.velocities.size());
        maxShots = std::max(maxShots, n);
        const double mean = shown(*stats.mean);
        const double sd = stats.sd ? shown(*stats.sd) : 0.0;

        if (stats.sd) {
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
        // The legend names a labelled string by its label, short enough to
        // show whole beside the chart; where it is from in the tool tip.
        const QString meanText = QStringLiteral("mean %1 %2")
                                     .arg(QString::number(mean, 'f', 1), Unit(Quantity::Velocity));
        shots->setName(
            QStringLiteral("%1: %2, %3")
                .arg(row + 1)
                .arg(entry.notes.label.isEmpty() ? StringName(row) : entry.notes.label, meanText));
        analysisview::setLegendToolTip(shots,
                                       QStringLiteral("%1, %2").arg(ChartName(row), meanText));
        for (int i = 0; i < n; ++i) {
            const double v = shown(entry.string.velocities[i]);
            shots->append(i + 1, v);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        for (int shot : entry.figures.outliers)
            marks.flag(shot, shown(entry.string.velocities[shot - 1]));
        for (int shot : entry.figures.excluded)
            marks.leaveOut(shot, shown(entry.string.velocities[shot - 1]));
        low = std::min(low, mean - sd);
        high = std::max(high, mean + sd);
        shots->setPen(QPen(colour, 2));
        shots->setPointsVisible(true);
        attach(chart, shots, x, y);
    }
    marks.draw(); // over the lines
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
    m_ctlShotChartArea->UpdateLegend();
    fitLabels(chart);
}

QString CAnalysisWnd::ChartName(int row) const
{
    return QStringLiteral("%1: %2").arg(row + 1).arg(StringName(row));
}

QString CAnalysisWnd::ExportTable(View view, const QString &path) const
{
    // Every column but the chart tick.
    const int first = view == LadderView ? 0 : 1;
    return platform::writeFileAtomically(path,
                                         analysisview::tableCsv(*Table(view)->model(), first));
}

QString CAnalysisWnd::SaveChart(View view, const QString &path) const
{
    // The chart as the screen shows it (an SVG at least 640 x 400), with
    // every entry of its legend beside it.
    const CChartArea *area = ChartArea(view);
    const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    QSize chartSize = ChartView(view)->size();
    if (svg)
        chartSize = chartSize.expandedTo(QSize(640, 400));
    const QSize size = area->PictureSize(chartSize);
    platform::AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.error();
    const QString notDrawn =
        QStringLiteral("cannot write %1: the picture could not be drawn").arg(path);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(ChartView(view)->chart()->title());
        QPainter painter;
        if (!painter.begin(&generator))
            return file.error().isEmpty() ? notDrawn : file.error();
        area->Paint(painter, chartSize);
        painter.end();
    } else {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        area->Paint(painter, chartSize);
        painter.end();
        if (!image.save(&file, "PNG"))
            return file.error().isEmpty() ? notDrawn : file.error();
    }
    file.commit();
    return file.error();
}

void CAnalysisWnd::OnOpen()
{
    platform::OpenFileRequest request;
    request.caption = QStringLiteral("Open a download's or a chronograph's file");
    request.nameFilters = {
        QStringLiteral("Chronograph files (*.csv *.CSV *.txt *.xlsx *.xls *.fit)"),
        QStringLiteral("All files (*)")};
    request.owner = this;
    const QStringList paths = platform::modalHost().askOpenFileNames(request);
    for (const QString &path : paths)
        OpenFile(path);
}

void CAnalysisWnd::OnExportTable()
{
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("csv");
    request.nameFilters = {QStringLiteral("CSV files (*.csv)")};
    request.owner = this;
    const std::optional<QString> path = platform::modalHost().askSaveFileName(request);
    if (path)
        TellWritten(*path, ExportTable(CurrentView(), *path));
}

void CAnalysisWnd::OnSaveChart()
{
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("png");
    request.nameFilters = {QStringLiteral("PNG image (*.png)"),
                           QStringLiteral("SVG image (*.svg)")};
    request.owner = this;
    const std::optional<QString> path = platform::modalHost().askSaveFileName(request);
    if (path)
        TellWritten(*path, SaveChart(CurrentView(), *path));
}

void CAnalysisWnd::TellWritten(const QString &path, const QString &error)
{
    if (error.isEmpty()) {
        Tell(QStringLiteral("Written: %1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The reason as the writer gives it, with a capital to start the box.
    QString text = error;
    text[0] = text[0].toUpper();
    platform::WindowMessageBox(this, text, windowTitle(),
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}
