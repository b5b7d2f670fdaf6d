#pragma once

// The ladder view of the analysis window: the strings that have a ladder
// value (charge weight, seating depth, arrow weight) drawn over that value,
// each as its mean with the 95 % interval of the mean and ± 1 SD, the flat
// stretches shaded; below, a table of the rungs with the step between
// neighbours. What the values are (name and unit) is chosen here.

#include "analysis/Ladder.h"
#include "notebook/Notebook.h"

#include <QStringList>
#include <QWidget>

class CChartArea;
class QChartView;
class CFigureView;
class CLadderTableModel;
class QLineEdit;
class QTableView;

class CLadderPage : public QWidget
{
    Q_OBJECT

public:
    explicit CLadderPage(QWidget *parent = nullptr);

    // The strings with a ladder value, their kept shots in the units shown;
    // LadderInput::id indexes names.
    // Velocities are shown with that many decimals.
    void SetLadder(const QList<analysis::LadderInput> &inputs, const QStringList &names,
                   const notebook::LadderAxis &axis, const QString &velocityUnit, int decimals);
    const analysis::Ladder &Ladder() const;

    QChartView *ChartView() const { return m_ctlChart; }
    CChartArea *ChartArea() const { return m_ctlChartArea; }
    QTableView *Table() const;
    QLineEdit *NameEdit() const { return m_ctlName; }
    QLineEdit *UnitEdit() const { return m_ctlUnit; }

signals:
    // The name or the unit was edited.
    void axisChanged(const notebook::LadderAxis &axis);

private:
    void DrawChart(const QString &valueTitle, const QString &velocityUnit);

    QLineEdit *m_ctlName = nullptr;
    QLineEdit *m_ctlUnit = nullptr;
    QChartView *m_ctlChart = nullptr;
    CChartArea *m_ctlChartArea = nullptr;
    CLadderTableModel *m_model = nullptr;
    CFigureView *m_ctlTable = nullptr;
};
