#pragma once

// The window of one spreadsheet application: a top-level window of its own,
// apart from the main dialog, showing the application's workbooks (one at a
// time; the Window menu switches). Its File menu saves the workbook as
// .xlsx, saves the chart as a PNG image and opens an .xlsx copy in the
// desktop's spreadsheet application. The title marks unsaved changes, and
// closing asks before unsaved changes are dropped. Dialogs and boxes go
// through the modal seam, owned by this window so that they open over it.

#include <QList>
#include <QMainWindow>
#include <memory>

QT_BEGIN_NAMESPACE
class QAction;
class QActionGroup;
class QMenu;
class QStackedWidget;
QT_END_NAMESPACE

namespace spreadsheet
{

class Application;
class Workbook;
class WorkbookView;

class SpreadsheetWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SpreadsheetWindow(std::shared_ptr<Application> application);
    ~SpreadsheetWindow() override;

    // Every spreadsheet window that exists, oldest first.
    static QList<SpreadsheetWindow *> openWindows();
    static QString caption() { return QStringLiteral("Quorvel Spreadsheet"); }

    const std::shared_ptr<Application> &application() const { return m_application; }
    std::shared_ptr<Workbook> currentWorkbook() const;
    WorkbookView *currentView() const;
    WorkbookView *viewOf(const Workbook *workbook) const;
    void showWorkbook(const Workbook *workbook);

    QAction *saveAsAction() const { return m_saveAs; }
    QAction *saveChartImageAction() const { return m_saveChartImage; }
    QAction *openInDesktopAction() const { return m_openInDesktop; }
    QAction *closeAction() const { return m_close; }

public slots:
    // Each true when done; false when cancelled or failed (a box says why).
    bool saveAs();
    bool saveChartImage();
    bool openInDesktopApplication();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void addWorkbook(const std::shared_ptr<Workbook> &workbook);
    bool saveWorkbookAs(Workbook &workbook);
    int chartSheetToSave() const;
    void updateState();
    void report(const QString &text);

    std::shared_ptr<Application> m_application;
    QStackedWidget *m_stack = nullptr;
    QMenu *m_windowMenu = nullptr;
    QActionGroup *m_windowGroup = nullptr;
    QAction *m_saveAs = nullptr;
    QAction *m_saveChartImage = nullptr;
    QAction *m_openInDesktop = nullptr;
    QAction *m_close = nullptr;
};

} // namespace spreadsheet
