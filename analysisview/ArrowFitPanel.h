#pragma once

// The bow force view's arrows for the limbs' virtual mass: two or more arrows
// of different weights shot from the selected bow, each speed typed or taken
// from the mean of a string opened beside the curve. It shows each arrow's
// energy and dynamic efficiency, the virtual mass fitted to them and the
// speed it predicts for an arrow of the weight asked. Weights and speeds are
// typed as in the window's other tables: a text that is no weight or speed
// in its range is refused, and the value there stays.

#include "analysis/Units.h"
#include "analysis/VirtualMass.h"

#include <QList>
#include <QWidget>
#include <optional>

class CFigureView;
class CFitArrowTableModel;
class CNumberCellDelegate;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

class CArrowFitPanel : public QWidget
{
    Q_OBJECT

public:
    struct Arrow {
        double grains = 0.0; // 0: not given yet
        std::optional<double> fps;
        QString source; // the string whose mean the speed is, if any
    };
    struct StringMean {
        QString label;
        double fps = 0.0;
        double grains = 0.0; // the string's projectile weight, if typed
    };

    explicit CArrowFitPanel(QWidget *parent = nullptr);

    // The arrows of the bow shown, against its stored energy.
    void ShowArrows(const QList<Arrow> &arrows, double storedEnergyFtLb,
                    analysis::UnitSystem units);
    void SetStringMeans(const QList<StringMean> &means);
    void SetPredictGrains(std::optional<double> grains);
    std::optional<double> PredictGrains() const { return m_predictGrains; }
    QString ResultText() const;
    QTableView *Table() const;
    QLineEdit *PredictEdit() const { return m_ctlPredict; }

    // What the table shows.
    const QList<Arrow> &Arrows() const { return m_arrows; }
    double StoredEnergyFtLb() const { return m_storedEnergyFtLb; }
    analysis::UnitSystem Units() const { return m_units; }
    // A weight or speed typed for the arrow of that row, in the quantity's
    // own units (none: cleared), kept at once and told.
    void SetArrowValue(int row, analysis::Quantity quantity, std::optional<double> value);
    void TellNotTaken(const QString &problem);

    // The arrows with both a weight and a speed, and their fit.
    static QList<analysis::ArrowShot> Shots(const QList<Arrow> &arrows);
    static analysis::VirtualMassResult Fit(const QList<Arrow> &arrows);

signals:
    // An arrow added or removed.
    void arrowsChanged(const QList<CArrowFitPanel::Arrow> &arrows);
    // A weight or speed typed for the arrow of that row; told while the
    // edit is made, the window draws it afterwards.
    void arrowEdited(int row, const CArrowFitPanel::Arrow &arrow);
    // What is wrong with a weight or speed being typed; empty once it reads.
    void problemChanged(const QString &problem);
    // A weight or speed not taken, and why; the value there stayed.
    void refused(const QString &problem);

private:
    void OnPredictTyped();
    CNumberCellDelegate *NumberCells(analysis::Quantity quantity);
    void AddArrow(const Arrow &arrow);
    void RemoveSelected();
    void ShowResult();
    QString Shown(analysis::Quantity quantity, std::optional<double> value, int decimals) const;

    QList<Arrow> m_arrows;
    QList<StringMean> m_means;
    double m_storedEnergyFtLb = 0.0;
    analysis::UnitSystem m_units = analysis::UnitSystem::Unit;
    std::optional<double> m_predictGrains;
    CFitArrowTableModel *m_model = nullptr;
    CFigureView *m_ctlArrows = nullptr;
    QComboBox *m_ctlMeans = nullptr;
    QLineEdit *m_ctlPredict = nullptr;
    QLabel *m_ctlPredictUnit = nullptr;
    QLabel *m_ctlResult = nullptr;
};
