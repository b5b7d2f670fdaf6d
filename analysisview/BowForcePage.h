#pragma once

// The bow force page of the analysis window: the force curves open, one row
// each in a table over their figures (CBowTableModel) with the arrow shot
// from the bow (its weight and speed typed, or the speed a string's mean)
// and the bow design figures; the curves and their stiffness charted
// against the draw distance or from brace, and the arrows of the selected
// bow's virtual-mass fit in the fit panel beside them.

#include "analysis/BowAnalysis.h"
#include "analysis/Units.h"
#include "analysisview/ArrowFitPanel.h"
#include "analysisview/BowCharts.h"

#include <QList>
#include <QScrollArea>
#include <optional>

class CAlignedCharts;
class CBowTableModel;
class CChartArea;
class CFigureView;
class QChartView;
class QCheckBox;
class QComboBox;
class QTableView;

struct BowCurveEntry {
    QString file;
    QString name; // as the table and the chart name it
    analysis::BfmCurve curve;
    analysis::BowFigures figures;
    double grains = 0.0; // the arrow's weight; 0: not given
    std::optional<double> fps;
    QString fpsSource;   // the string whose mean the speed is, if any
    int fpsShotRow = -1; // its row in the shot table
    bool charted = true;
    QList<CArrowFitPanel::Arrow> fitArrows;
};

class CBowForcePage : public QScrollArea
{
    Q_OBJECT

public:
    // The mean of a string open on the shot strings page, for an arrow's speed.
    struct StringMean {
        int row = 0;   // on the shot strings page
        QString place; // "loads.csv string 3"
        double fps = 0.0;
        double grains = 0.0; // the string's projectile weight, if typed
    };

    // defaultGrains: the arrow weight a newly opened curve starts with (0: none).
    explicit CBowForcePage(double defaultGrains, QWidget *parent = nullptr);

    const QList<BowCurveEntry> &Entries() const { return m_entries; }
    analysis::UnitSystem Units() const { return m_units; }
    void SetUnits(analysis::UnitSystem units);
    // The strings open with a mean, whenever they change.
    void SetStringMeans(const QList<StringMean> &means);
    // The string of that row was taken out; the rows after it moved up. A
    // speed taken from it keeps its value.
    void StringRemoved(int row);

    // A curve is open when one of the same file with the same rows is.
    bool IsOpen(const QString &path, const analysis::BfmCurve &curve) const;
    // Adds the curve and selects its row (its arrow comes next).
    void AddCurve(const QString &path, const QString &name, const analysis::BfmCurve &curve);
    void RemoveRows(QList<int> rows);
    int CurrentRow() const;

    void SetCharted(int row, bool charted);
    // The arrow's weight in grains.
    void SetGrains(int row, double grains);
    // The arrow speed: typed (fps), or the mean of a string.
    void SetArrowSpeed(int row, std::optional<double> fps);
    void SetArrowSpeedFromString(int row, int shotRow);
    // The arrows of a bow's virtual-mass fit (shown and edited in the fit
    // panel for the selected bow); one taken from a string's mean.
    void SetFitArrows(int row, const QList<CArrowFitPanel::Arrow> &arrows);
    void AddFitArrowFromString(int row, double grains, int shotRow);
    CArrowFitPanel *FitPanel() const { return m_ctlFitPanel; }
    // The force curves against the draw distance or from brace, in the
    // units shown or as a share of each peak.
    void SetChartOptions(analysisview::BowAxis axis, bool normalised);

    // A typed number that is not taken, in the status bar.
    void TellNotTaken(const QString &problem);

    QTableView *Table() const;
    QChartView *ChartView() const { return m_ctlChart; }
    QChartView *StiffnessChartView() const { return m_ctlStiffnessChart; }
    CChartArea *ChartArea() const { return m_ctlChartArea; }

signals:
    void tell(const QString &text);
    void typingProblem(const QString &problem);

private:
    QWidget *CreateChartArea();
    void Refresh();
    void DrawCharts();
    void FillSpeedSources();
    void RefreshFitPanel();
    void OnSpeedSourceChosen(int index);
    // The row the fit panel and the speed source are of.
    int SelectedBow() const;
    const StringMean *MeanOf(int shotRow) const;

    double m_defaultGrains;
    analysis::UnitSystem m_units = analysis::UnitSystem::Unit;
    QList<BowCurveEntry> m_entries;
    QList<StringMean> m_means;
    analysisview::BowChartOptions m_chartOptions;
    CBowTableModel *m_model = nullptr;
    CFigureView *m_ctlTable = nullptr;
    QComboBox *m_ctlSpeedSource = nullptr;
    QChartView *m_ctlChart = nullptr;
    QChartView *m_ctlStiffnessChart = nullptr;
    CChartArea *m_ctlChartArea = nullptr;
    CAlignedCharts *m_chartsAligned = nullptr;
    CArrowFitPanel *m_ctlFitPanel = nullptr;
    QComboBox *m_ctlAxis = nullptr;
    QCheckBox *m_ctlNormalised = nullptr;
};
