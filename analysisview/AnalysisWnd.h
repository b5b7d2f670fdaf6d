#pragma once

// The analysis window: opens CSV files that downloads wrote and the files of
// other chronographs and their apps, any number of them (chosen or dropped
// on the window), and shows the figures of their shot strings and bow force
// curves in tables and charts, in the unit's own units or metric. Several
// strings or curves are drawn over each other to compare loads, arrows, bows
// or settings.
//
// The window is a frame of pages: the shot strings (CShotStringsPage), the
// bow force curves (CBowForcePage), the ladder (CLadderPage) and the
// downloads kept in the archive (CHistoryPage). The frame holds what they
// share: the buttons above them, the units, opening and dropping files, the
// user's notebook and the status bar; it passes the strings' means to the
// bow page and the strings with ladder values to the ladder.

#include "analysis/Units.h"
#include "analysisview/ArrowFitPanel.h"
#include "analysisview/BowCharts.h"
#include "notebook/Notebook.h"

#include <QList>
#include <QMainWindow>
#include <atomic>
#include <optional>

class CBowForcePage;
class CChartArea;
class CCompareDialog;
class CHistoryPage;
class CLadderPage;
class CShotStringsPage;
class CWindowNotebook;
class QChartView;
class QComboBox;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;

class CAnalysisWnd : public QMainWindow
{
    Q_OBJECT

public:
    enum View { ShotView = 0, BowView = 1, LadderView = 2 };

    // defaultGrains: the projectile and arrow weight a newly opened string or
    // curve starts with (0: none, figures that need it stay empty).
    explicit CAnalysisWnd(double defaultGrains = 0.0, QWidget *parent = nullptr);
    ~CAnalysisWnd() override;

    // Adds the strings or the curve of a download's CSV file, or the strings
    // of another chronograph's file, and shows its view; false, after saying
    // why, when the file is none of them. The tables and the chart name it by
    // label, or by its file name when none.
    bool OpenFile(const QString &path, const QString &label = QString());
    void SetUnitSystem(analysis::UnitSystem system);
    analysis::UnitSystem Units() const { return m_units; }
    void ShowView(View view);
    View CurrentView() const;

    CShotStringsPage *ShotStringsPage() const { return m_shotPage; }
    CBowForcePage *BowForcePage() const { return m_bowPage; }
    CLadderPage *LadderPage() const { return m_ladderPage; }
    CHistoryPage *HistoryPage() const { return m_historyPage; }

    // The weight of a string's projectile or a curve's arrow, in grains.
    void SetGrains(View view, int row, double grains);
    // The arrow speed of a bow's row: typed (fps), or the mean of a string.
    void SetArrowSpeed(int bowRow, std::optional<double> fps);
    void SetArrowSpeedFromString(int bowRow, int shotRow);
    // The arrows of a bow's virtual-mass fit; one taken from a string's mean.
    void SetFitArrows(int bowRow, const QList<CArrowFitPanel::Arrow> &arrows);
    void AddFitArrowFromString(int bowRow, double grains, int shotRow);
    CArrowFitPanel *FitPanel() const;
    void SetBowChartOptions(analysisview::BowAxis axis, bool normalised);
    QChartView *StiffnessChartView() const;

    // The table as CSV in the units shown; the chart as PNG, or as SVG when
    // the path ends in ".svg".
    // Empty when written, else why not ("cannot write PATH: REASON").
    QString ExportTable(View view, const QString &path) const;
    QString SaveChart(View view, const QString &path) const;

    // Compares the two strings selected in the shot table (the second
    // against the first) in a window of its own; null unless two are.
    CCompareDialog *CompareSelected();

    // The user's notes on a shot table row's string, as the notebook keeps
    // them: label, ladder value, notes, the shots taken out with why.
    notebook::StringNotes StringNotes(int row) const;
    // Takes a shot (1-based, in the string's order) out of the string's
    // figures, or puts it back; kept in the notebook. False when there is no
    // such shot, or it is the string's last one kept.
    bool ExcludeShot(int row, int shot, const QString &reason);
    bool RestoreShot(int row, int shot);
    void SetLabel(int row, const QString &label);
    void SetLadderValue(int row, std::optional<double> value);
    void SetNotesText(int row, const QString &notes);
    // What the ladder's values are ("Charge" in "gr"), once for all strings.
    void SetLadderAxis(const notebook::LadderAxis &axis);
    notebook::LadderAxis LadderAxis() const;
    // The menu of a shot in the chart: take it out with a reason, or put it
    // back. The menu of a row in the table holds one such menu per shot.
    QMenu *CreateShotMenu(int row, int shot, QWidget *parent);
    // The printable report of the files open (PDF, or the first page as PNG).
    bool SaveReport(const QString &path, QString &error) const;

    QTableView *Table(View view) const;
    QChartView *ChartView(View view) const;
    // The chart, or while the view has nothing to draw, a hint what to do.
    CChartArea *ChartArea(View view) const;

    // Takes rows out of the analysis (the files stay as they are).
    void RemoveRows(View view, QList<int> rows);

    // The History tab: one row per archived download, newest first, its
    // folder in Qt::UserRole; damaged ones greyed with the reason.
    void ShowHistory();
    bool HistoryShown() const;
    void RefreshHistory();
    QTreeWidget *HistoryList() const;
    // Opens the CSV copies of these downloads, compared as overlays.
    bool OpenArchived(const QStringList &folders);
    // Writes a download's report, log and CSV file as written into the
    // folder; asks before it replaces files there.
    bool ExportArchived(const QString &folder, const QString &target);
    // Removes the downloads from the archive after asking.
    bool DeleteArchived(const QStringList &folders);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Files dropped on the window open as if chosen with "Open...".
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    static constexpr int kHistoryTab = 3; // after the shot strings, the bow force, the ladder

    void CreateControls();
    QWidget *CreateButtons(QWidget *parent);
    void FitToScreen();
    // A short-lived line in the status bar: what was written, what was not taken.
    void Tell(const QString &text);
    // What is wrong with the number being typed, while it is; none: nothing.
    void ShowTypingProblem(const QString &problem);
    // "Written: PATH" in the status bar, or the error in a box.
    void TellWritten(const QString &path, const QString &error);
    void TellNotebookProblem(const QString &problem);
    // The strings changed: their means go to the bow page, their ladder
    // values to the ladder.
    void OnStringsChanged();
    void FillLadder();
    void OnViewChanged(int index);
    void OnOpen();
    void OnExportTable();
    void OnSaveChart();
    void OnSaveReport();

    analysis::UnitSystem m_units = analysis::UnitSystem::Unit;
    CWindowNotebook *m_notebook = nullptr;
    QTabWidget *m_ctlViews = nullptr;
    QComboBox *m_ctlUnits = nullptr;
    QPushButton *m_ctlExportTable = nullptr;
    QPushButton *m_ctlSaveChart = nullptr;
    QPushButton *m_ctlRemove = nullptr;
    QPushButton *m_ctlCompare = nullptr;
    QPushButton *m_ctlSaveReport = nullptr;
    CShotStringsPage *m_shotPage = nullptr;
    CBowForcePage *m_bowPage = nullptr;
    CLadderPage *m_ladderPage = nullptr;
    CHistoryPage *m_historyPage = nullptr;
    bool m_toldNotebook = false; // its problem is said once a window
    // Set when the window is hidden: the file being read is not read further.
    std::atomic_bool m_readsCancelled{false};
};
