/*
 * Shows an application's workbooks in one main window, with one view per workbook in a stacked
 * widget and a checkable entry for each in the Window menu. New workbooks are added as the
 * application announces them, and workbook signals re-run updateState. updateState keeps the
 * title, modified mark, enabled actions and menu checks in line with the view in front. The File
 * menu saves a workbook as .xlsx, saves a drawn chart as PNG, or hands an .xlsx copy to the
 * desktop opener, and closing asks to save each changed workbook that has a view. Every live
 * window is listed in a static registry for openWindows.
 */
#include "export/spreadsheet/SpreadsheetWindow.h"

#include "export/spreadsheet/ChartRenderer.h"
#include "export/spreadsheet/SpreadsheetApplication.h"
#include "export/spreadsheet/SpreadsheetServer.h"
#include "export/spreadsheet/Workbook.h"
#include "export/spreadsheet/WorkbookView.h"
#include "export/spreadsheet/XlsxExport.h"
#include "platform/ModalHost.h"
#include "platform/SafeFile.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace spreadsheet
{

namespace
{
// The constructor appends and the destructor removes, so the list holds exactly the windows not
// yet destroyed.
QList<SpreadsheetWindow *> &windows()
{
    static QList<SpreadsheetWindow *> list;
    return list;
}

// Where a file derived from the workbook is first proposed: beside it, under
// its name with another suffix.
QString proposedPath(const Workbook &workbook, const QString &nameWithSuffix)
{
    // The workbook's path is made absolute against the current directory before its folder is
    // taken, so a relative path still proposes a full one.
    return QFileInfo(workbook.path()).absoluteDir().filePath(nameWithSuffix);
}
} // namespace

SpreadsheetWindow::SpreadsheetWindow(std::shared_ptr<Application> application)
    : m_application(std::move(application))
{
    // Closing deletes the window; the application's guarded pointer then reads null, and the next
    // request to show makes a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("SpreadsheetWindow"));
    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    m_saveAs = file->addAction(tr("Save &As..."), this, &SpreadsheetWindow::saveAs);
    m_saveAs->setObjectName(QStringLiteral("actionSaveAs"));
    m_saveAs->setShortcut(QKeySequence::SaveAs);
    m_saveChartImage =
        file->addAction(tr("Save Chart as &Image..."), this, &SpreadsheetWindow::saveChartImage);
    m_saveChartImage->setObjectName(QStringLiteral("actionSaveChartImage"));
    m_openInDesktop = file->addAction(tr("&Open in Spreadsheet Application"), this,
                                      &SpreadsheetWindow::openInDesktopApplication);
    m_openInDesktop->setObjectName(QStringLiteral("actionOpenInDesktop"));
    file->addSeparator();
    // Close goes through close(), so closeEvent can still refuse it.
    m_close = file->addAction(tr("&Close"), this, &QWidget::close);
    m_close->setObjectName(QStringLiteral("actionClose"));
    m_close->setShortcut(QKeySequence::Close);

    m_windowMenu = menuBar()->addMenu(tr("&Window"));
    m_windowGroup = new QActionGroup(this);

    // Workbooks opened before this window existed get views first; the connection then adds the
    // ones opened later.
    for (const auto &workbook : m_application->workbooks())
        addWorkbook(workbook);
    connect(m_application.get(), &Application::workbookOpened, this,
            &SpreadsheetWindow::addWorkbook);
    resize(960, 640);
    platform::placeBesideMainWindow(this);
    updateState();
    windows().append(this);
}

SpreadsheetWindow::~SpreadsheetWindow()
{
    windows().removeAll(this);
}

QList<SpreadsheetWindow *> SpreadsheetWindow::openWindows()
{
    return windows();
}

std::shared_ptr<Workbook> SpreadsheetWindow::currentWorkbook() const
{
    WorkbookView *view = currentView();
    return view ? view->workbook() : nullptr;
}

WorkbookView *SpreadsheetWindow::currentView() const
{
    // Null when the stack is empty, so every caller treats having no workbook as a case of its
    // own.
    return qobject_cast<WorkbookView *>(m_stack->currentWidget());
}

// A linear search by identity; null when this window has no view for the workbook.
WorkbookView *SpreadsheetWindow::viewOf(const Workbook *workbook) const
{
    for (int i = 0; i < m_stack->count(); ++i) {
        auto *view = qobject_cast<WorkbookView *>(m_stack->widget(i));
        if (view && view->workbook().get() == workbook)
            return view;
    }
    return nullptr;
}

void SpreadsheetWindow::showWorkbook(const Workbook *workbook)
{
    // Does nothing for a workbook that has no view here.
    if (WorkbookView *view = viewOf(workbook)) {
        m_stack->setCurrentWidget(view);
        updateState();
    }
}

void SpreadsheetWindow::addWorkbook(const std::shared_ptr<Workbook> &workbook)
{
    auto *view = new WorkbookView(workbook, m_stack);
    m_stack->addWidget(view);
    QAction *select = m_windowMenu->addAction(workbook->name());
    select->setCheckable(true);
    m_windowGroup->addAction(select);
    const Workbook *book = workbook.get();
    // Choosing the entry brings that workbook's view to the front.
    connect(select, &QAction::triggered, this, [this, book] { showWorkbook(book); });
    // Keeps the entry's label in step with the workbook's name when its path changes.
    connect(book, &Workbook::pathChanged, select,
            [select, book] { select->setText(book->name()); });
    for (auto signal :
         {&Workbook::sheetAdded, &Workbook::chartChanged, &Workbook::activeSheetChanged}) {
        connect(book, signal, this, &SpreadsheetWindow::updateState);
    }
    connect(book, &Workbook::savedChanged, this, &SpreadsheetWindow::updateState);
    connect(book, &Workbook::pathChanged, this, &SpreadsheetWindow::updateState);
    // A new workbook always comes to the front with its entry checked.
    m_stack->setCurrentWidget(view);
    select->setChecked(true);
    updateState();
}

void SpreadsheetWindow::updateState()
{
    const auto workbook = currentWorkbook();
    // '[*]' is where Qt puts the modified mark that setWindowModified turns on, so an unsaved
    // 'sales' reads 'sales* - ' followed by the caption.
    setWindowTitle(workbook ? QStringLiteral("%1[*] - %2").arg(workbook->name(), caption())
                            : caption());
    setWindowModified(workbook && !workbook->isSaved());
    m_saveAs->setEnabled(workbook != nullptr);
    m_openInDesktop->setEnabled(workbook != nullptr);
    m_saveChartImage->setEnabled(chartSheetToSave() >= 0);
    const QList<QAction *> selectors = m_windowGroup->actions();
    // Menu entries and stack pages are added in pairs in the same order, so entry i stands for
    // page i.
    for (int i = 0; i < selectors.size() && i < m_stack->count(); ++i)
        selectors[i]->setChecked(m_stack->widget(i) == m_stack->currentWidget());
}

// Gives the index of the sheet to export, or -1 when the current workbook has no drawn chart.
int SpreadsheetWindow::chartSheetToSave() const
{
    const auto workbook = currentWorkbook();
    if (!workbook)
        return -1;
    // A sheet counts only if it is a chart sheet that already holds a chart; an empty chart sheet
    // is passed over.
    auto drawn = [&](int index) {
        const auto *sheet =
            dynamic_cast<const ChartSheet *>(workbook->sheets()[size_t(index)].get());
        return sheet && sheet->chart();
    };
    // The chart in view, else the first one drawn.
    if (drawn(workbook->activeSheetIndex()))
        return workbook->activeSheetIndex();
    for (int i = 0; i < int(workbook->sheets().size()); ++i) {
        if (drawn(i))
            return i;
    }
    return -1;
}

bool SpreadsheetWindow::saveAs()
{
    const auto workbook = currentWorkbook();
    return workbook && saveWorkbookAs(*workbook);
}

bool SpreadsheetWindow::saveWorkbookAs(Workbook &workbook)
{
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("xlsx");
    // For example, a workbook at /data/sales.csv proposes /data/sales.xlsx.
    request.initialName = proposedPath(workbook, QFileInfo(workbook.path()).completeBaseName() +
                                                     QStringLiteral(".xlsx"));
    request.nameFilters = {tr("Excel Workbook (*.xlsx)")};
    request.owner = this; // over this window, not the main window
    const auto path = platform::modalHost().askSaveFileName(request);
    // No path means the user cancelled, and nothing is written.
    if (!path)
        return false;
    QString error;
    if (!writeXlsx(workbook, *path, &error)) {
        report(tr("'%1' could not be saved.\n%2").arg(QDir::toNativeSeparators(*path), error));
        return false;
    }
    // savedAs is reached only after a successful write; on failure the workbook is left as it was.
    workbook.savedAs(*path);
    return true;
}

bool SpreadsheetWindow::saveChartImage()
{
    const int index = chartSheetToSave();
    const auto workbook = currentWorkbook();
    if (!workbook || index < 0) {
        report(tr("There is no chart to save."));
        return false;
    }
    // chartSheetToSave returns only indexes of chart sheets that hold a chart, so this cast and
    // the chart dereference below rely on that.
    const auto &sheet = static_cast<const ChartSheet &>(*workbook->sheets()[size_t(index)]);
    platform::SaveFileRequest request;
    request.defaultSuffix = QStringLiteral("png");
    request.initialName = proposedPath(
        *workbook, QStringLiteral("%1 %2.png")
                       .arg(QFileInfo(workbook->path()).completeBaseName(), sheet.name()));
    request.nameFilters = {tr("PNG image (*.png)")};
    request.owner = this; // over this window, not the main window
    const auto path = platform::modalHost().askSaveFileName(request);
    if (!path)
        return false;
    const QImage image = renderChartImage(*sheet.chart());
    platform::AtomicFile file(*path);
    // The steps run in order and stop at the first failure; the save counts as done only when
    // commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        report(tr("The chart could not be saved as '%1': %2.")
                   .arg(QDir::toNativeSeparators(*path), file.reason().isEmpty()
                                                             ? tr("the image could not be made")
                                                             : file.reason()));
        return false;
    }
    return true;
}

bool SpreadsheetWindow::openInDesktopApplication()
{
    const auto workbook = currentWorkbook();
    if (!workbook)
        return false;
    const DesktopSpreadsheetOpener &opener = desktopSpreadsheetOpener();
    if (!opener) {
        report(tr("No spreadsheet application of the desktop is known to open '%1'.")
                   .arg(workbook->name()));
        return false;
    }
    // A copy of its own that the other application may keep open and change;
    // it stays after this program ends.
    QTemporaryDir directory(QDir::temp().filePath(QStringLiteral("quorvel-spreadsheet-XXXXXX")));
    if (!directory.isValid()) {
        report(tr("No temporary folder for a copy of '%1': %2")
                   .arg(workbook->name(), directory.errorString()));
        return false;
    }
    // Without this, the folder and the copy would be removed when this function returns, possibly
    // before the other application reads the copy.
    directory.setAutoRemove(false);
    const QString copy = directory.filePath(QFileInfo(workbook->path()).completeBaseName() +
                                            QStringLiteral(".xlsx"));
    QString error;
    if (!writeXlsx(*workbook, copy, &error)) {
        report(tr("A copy of '%1' could not be written.\n%2").arg(workbook->name(), error));
        return false;
    }
    if (!opener(copy)) {
        report(tr("The desktop's spreadsheet application could not be started for '%1'.")
                   .arg(QDir::toNativeSeparators(copy)));
        return false;
    }
    return true;
}

void SpreadsheetWindow::closeEvent(QCloseEvent *event)
{
    // Goes through every workbook of the application but asks only about unsaved ones that have a
    // view here, bringing each to the front before its question.
    for (const auto &workbook : m_application->workbooks()) {
        if (workbook->isSaved() || !viewOf(workbook.get()))
            continue;
        showWorkbook(workbook.get());
        const int answer = platform::WindowMessageBox(
            this, tr("Do you want to save the changes you made to '%1'?").arg(workbook->name()),
            caption(), platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        // No skips saving this workbook and goes on to the next.
        if (answer == platform::IDNO)
            continue;
        // Cancel, or a Save As that is cancelled or fails, keeps the window open and asks no
        // further questions.
        if (answer != platform::IDYES || !saveWorkbookAs(*workbook)) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void SpreadsheetWindow::report(const QString &text)
{
    platform::WindowMessageBox(this, text, caption(),
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

} // namespace spreadsheet
