#pragma once

// The analysis window: opens CSV files that downloads wrote, any number of
// them, and shows the figures of their shot strings and bow force curves in
// tables and charts, in the unit's own units or metric. Several strings or
// curves are drawn over each other to compare loads, arrows, bows or settings.

#include "analysis/BowAnalysis.h"
#include "analysis/DownloadCsv.h"
#include "analysis/ShotStatistics.h"
#include "analysis/Units.h"

#include <QList>
#include <QMainWindow>
#include <optional>

class QChartView;
class QComboBox;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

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
    // view; false, after saying why, when the file is not one.
    bool OpenFile(const QString &path);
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

    QTableWidget *Table(View view) const;
    QChartView *ChartView(View view) const;

private:
    struct ShotEntry {
        QString file;
        analysis::ShotString string;
        analysis::StringStatistics stats;
        double grains = 0.0;
        bool charted = true;
    };
    struct BowEntry {
        QString file;
        analysis::BfmCurve curve;
        analysis::BowFigures figures;
        double grains = 0.0;
        std::optional<double> fps;
        QString fpsSource;   // the string whose mean the speed is, if any
        int fpsShotRow = -1; // its row in the shot table
        bool charted = true;
    };

    void CreateControls();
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
    bool m_bFilling = false;
};
