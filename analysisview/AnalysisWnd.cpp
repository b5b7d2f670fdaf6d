/*
 * Hosts the analysis window: a row of buttons over four tabbed pages (shot strings, bow force,
 * ladder, history), routing files, unit changes and saves between them. OpenFile reads a file off
 * the GUI thread and refuses unreadable or empty ones. It skips what is already open and hands
 * strings or a bow curve to the matching page. Changes on the shot page flow on to the bow page's
 * string means and to the ladder. Many public methods only forward to one page. Exports return an
 * error text that TellWritten shows, where an empty text means the file was written.
 */
#include "analysisview/AnalysisWnd.h"

#include "analysisview/BackgroundWork.h"
#include "analysisview/BowForcePage.h"
#include "analysisview/ChartArea.h"
#include "analysisview/HistoryPage.h"
#include "analysisview/LadderPage.h"
#include "analysisview/ShotStringsPage.h"
#include "analysisview/TableCells.h"
#include "analysisview/WindowNotebook.h"
#include "importers/Reader.h"
#include "platform/ModalHost.h"
#include "platform/SafeFile.h"
#include "report/ShotReport.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using analysis::UnitSystem;

namespace
{

// The local files among what is dragged over the window.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList paths;
    // A drag without mime data yields no paths.
    if (!data)
        return paths;
    for (const QUrl &url : data->urls()) {
        // Only local files count; other URLs are ignored.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

// Every file open, in the order opened, with the strings still open as read
// (the notes are applied by the report's input), their places, projectile
// weights and a bow's arrows as the window shows them.
QList<report::ReportSource> reportSources(const QList<ShotStringEntry> &strings,
                                          const QList<BowCurveEntry> &bows)
{
    QList<report::ReportSource> sources;
    // Finds or appends the source for a path, so the strings and the bow curve of one file share
    // one entry. The returned reference points into sources and is used before the next append.
    const auto sourceOf = [&](const QString &filePath) -> report::ReportSource & {
        for (report::ReportSource &source : sources) {
            if (source.file.path == filePath)
                return source;
        }
        report::ReportSource source;
        source.file.path = filePath;
        sources.append(source);
        return sources.last();
    };
    for (const ShotStringEntry &entry : strings) {
        report::ReportSource &source = sourceOf(entry.file);
        source.file.contentKey = entry.key;
        source.file.format = entry.ownFile ? QStringLiteral("quorvel-csv") : QString();
        source.file.formatTitle = entry.format;
        shots::ShotString string = entry.string;
        // The label and the exclusions are cleared here, and a weight of 0 or less becomes no
        // weight.
        string.userLabel.clear();
        string.exclusions.clear();
        string.projectileGrains = entry.grains > 0.0 ? std::optional(entry.grains) : std::nullopt;
        source.file.strings.append(string);
        source.positions.append(entry.position);
    }
    for (const BowCurveEntry &bow : bows) {
        report::ReportSource &source = sourceOf(bow.file);
        source.file.curve = bow.curve;
        // An arrow is set only when the bow has a weight above 0 and a speed.
        if (bow.grains > 0.0 && bow.fps)
            source.arrows.arrow = analysis::ArrowShot{bow.grains, *bow.fps};
        source.arrows.fitArrows = CArrowFitPanel::Shots(bow.fitArrows);
    }
    return sources;
}

} // namespace

// The pages are built before CreateControls adds them as tabs. OnStringsChanged then runs once, so
// the bow page and the ladder start from the shot page's current strings.
CAnalysisWnd::CAnalysisWnd(double defaultGrains, QWidget *parent)
    : QMainWindow(parent), m_notebook(new CWindowNotebook(this))
{
    setObjectName(QStringLiteral("AnalysisWnd"));
    setWindowTitle(QStringLiteral("Quorvel Analysis"));
    setAcceptDrops(true);
    // Closing hides the window without deleting it, so its pages and open files outlast a close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_notebook, &CWindowNotebook::problem, this, &CAnalysisWnd::TellNotebookProblem);
    m_shotPage = new CShotStringsPage(m_notebook, defaultGrains);
    m_bowPage = new CBowForcePage(defaultGrains);
    m_ladderPage = new CLadderPage;
    // The history page opens archived files through this window's OpenFile.
    m_historyPage = new CHistoryPage(
        [this](const QString &path, const QString &label) { return OpenFile(path, label); });
    CreateControls();
    OnStringsChanged();
    FitToScreen();
}

CAnalysisWnd::~CAnalysisWnd() = default;

void CAnalysisWnd::FitToScreen()
{
    // Room for the tables and a chart; on a small screen (1366 x 768) what
    // the screen has free, less the window frame and title bar.
    QSize size(1100, 760);
    // Example: a 1366 x 768 screen with a 40 px taskbar has 1366 x 728 free; less 16 x 40 that is
    // 1350 x 688, so the window becomes 1100 x 688.
    if (const QScreen *shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - QSize(16, 40));
    resize(size);
}

void CAnalysisWnd::CreateControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    // The button bar sits above the tabs.
    layout->addWidget(CreateButtons(central));

    m_ctlViews = new QTabWidget(central);
    layout->addWidget(m_ctlViews);
    // ShowView and CurrentView treat View values as tab indexes, so the tabs must be added in this
    // order.
    m_ctlViews->addTab(m_shotPage, QStringLiteral("&Shot strings"));
    m_ctlViews->addTab(m_bowPage, QStringLiteral("&Bow force"));
    m_ctlViews->addTab(m_ladderPage, QStringLiteral("&Ladder"));
    m_ctlViews->addTab(m_historyPage, QStringLiteral("&History"));
    connect(m_ctlViews, &QTabWidget::currentChanged, this, &CAnalysisWnd::OnViewChanged);

    connect(m_shotPage, &CShotStringsPage::changed, this, &CAnalysisWnd::OnStringsChanged);
    // A row removed from the shot page is passed on to the bow page as well.
    connect(m_shotPage, &CShotStringsPage::rowRemoved, m_bowPage, &CBowForcePage::StringRemoved);
    // Compare is enabled only while exactly two strings are selected.
    connect(m_shotPage, &CShotStringsPage::selectionChanged, this,
            [this](int selected) { m_ctlCompare->setEnabled(selected == 2); });
    connect(m_ladderPage, &CLadderPage::axisChanged, this, &CAnalysisWnd::SetLadderAxis);
    connect(m_shotPage, &CShotStringsPage::tell, this, &CAnalysisWnd::Tell);
    connect(m_bowPage, &CBowForcePage::tell, this, &CAnalysisWnd::Tell);
    connect(m_shotPage, &CShotStringsPage::typingProblem, this, &CAnalysisWnd::ShowTypingProblem);
    connect(m_bowPage, &CBowForcePage::typingProblem, this, &CAnalysisWnd::ShowTypingProblem);
    setCentralWidget(central);
}

QWidget *CAnalysisWnd::CreateButtons(QWidget *parent)
{
    auto *buttons = new QWidget(parent);
    auto *bar = new QHBoxLayout(buttons);
    bar->setContentsMargins(0, 0, 0, 0);
    auto *open = new QPushButton(QStringLiteral("&Open..."), buttons);
    connect(open, &QPushButton::clicked, this, &CAnalysisWnd::OnOpen);
    bar->addWidget(open);
    m_ctlCompare = new QPushButton(QStringLiteral("Co&mpare..."), buttons);
    m_ctlCompare->setObjectName(QStringLiteral("compare"));
    m_ctlCompare->setToolTip(QStringLiteral("Select two strings (Ctrl+click) to see whether the "
                                            "second differs from the first in its mean and its "
                                            "SD"));
    m_ctlCompare->setEnabled(false);
    // The dialog pointer that CompareSelected returns is dropped here.
    connect(m_ctlCompare, &QPushButton::clicked, this, [this] { CompareSelected(); });
    bar->addWidget(m_ctlCompare);
    bar->addSpacing(16);
    auto *unitsLabel = new QLabel(QStringLiteral("&Units:"), buttons);
    bar->addWidget(unitsLabel);
    m_ctlUnits = new QComboBox(buttons);
    m_ctlUnits->setObjectName(QStringLiteral("units"));
    // Narrower than its longest choice, so that the window fits a small screen.
    m_ctlUnits->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ctlUnits->setMinimumContentsLength(14);
    m_ctlUnits->addItem(QStringLiteral("As the unit gives them (fps, lb, in, grains, ft·lb)"));
    m_ctlUnits->addItem(QStringLiteral("Metric (m/s, kg, cm, g, J)"));
    unitsLabel->setBuddy(m_ctlUnits);
    // Index 1 is metric and 0 the unit's own units. SetUnitSystem sets the box only when its index
    // differs, so this does not loop.
    connect(m_ctlUnits, &QComboBox::currentIndexChanged, this, [this](int index) {
        SetUnitSystem(index == 1 ? UnitSystem::Metric : UnitSystem::Unit);
    });
    bar->addWidget(m_ctlUnits);
    bar->addStretch();
    m_ctlRemove = new QPushButton(QStringLiteral("&Remove"), buttons);
    m_ctlRemove->setObjectName(QStringLiteral("remove"));
    m_ctlRemove->setToolTip(QStringLiteral("Takes the selected row out of the analysis (Delete)"));
    // −1 stands for no current row.
    connect(m_ctlRemove, &QPushButton::clicked, this, [this] {
        const QTableView *table = Table(CurrentView());
        RemoveRows(CurrentView(),
                   {table->currentIndex().isValid() ? table->currentIndex().row() : -1});
    });
    m_ctlExportTable = new QPushButton(QStringLiteral("Export &table..."), buttons);
    connect(m_ctlExportTable, &QPushButton::clicked, this, &CAnalysisWnd::OnExportTable);
    m_ctlSaveChart = new QPushButton(QStringLiteral("Save &chart..."), buttons);
    connect(m_ctlSaveChart, &QPushButton::clicked, this, &CAnalysisWnd::OnSaveChart);
    m_ctlSaveReport = new QPushButton(QStringLiteral("Save re&port..."), buttons);
    m_ctlSaveReport->setObjectName(QStringLiteral("saveReport"));
    m_ctlSaveReport->setToolTip(QStringLiteral("A printable report (PDF) of the files open: "
                                               "figures, intervals, flagged and left-out shots, "
                                               "notes, charts and the ladder"));
    connect(m_ctlSaveReport, &QPushButton::clicked, this, &CAnalysisWnd::OnSaveReport);
    // The buttons added after the stretch sit at the right-hand end of the bar.
    for (QPushButton *button : {m_ctlRemove, m_ctlExportTable, m_ctlSaveChart, m_ctlSaveReport})
        bar->addWidget(button);
    return buttons;
}

void CAnalysisWnd::Tell(const QString &text)
{
    // Messages stay for 10 seconds.
    statusBar()->showMessage(text, 10000);
}

void CAnalysisWnd::ShowTypingProblem(const QString &problem)
{
    // An empty problem clears the bar, and with it any message shown there.
    if (problem.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(problem); // stays while the text is wrong
}

void CAnalysisWnd::TellNotebookProblem(const QString &problem)
{
    Tell(problem);
    if (m_toldNotebook)
        return; // once a window is enough; the status bar says it each time
    m_toldNotebook = true;
    platform::WindowMessageBox(this, problem, windowTitle(),
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void CAnalysisWnd::OnStringsChanged()
{
    // Only strings with a mean, that is with at least one kept shot, reach the bow page, each with
    // its row in the shot table.
    QList<CBowForcePage::StringMean> means;
    const QList<ShotStringEntry> &strings = m_shotPage->Entries();
    for (int row = 0; row < strings.size(); ++row) {
        const ShotStringEntry &entry = strings.at(row);
        if (entry.figures.stats.mean)
            means.append({row, entry.Place(), *entry.figures.stats.mean, entry.grains});
    }
    m_bowPage->SetStringMeans(means);
    FillLadder();
}

void CAnalysisWnd::FillLadder()
{
    QStringList names;
    // LadderInputs fills names alongside the inputs.
    const QList<analysis::LadderInput> inputs = m_shotPage->LadderInputs(names);
    // The velocity unit follows m_units, so a unit change must refill the ladder.
    m_ladderPage->SetLadder(inputs, names, m_notebook->LadderAxis(),
                            analysis::unitName(analysis::Quantity::Velocity, m_units),
                            m_shotPage->VelocityDecimals());
}

void CAnalysisWnd::RemoveRows(View view, QList<int> rows)
{
    // The ladder and history views have no rows to remove.
    if (view == ShotView)
        m_shotPage->RemoveRows(rows);
    else if (view == BowView)
        m_bowPage->RemoveRows(rows);
}

bool CAnalysisWnd::OpenFile(const QString &path, const QString &label)
{
    // Without a label, the file's name is used in messages and on the page.
    const QString name = label.isEmpty() ? QFileInfo(path).fileName() : label;
    // Off this thread, so that the window is painted and answers while a
    // large file reads; closing the window or a signal stops the read.
    statusBar()->showMessage(QStringLiteral("Reading %1...").arg(QDir::toNativeSeparators(path)));
    m_readsCancelled = false; // a hidden window opens a file before it shows
    shots::ShotFile file;
    // file is captured by reference and used only after RunInBackground returns; m_readsCancelled,
    // which hideEvent sets, is the stop flag.
    RunInBackground([&](const StopRequest &stop) { file = importers::readShotFile(path, stop); },
                    m_readsCancelled);
    statusBar()->clearMessage();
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
    const bool allOpen = file.isBowForce()
                             ? m_bowPage->IsOpen(path, *file.curve)
                             : std::all_of(file.strings.begin(), file.strings.end(),
                                           [&](const shots::ShotString &string) {
                                               return m_shotPage->IsOpen(path, string);
                                           });
    // A file that is already open counts as opened: true, with only a status message.
    if (allOpen) {
        Tell(QStringLiteral("%1 is open already.").arg(name));
        return true;
    }
    // isBowForce picks the page: a curve goes to the bow page and everything else to the shot
    // page.
    if (file.isBowForce()) {
        m_bowPage->AddCurve(path, name, *file.curve);
        ShowView(BowView);
    } else {
        m_shotPage->AddStrings(file, name);
        ShowView(ShotView);
    }
    // The window's file path follows the file opened last.
    setWindowFilePath(path);
    return true;
}

void CAnalysisWnd::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drag holding at least one local file is accepted, so other drags show no drop.
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CAnalysisWnd::dropEvent(QDropEvent *event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Each file opens in turn; one that fails shows its box, and the rest still open.
    for (const QString &path : paths)
        OpenFile(path);
}

void CAnalysisWnd::SetUnitSystem(UnitSystem system)
{
    m_units = system;
    const int index = system == UnitSystem::Metric ? 1 : 0;
    if (m_ctlUnits->currentIndex() != index)
        m_ctlUnits->setCurrentIndex(index); // comes back here
    m_shotPage->SetUnits(system);
    m_bowPage->SetUnits(system);
    m_historyPage->SetUnits(system);
    FillLadder();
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
    // Any other tab, the history tab included, counts as the shot view.
    return index == BowView || index == LadderView ? View(index) : ShotView;
}

void CAnalysisWnd::OnViewChanged(int index)
{
    // The table and the chart buttons belong to the two analysis views.
    const bool history = index == kHistoryTab;
    m_ctlExportTable->setEnabled(!history);
    m_ctlSaveChart->setEnabled(!history);
    // Remove works only on the shot and bow tables.
    m_ctlRemove->setEnabled(index == ShotView || index == BowView);
    // Entering the history tab refreshes it, which ShowHistory relies on.
    if (history)
        RefreshHistory();
}

void CAnalysisWnd::hideEvent(QHideEvent *event)
{
    // Hiding the window asks a running read to stop; OpenFile clears the flag before its next
    // read.
    m_readsCancelled = true;
    QMainWindow::hideEvent(event);
}

void CAnalysisWnd::showEvent(QShowEvent *event)
{
    // The base class runs first; then a notebook message not yet told is shown.
    QMainWindow::showEvent(event);
    // An unreadable notebook was set aside, or one is not written: said once.
    if (!m_toldNotebook && !m_notebook->Message().isEmpty())
        TellNotebookProblem(m_notebook->Message());
    if (HistoryShown())
        RefreshHistory();
}

void CAnalysisWnd::SetGrains(View view, int row, double grains)
{
    if (view == ShotView)
        m_shotPage->SetGrains(row, grains);
    else if (view == BowView)
        m_bowPage->SetGrains(row, grains);
}

void CAnalysisWnd::SetArrowSpeed(int bowRow, std::optional<double> fps)
{
    m_bowPage->SetArrowSpeed(bowRow, fps);
}

void CAnalysisWnd::SetArrowSpeedFromString(int bowRow, int shotRow)
{
    m_bowPage->SetArrowSpeedFromString(bowRow, shotRow);
}

void CAnalysisWnd::SetFitArrows(int bowRow, const QList<CArrowFitPanel::Arrow> &arrows)
{
    m_bowPage->SetFitArrows(bowRow, arrows);
}

void CAnalysisWnd::AddFitArrowFromString(int bowRow, double grains, int shotRow)
{
    m_bowPage->AddFitArrowFromString(bowRow, grains, shotRow);
}

CArrowFitPanel *CAnalysisWnd::FitPanel() const
{
    return m_bowPage->FitPanel();
}

void CAnalysisWnd::SetBowChartOptions(analysisview::BowAxis axis, bool normalised)
{
    m_bowPage->SetChartOptions(axis, normalised);
}

QChartView *CAnalysisWnd::StiffnessChartView() const
{
    return m_bowPage->StiffnessChartView();
}

CCompareDialog *CAnalysisWnd::CompareSelected()
{
    return m_shotPage->CompareSelected();
}

notebook::StringNotes CAnalysisWnd::StringNotes(int row) const
{
    return m_shotPage->Notes(row);
}

bool CAnalysisWnd::ExcludeShot(int row, int shot, const QString &reason)
{
    return m_shotPage->ExcludeShot(row, shot, reason);
}

bool CAnalysisWnd::RestoreShot(int row, int shot)
{
    return m_shotPage->RestoreShot(row, shot);
}

void CAnalysisWnd::SetLabel(int row, const QString &label)
{
    m_shotPage->SetLabel(row, label);
}

void CAnalysisWnd::SetLadderValue(int row, std::optional<double> value)
{
    m_shotPage->SetLadderValue(row, value);
}

void CAnalysisWnd::SetNotesText(int row, const QString &notes)
{
    m_shotPage->SetNotesText(row, notes);
}

QMenu *CAnalysisWnd::CreateShotMenu(int row, int shot, QWidget *parent)
{
    return m_shotPage->CreateShotMenu(row, shot, parent);
}

void CAnalysisWnd::SetLadderAxis(const notebook::LadderAxis &axis)
{
    // An axis the notebook refuses changes nothing; otherwise the shot table's title and the
    // ladder follow it.
    if (!m_notebook->SetLadderAxis(axis))
        return;
    m_shotPage->SetLadderTitle(m_notebook->LadderAxis().title());
    FillLadder();
}

notebook::LadderAxis CAnalysisWnd::LadderAxis() const
{
    return m_notebook->LadderAxis();
}

QTableView *CAnalysisWnd::Table(View view) const
{
    if (view == LadderView)
        return m_ladderPage->Table();
    // Every view other than the ladder and shot views falls to the bow page.
    return view == ShotView ? m_shotPage->Table() : m_bowPage->Table();
}

QChartView *CAnalysisWnd::ChartView(View view) const
{
    if (view == LadderView)
        return m_ladderPage->ChartView();
    return view == ShotView ? m_shotPage->ChartView() : m_bowPage->ChartView();
}

CChartArea *CAnalysisWnd::ChartArea(View view) const
{
    if (view == LadderView)
        return m_ladderPage->ChartArea();
    return view == ShotView ? m_shotPage->ChartArea() : m_bowPage->ChartArea();
}

void CAnalysisWnd::ShowHistory()
{
    if (HistoryShown())
        RefreshHistory();
    else
        m_ctlViews->setCurrentIndex(kHistoryTab); // refreshes it
}

bool CAnalysisWnd::HistoryShown() const
{
    return m_ctlViews->currentIndex() == kHistoryTab;
}

void CAnalysisWnd::RefreshHistory()
{
    m_historyPage->Refresh();
}

QTreeWidget *CAnalysisWnd::HistoryList() const
{
    return m_historyPage->List();
}

bool CAnalysisWnd::OpenArchived(const QStringList &folders)
{
    return m_historyPage->OpenArchived(folders);
}

bool CAnalysisWnd::ExportArchived(const QString &folder, const QString &target)
{
    return m_historyPage->ExportArchived(folder, target);
}

bool CAnalysisWnd::DeleteArchived(const QStringList &folders)
{
    return m_historyPage->DeleteArchived(folders);
}

QString CAnalysisWnd::ExportTable(View view, const QString &path) const
{
    // Every column but the chart tick.
    const int first = view == LadderView ? 0 : 1;
    // The result is the writer's error text, empty when the file was written.
    return platform::writeFileAtomically(path,
                                         analysisview::tableCsv(*Table(view)->model(), first));
}

QString CAnalysisWnd::SaveChart(View view, const QString &path) const
{
    // The chart as the screen shows it (an SVG at least 640 x 400), with
    // every entry of its legend beside it.
    const CChartArea *area = ChartArea(view);
    // The format follows the extension in any case; anything but .svg is written as PNG.
    const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    QSize chartSize = ChartView(view)->size();
    if (svg)
        chartSize = chartSize.expandedTo(QSize(640, 400));
    // PictureSize gives the whole picture's size from the chart's size.
    const QSize size = area->PictureSize(chartSize);
    // The picture is drawn into this file, and commit runs only after drawing succeeds; each
    // failure returns before it.
    platform::AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.error();
    const QString notDrawn =
        QStringLiteral("cannot write %1: the picture could not be drawn").arg(path);
    if (svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        // The size and the view box match, so one SVG unit is one pixel of the picture.
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(ChartView(view)->chart()->title());
        QPainter painter;
        // When the painter cannot start, the file's own error is preferred to the generic one.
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
    // The error after commit is returned, empty on success.
    file.commit();
    return file.error();
}

bool CAnalysisWnd::SaveReport(const QString &path, QString &error) const
{
    // In the window's units.
    const QList<report::ReportSource> sources =
        reportSources(m_shotPage->Entries(), m_bowPage->Entries());
    // With nothing open, an error is returned instead of an empty report.
    if (sources.isEmpty()) {
        error = QStringLiteral("Nothing is open to report on.");
        return false;
    }
    report::ReportOptions options;
    options.units = m_units;
    // The file dialog has asked before a file is replaced.
    options.replace = true;
    // The notes as the window holds them, saved or not.
    const QList<ShotStringEntry> &entries = m_shotPage->Entries();
    // Looks up notes by content key and position within the file; a string not found gets empty
    // notes.
    const auto notesOf = [&entries](const QString &key, int position) {
        for (const ShotStringEntry &entry : entries) {
            if (entry.key == key && entry.position == position)
                return entry.notes;
        }
        return notebook::StringNotes();
    };
    const std::optional<report::ReportInput> input =
        report::reportInput(sources, notesOf, m_notebook->LadderAxis(), options.stop);
    // No input, or any outcome other than Written, is a failure; error may then be empty, and
    // OnSaveReport fills it in.
    return input &&
           report::writeReport(*input, path, options, error) == report::ReportOutcome::Written;
}

void CAnalysisWnd::OnSaveReport()
{
    // This is checked before the dialog, so no file name is asked for when there is nothing to
    // report.
    if (m_shotPage->Entries().isEmpty() && m_bowPage->Entries().isEmpty()) {
        Tell(QStringLiteral("Open a file first: the report is of the files open."));
        return;
    }
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("pdf");
    request.nameFilters = {QStringLiteral("PDF document (*.pdf)"),
                           QStringLiteral("PNG image of the first page (*.png)")};
    request.owner = this;
    // No path means the dialog was cancelled, and nothing is written.
    const std::optional<QString> path = platform::modalHost().askSaveFileName(request);
    if (!path)
        return;
    QString error;
    // A failure without a reason gets a generic one; otherwise TellWritten would report the file
    // as written.
    if (!SaveReport(*path, error) && error.isEmpty())
        error = QStringLiteral("cannot write %1").arg(*path);
    TellWritten(*path, error);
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
    // The files open one by one, each read in the background.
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
    // Exports the table of the tab shown; the history tab disables this button.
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
    // Saves the chart of the tab shown, in the format its extension picks.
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
    // error is not empty here, so its first character exists.
    text[0] = text[0].toUpper();
    platform::WindowMessageBox(this, text, windowTitle(),
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}
