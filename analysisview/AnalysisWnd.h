#pragma once

// The analysis window: opens CSV files that downloads wrote and the files of
// other chronographs and their apps, any number of them (chosen or dropped
// on the window), and shows the figures of their shot strings and bow force curves in
// tables and charts, in the unit's own units or metric. Several strings or
// curves are drawn over each other to compare loads, arrows, bows or settings.
//
// A string's figures come with their 95 % intervals and the shots an outlier
// test flags; the user takes shots out of the figures with a reason and puts
// them back, gives strings a label, a ladder value and notes (kept in the
// notebook, never in the file), sees the strings with ladder values as a
// ladder, and saves a printable report of what is open.
//
// Its History tab lists the downloads kept in the archive with what each
// brought in and the details of the one selected; a download's CSV copy
// opens here like a file, its files can be written out again, and it can
// be deleted from the archive.

#include "analysis/BowAnalysis.h"
#include "analysis/DownloadCsv.h"
#include "analysis/ShotStatistics.h"
#include "analysis/Uncertainty.h"
#include "analysis/Units.h"
#include "analysisview/ArrowFitPanel.h"
#include "analysisview/BowCharts.h"
#include "importers/ImportedData.h"
#include "notebook/Notebook.h"

#include <QList>
#include <QMainWindow>
#include <atomic>
#include <functional>
#include <optional>

class CAlignedCharts;
class CChartArea;
class CFigureTable;
class CNumberCellDelegate;
class CCompareDialog;
class CLadderPage;
class QMenu;
class QChartView;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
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

    // The weight of a string's projectile or a curve's arrow, in grains.
    void SetGrains(View view, int row, double grains);
    // The arrow speed of a bow's row: typed (fps), or the mean of a string.
    void SetArrowSpeed(int bowRow, std::optional<double> fps);
    void SetArrowSpeedFromString(int bowRow, int shotRow);

    // The arrows of a bow's virtual-mass fit (shown and edited in the
    // fit panel for the selected bow); one taken from a string's mean.
    void SetFitArrows(int bowRow, const QList<CArrowFitPanel::Arrow> &arrows);
    void AddFitArrowFromString(int bowRow, double grains, int shotRow);
    CArrowFitPanel *FitPanel() const { return m_ctlFitPanel; }
    // The force curves against the draw distance or from brace, in the
    // units shown or as a share of each peak.
    void SetBowChartOptions(analysisview::BowAxis axis, bool normalised);
    QChartView *StiffnessChartView() const { return m_ctlStiffnessChart; }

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
    notebook::LadderAxis LadderAxis() const { return m_ladderAxis; }
    CLadderPage *LadderPage() const { return m_ctlLadder; }
    // The menu of a shot in the chart: take it out with a reason, or put it
    // back. The menu of a row in the table holds one such menu per shot.
    QMenu *CreateShotMenu(int row, int shot, QWidget *parent);
    // The printable report of the files open (PDF, or the first page as PNG).
    bool SaveReport(const QString &path, QString &error) const;

    QTableWidget *Table(View view) const;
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
    QTreeWidget *HistoryList() const { return m_ctlHistory; }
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

    struct ShotEntry {
        QString file;
        QString name;         // as the tables and the chart show it
        QString format;       // the reader's title
        bool ownFile = false; // a download's CSV file
        // The string as the file gave it: label, unit, stated figures.
        importers::ImportedString source;
        analysis::ShotString string; // fps
        QString key;                 // the file's content (SHA-256): its notes' key in the notebook
        int position = 0;            // 1-based, in the file's order
        notebook::StringNotes notes;
        analysis::StringFigures figures; // fps, with the shots taken out left out
        double grains = 0.0;
        bool charted = true;
    };
    struct BowEntry {
        QString file;
        QString name;
        analysis::BfmCurve curve;
        analysis::BowFigures figures;
        double grains = 0.0;
        std::optional<double> fps;
        QString fpsSource;   // the string whose mean the speed is, if any
        int fpsShotRow = -1; // its row in the shot table
        bool charted = true;
        QList<CArrowFitPanel::Arrow> fitArrows;
    };

    void CreateControls();
    void FitToScreen();
    void SetUpRowRemoval(View view);
    // A column of numbers of a kind (none: any finite number), checked as
    // typed in the units shown.
    void SetUpNumberCells(QTableWidget *table, int column,
                          std::optional<analysis::Quantity> quantity);
    // What is wrong with a number being typed, and one not taken, in the
    // status bar.
    void TellTypedNumbers(const CNumberCellDelegate *cells);
    bool IsOpen(const QString &path, const analysis::ShotString &string) const;
    bool IsOpen(const QString &path, const analysis::BfmCurve &curve) const;
    importers::ImportedFile ReadFile(const QString &path, QString &contentKey);
    // A short-lived line in the status bar: what was written, what was not taken.
    void Tell(const QString &text);
    // A typed weight or speed that is no usable number.
    void TellNotTaken(const QString &problem);
    // What is wrong with the number being typed, while it is; none: nothing.
    void ShowTypingProblem(const QString &problem);
    // After a save: the file in the status bar, or a box why it was not written.
    // "Written: PATH" in the status bar, or the error in a box.
    void TellWritten(const QString &path, const QString &error);
    void AddShotStrings(const QString &path, const QString &name,
                        const importers::ImportedFile &file, const QString &contentKey);
    // AnalysisWndNotes.cpp: the notebook's part of the strings.
    void ChangeNotes(int row, const std::function<void(notebook::StringNotes &)> &change);
    void TellNotebookProblem(const QString &problem);
    void AddShotActions(QMenu *menu, int row);
    void OnShotChartMenu(const QPoint &at);
    void OnSaveReport();
    // How the comparison and messages name a string.
    QString StringName(int row) const;
    // How the chart's legend and the ladder name a string: its number in
    // the table first, so that strings of one label are told apart whole
    // ("3: H4350 (loads.csv string 3)").
    QString ChartName(int row) const;
    // The user's label, else the device's, else the string's number.
    static QString StringLabel(const ShotEntry &entry);
    // The device's label, else the string's number.
    static QString DefaultLabel(const ShotEntry &entry);
    // Velocities are shown with 1 decimal in fps, 2 in m/s.
    int VelocityDecimals() const;
    // "2011.0 fps": a shot's velocity (1-based) in the units shown.
    QString ShotVelocity(const ShotEntry &entry, int shot) const;
    // The shots flagged and those left out, with the reasons in the tool tip.
    QTableWidgetItem *MarkedShotsCell(const ShotEntry &entry) const;
    QString LadderHeader() const;
    void FillLadder();
    // AnalysisWndCompare.cpp: the comparison of two selected strings.
    QPushButton *CreateCompareButton(QWidget *parent);
    QList<int> SelectedShotRows() const;
    QWidget *CreateHistoryPage();
    QStringList SelectedHistory() const;
    void OnHistorySelectionChanged();
    void OnHistoryExport();
    void OnViewChanged(int index);
    void OnOpen();
    void OnExportTable();
    void OnSaveChart();
    void OnShotItemChanged(QTableWidgetItem *item);
    // A label, ladder value or notes typed in the shot table.
    void TakeTypedNotes(int row, int column, const QString &text);
    void OnBowItemChanged(QTableWidgetItem *item);
    void OnSpeedSourceChosen(int index);
    void Refresh();
    void FillShotTable();
    void FillBowTable();
    void FillSpeedSources();
    void DrawShotChart();
    void DrawBowChart();
    QWidget *CreateBowChartArea();
    void FillBowDesignColumns();
    void RefreshFitPanel();
    int SelectedBow() const;
    QString Show(analysis::Quantity quantity, std::optional<double> value, int decimals) const;
    QString Unit(analysis::Quantity quantity) const;

    double m_defaultGrains;
    analysis::UnitSystem m_units = analysis::UnitSystem::Unit;
    QList<ShotEntry> m_shots;
    QList<BowEntry> m_bows;
    QTabWidget *m_ctlViews = nullptr;
    QComboBox *m_ctlUnits = nullptr;
    QComboBox *m_ctlSpeedSource = nullptr;
    CFigureTable *m_ctlShotTable = nullptr;
    CFigureTable *m_ctlBowTable = nullptr;
    QChartView *m_ctlShotChart = nullptr;
    QChartView *m_ctlBowChart = nullptr;
    CChartArea *m_ctlShotChartArea = nullptr;
    CChartArea *m_ctlBowChartArea = nullptr;
    QTreeWidget *m_ctlHistory = nullptr;
    QPlainTextEdit *m_ctlHistoryDetails = nullptr;
    QPushButton *m_ctlHistoryOpen = nullptr;
    QPushButton *m_ctlHistoryExport = nullptr;
    QPushButton *m_ctlHistoryDelete = nullptr;
    QPushButton *m_ctlExportTable = nullptr;
    QPushButton *m_ctlSaveChart = nullptr;
    QPushButton *m_ctlRemove = nullptr;
    QChartView *m_ctlStiffnessChart = nullptr;
    CAlignedCharts *m_bowChartsAligned = nullptr;
    CArrowFitPanel *m_ctlFitPanel = nullptr;
    QComboBox *m_ctlBowAxis = nullptr;
    QCheckBox *m_ctlBowNormalised = nullptr;
    analysisview::BowChartOptions m_bowChart;
    int m_bowDesignColumn = 0; // the first column of the bow design figures
    QPushButton *m_ctlCompare = nullptr;
    QPushButton *m_ctlSaveReport = nullptr;
    CLadderPage *m_ctlLadder = nullptr;
    notebook::Notebook m_notebook;
    notebook::LadderAxis m_ladderAxis;
    bool m_toldNotebook = false; // its problem is said once a window
    bool m_bFilling = false;
    // Set when the window is hidden: the file being read is not read further.
    std::atomic_bool m_readsCancelled{false};
};
