/*
 * Holds the arrows of the bow shown and fits the limbs' virtual mass to those with both a weight
 * and a speed. Adding or removing an arrow only emits arrowsChanged with the new list; the list
 * shown changes when the window calls ShowArrows again. A typed weight or speed is written into
 * m_arrows at once and told through arrowEdited. ShowResult works out the result line again from
 * the arrows, the weight asked for and the units.
 */
#include "analysisview/ArrowFitPanel.h"

#include "analysisview/FigureView.h"
#include "analysisview/FitArrowTableModel.h"
#include "analysisview/NumberCellDelegate.h"
#include "analysisview/TableCells.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using analysis::Quantity;

// The constructor ends by showing an empty list, so the result and unit labels start filled.
CArrowFitPanel::CArrowFitPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("arrowFit"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(
        QStringLiteral("<b>Virtual mass</b>: two or more arrows of different weights"), this);
    title->setWordWrap(true); // the panel fits a small screen
    layout->addWidget(title);

    m_model = new CFitArrowTableModel(this);
    m_ctlArrows = new CFigureView(this);
    m_ctlArrows->setObjectName(QStringLiteral("fitArrows"));
    m_ctlArrows->setModel(m_model);
    m_ctlArrows->verticalHeader()->setVisible(false);
    m_ctlArrows->setItemDelegateForColumn(CFitArrowTableModel::Grains, NumberCells(Quantity::Mass));
    m_ctlArrows->setItemDelegateForColumn(CFitArrowTableModel::Speed,
                                          NumberCells(Quantity::Velocity));
    layout->addWidget(m_ctlArrows);

    auto *add = new QHBoxLayout;
    auto *typed = new QPushButton(QStringLiteral("Add arr&ow"), this);
    typed->setObjectName(QStringLiteral("addArrow"));
    connect(typed, &QPushButton::clicked, this, [this] { AddArrow(Arrow{}); });
    add->addWidget(typed);
    m_ctlMeans = new QComboBox(this);
    m_ctlMeans->setObjectName(QStringLiteral("fitMeans"));
    m_ctlMeans->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_ctlMeans->setPlaceholderText(QStringLiteral("add a string's mean"));
    // Picking a mean adds an arrow with that string's weight (0 when none was typed), speed and
    // label. The box then goes back to no choice, so its placeholder shows again.
    connect(m_ctlMeans, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_means.size())
            AddArrow(Arrow{m_means[index].grains, m_means[index].fps, m_means[index].label});
        m_ctlMeans->setCurrentIndex(-1);
    });
    add->addWidget(m_ctlMeans, 1);
    auto *remove = new QPushButton(QStringLiteral("Remo&ve"), this);
    connect(remove, &QPushButton::clicked, this, &CArrowFitPanel::RemoveSelected);
    add->addWidget(remove);
    layout->addLayout(add);

    auto *predict = new QHBoxLayout;
    auto *predictLabel = new QLabel(QStringLiteral("&Predict the speed of an arrow of"), this);
    m_ctlPredict = new QLineEdit(this);
    m_ctlPredict->setObjectName(QStringLiteral("predictGrains"));
    predictLabel->setBuddy(m_ctlPredict);
    connect(m_ctlPredict, &QLineEdit::editingFinished, this, &CArrowFitPanel::OnPredictTyped);
    predict->addWidget(predictLabel);
    predict->addWidget(m_ctlPredict);
    m_ctlPredictUnit = new QLabel(this);
    predict->addWidget(m_ctlPredictUnit);
    layout->addLayout(predict);

    m_ctlResult = new QLabel(this);
    m_ctlResult->setObjectName(QStringLiteral("fitResult"));
    m_ctlResult->setWordWrap(true);
    m_ctlResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_ctlResult);
    ShowArrows({}, 0.0, m_units);
}

// The delegate reads m_units each time it is asked, so a change of units through ShowArrows
// reaches it without a new delegate. Its problems and refusals are passed on as this panel's
// signals.
CNumberCellDelegate *CArrowFitPanel::NumberCells(Quantity quantity)
{
    auto *cells = new CNumberCellDelegate(
        quantity, [this] { return m_units; }, this);
    connect(cells, &CNumberCellDelegate::problemChanged, this, &CArrowFitPanel::problemChanged);
    connect(cells, &CNumberCellDelegate::refused, this, &CArrowFitPanel::refused);
    return cells;
}

QTableView *CArrowFitPanel::Table() const
{
    return m_ctlArrows;
}

// Arrows lacking a weight or a speed are dropped: of (300, 280), (0, 270) and (350, none), only
// the first is kept.
QList<analysis::ArrowShot> CArrowFitPanel::Shots(const QList<Arrow> &arrows)
{
    QList<analysis::ArrowShot> shots;
    for (const Arrow &arrow : arrows) {
        if (arrow.grains > 0.0 && arrow.fps)
            shots.append(analysis::ArrowShot{arrow.grains, *arrow.fps});
    }
    return shots;
}

analysis::VirtualMassResult CArrowFitPanel::Fit(const QList<Arrow> &arrows)
{
    return analysis::fitVirtualMass(Shots(arrows));
}

QString CArrowFitPanel::Shown(Quantity quantity, std::optional<double> value, int decimals) const
{
    return analysisview::shownText(quantity, value, decimals, m_units);
}

// The new arrows, energy and units are set inside Refill, so the model refills with them in place.
void CArrowFitPanel::ShowArrows(const QList<Arrow> &arrows, double storedEnergyFtLb,
                                analysis::UnitSystem units)
{
    m_model->Refill(int(arrows.size()), [&] {
        m_arrows = arrows;
        m_storedEnergyFtLb = storedEnergyFtLb;
        m_units = units;
    });
    // A weight is typed here: none given leaves the field empty to type in.
    m_ctlPredict->setText(m_predictGrains ? Shown(Quantity::Mass, m_predictGrains,
                                                  units == analysis::UnitSystem::Metric ? 2 : 1)
                                          : QString());
    m_ctlPredictUnit->setText(analysis::unitName(Quantity::Mass, units));
    ShowResult();
}

// Each mean's speed is shown with one decimal. The box is disabled when there are no means.
void CArrowFitPanel::SetStringMeans(const QList<StringMean> &means)
{
    m_means = means;
    m_ctlMeans->clear();
    for (const StringMean &mean : means)
        m_ctlMeans->addItem(QStringLiteral("%1 (%2 %3)")
                                .arg(mean.label, Shown(Quantity::Velocity, mean.fps, 1),
                                     analysis::unitName(Quantity::Velocity, m_units)));
    m_ctlMeans->setCurrentIndex(-1);
    m_ctlMeans->setEnabled(!means.isEmpty());
}

void CArrowFitPanel::SetPredictGrains(std::optional<double> grains)
{
    m_predictGrains = grains;
    const QSignalBlocker quiet(m_ctlPredict);
    m_ctlPredict->setText(
        Shown(Quantity::Mass, grains, m_units == analysis::UnitSystem::Metric ? 2 : 1));
    ShowResult();
}

QString CArrowFitPanel::ResultText() const
{
    return m_ctlResult->text();
}

// Fewer than two complete arrows gives a hint, and a refused fit gives its reason. Otherwise the
// line shows the virtual mass and the energy, plus the predicted speed when a weight is asked for.
void CArrowFitPanel::ShowResult()
{
    if (Shots(m_arrows).size() < 2) {
        m_ctlResult->setText(
            QStringLiteral("Give the weight and speed of two or more arrows for the limbs' "
                           "virtual mass."));
        return;
    }
    const analysis::VirtualMassResult result = Fit(m_arrows);
    if (!result.fit) {
        m_ctlResult->setText(QStringLiteral("No virtual mass: %1.").arg(result.refusal));
        return;
    }
    const QString mass = analysis::unitName(Quantity::Mass, m_units);
    QString text = QStringLiteral("Virtual mass %1 %2, energy to arrow + limbs %3 %4")
                       .arg(Shown(Quantity::Mass, result.fit->virtualMassGr, 1), mass,
                            Shown(Quantity::Energy, result.fit->energyFtLb, 2),
                            analysis::unitName(Quantity::Energy, m_units));
    if (m_predictGrains)
        text += QStringLiteral("; an arrow of %1 %2 flies at %3 %4")
                    .arg(Shown(Quantity::Mass, m_predictGrains, 1), mass,
                         Shown(Quantity::Velocity, result.fit->predictedFps(*m_predictGrains), 1),
                         analysis::unitName(Quantity::Velocity, m_units));
    m_ctlResult->setText(text + QLatin1Char('.'));
}

void CArrowFitPanel::AddArrow(const Arrow &arrow)
{
    QList<Arrow> arrows = m_arrows;
    arrows.append(arrow);
    emit arrowsChanged(arrows);
}

// With no current row, or a row past the list, nothing is removed.
void CArrowFitPanel::RemoveSelected()
{
    const int row = m_ctlArrows->currentIndex().isValid() ? m_ctlArrows->currentIndex().row() : -1;
    if (row < 0 || row >= m_arrows.size())
        return;
    QList<Arrow> arrows = m_arrows;
    arrows.removeAt(row);
    emit arrowsChanged(arrows);
}

// The value is kept straight away so that a second edit, made before the window redraws, builds on
// it. A cleared weight becomes 0, which means not given. A typed speed clears the source, since
// the speed is no longer a string's mean.
void CArrowFitPanel::SetArrowValue(int row, Quantity quantity, std::optional<double> value)
{
    if (row < 0 || row >= m_arrows.size())
        return;
    // Kept at once, for the bow shown now: the next edit, made before the
    // window has drawn this one, builds on it.
    Arrow &arrow = m_arrows[row];
    if (quantity == Quantity::Mass) {
        arrow.grains = value.value_or(0.0);
    } else {
        arrow.fps = value;
        arrow.source.clear();
    }
    emit arrowEdited(row, arrow);
}

void CArrowFitPanel::TellNotTaken(const QString &problem)
{
    emit refused(problem);
}

// A text that is not taken is refused, and the weight asked for before shows again. A taken text
// is turned into its value in the mass's own units.
void CArrowFitPanel::OnPredictTyped()
{
    const CNumberCellDelegate::Typed typed =
        CNumberCellDelegate::Parse(m_ctlPredict->text(), Quantity::Mass, m_units);
    if (!typed.isTaken()) {
        emit refused(typed.problem);
        SetPredictGrains(m_predictGrains); // the weight asked before shows again
        return;
    }
    SetPredictGrains(typed.UnitValue(Quantity::Mass, m_units));
}
