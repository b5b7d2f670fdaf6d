#pragma once

// The analysis window: opens CSV files that downloads wrote, any number of
// them, and shows the figures of their shot strings and bow force curves in
// tables and charts, in the unit's own units or metric. Several strings or
// curves are drawn over each other to compare loads, arrows, bows or settings.
//
// Its History tab lists the downloads kept in the archive with what each
// brought in and the details of the one selected; a download's CSV copy
// opens here like a file, its files can be written out again, and it can
// be deleted from the archive.

#include "analysis/BowAnalysis.h"
#include "analysis/DownloadCsv.h"
#include "analysis/ShotStatistics.h"
#include "analysis/Units.h"

#include <QList>
#include <QMainWindow>
#include <optional>

class CCompareDialog;
class QChartView;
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
    enum View { ShotView = 0, BowView = 1 };

    // defaultGrains: the projectile and arrow weight a newly opened string or
    // curve starts with (0: none, figures that need it stay empty).
    explicit CAnalysisWnd(double defaultGrains = 0.0, QWidget *parent = nullptr);
    ~CAnalysisWnd() override;

    // Adds the strings or the curve of a download's CSV file and shows its
    // view; false, after saying why, when the file is not one. The tables
    // and the chart name it by label, or by its file name when none.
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

    // The table as CSV in the units shown; the chart as PNG, or as SVG when
    // the path ends in ".svg".
    bool ExportTable(View view, const QString &path) const;
    bool SaveChart(View view, const QString &path) const;

    // Compares the two strings selected in the shot table (the second
    // against the first) in a window of its own; null unless two are.
    CCompareDialog *CompareSelected();

    QTableWidget *Table(View view) const;
    QChartView *ChartView(View view) const;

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

private:
    static constexpr int kHistoryTab = 2; // after the shot strings and the bow force

    struct ShotEntry {
        QString file;
        QString name; // as the tables and the chart show it
        analysis::ShotString string;
        analysis::StringStatistics stats;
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
    };

    void CreateControls();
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
    void OnBowItemChanged(QTableWidgetItem *item);
    void OnSpeedSourceChosen(int index);
    void Refresh();
    void FillShotTable();
    void FillBowTable();
    void FillSpeedSources();
    void DrawShotChart();
    void DrawBowChart();
    QString Show(analysis::Quantity quantity, std::optional<double> value, int decimals) const;
    QString Unit(analysis::Quantity quantity) const;

    double m_defaultGrains;
    analysis::UnitSystem m_units = analysis::UnitSystem::Unit;
    QList<ShotEntry> m_shots;
    QList<BowEntry> m_bows;
    QTabWidget *m_ctlViews = nullptr;
    QComboBox *m_ctlUnits = nullptr;
    QComboBox *m_ctlSpeedSource = nullptr;
    QTableWidget *m_ctlShotTable = nullptr;
    QTableWidget *m_ctlBowTable = nullptr;
    QChartView *m_ctlShotChart = nullptr;
    QChartView *m_ctlBowChart = nullptr;
    QTreeWidget *m_ctlHistory = nullptr;
    QPlainTextEdit *m_ctlHistoryDetails = nullptr;
    QPushButton *m_ctlHistoryOpen = nullptr;
    QPushButton *m_ctlHistoryExport = nullptr;
    QPushButton *m_ctlHistoryDelete = nullptr;
    QPushButton *m_ctlExportTable = nullptr;
    QPushButton *m_ctlSaveChart = nullptr;
    QPushButton *m_ctlCompare = nullptr;
    bool m_bFilling = false;
};
