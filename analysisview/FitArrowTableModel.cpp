/*
 * Shows the fit panel's arrows as table rows. Every cell is read from the panel when the view
 * asks, and a weight or speed typed into a cell is written back to the panel. Only the Grains and
 * Speed columns can be edited. Typed text is parsed in the panel's units and stored through
 * SetArrowValue. The whole row is then reported as changed, because energy and efficiency are
 * worked out from weight and speed.
 */
#include "analysisview/FitArrowTableModel.h"

#include "analysisview/ArrowCells.h"
#include "analysisview/ArrowFitPanel.h"
#include "analysisview/NumberCellDelegate.h"

using analysis::Quantity;

namespace
{

bool editable(int column)
{
    return column == CFitArrowTableModel::Grains || column == CFitArrowTableModel::Speed;
}

} // namespace

CFitArrowTableModel::CFitArrowTableModel(CArrowFitPanel *panel)
    : CFigureModel(Columns, panel), m_panel(panel)
{
}

int CFitArrowTableModel::Rows() const
{
    // The row count follows the panel's arrow list at every call, so a change to that list has to
    // be reported through the base class.
    return int(m_panel->Arrows().size());
}

QVariant CFitArrowTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal display text is supplied here; the row numbers of the vertical header
    // and every other role fall to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Units are read at each call, so the headers follow a change of units once the base class
    // reports the headers as changed.
    const auto unit = [this](Quantity quantity) {
        return analysis::unitName(quantity, m_panel->Units());
    };
    switch (Column(section)) {
    case Grains:
        return QStringLiteral("Arrow (%1)").arg(unit(Quantity::Mass));
    case Speed:
        return QStringLiteral("Speed (%1)").arg(unit(Quantity::Velocity));
    case Source:
        return QStringLiteral("Speed from");
    case Energy:
        return QStringLiteral("KE (%1)").arg(unit(Quantity::Energy));
    case Efficiency:
        return QStringLiteral("Efficiency (%)");
    // Columns is the column count, not a column, so it gets an empty value.
    case Columns:
        break;
    }
    return QVariant();
}

Qt::ItemFlags CFitArrowTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant CFitArrowTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const CArrowFitPanel::Arrow &arrow = m_panel->Arrows().at(index.row());
    const analysis::UnitSystem units = m_panel->Units();
    // A lambda, so energy and efficiency are worked out only for the columns and roles that need
    // them, from the arrow's grains and fps and the panel's stored energy in ft-lb.
    const auto figures = [&] {
        return analysisview::arrowFigures(arrow.grains, arrow.fps, m_panel->StoredEnergyFtLb());
    };
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (Column(column)) {
        case Grains:
            return analysisview::arrowWeightText(arrow.grains, units);
        case Speed:
            return analysisview::arrowSpeedText(arrow.fps, units);
        case Source:
            // An arrow with no recorded source shows "typed".
            return arrow.source.isEmpty() ? QStringLiteral("typed") : arrow.source;
        case Energy:
            return figures().EnergyText(units);
        case Efficiency:
            return figures().EfficiencyText();
        case Columns:
            break;
        }
        return QVariant();
    case Qt::ToolTipRole:
        return column == Efficiency ? figures().EfficiencyToolTip() : QVariant();
    case Qt::TextAlignmentRole:
        // Only the Source column is left-aligned; every other column is right-aligned.
        return Alignment(column == Source);
    case Qt::ForegroundRole:
        return column == Efficiency ? figures().EfficiencyForeground() : QVariant();
    default:
        return QVariant();
    }
}

bool CFitArrowTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::EditRole ||
        !editable(index.column()))
        return false;
    // Enter on an unchanged cell is accepted without parsing, so the stored value keeps its full
    // precision instead of taking the rounded text.
    if (IsPutBack(index, value))
        return true;
    const Quantity quantity = index.column() == Grains ? Quantity::Mass : Quantity::Velocity;
    const CNumberCellDelegate::Typed typed =
        CNumberCellDelegate::Parse(value.toString(), quantity, m_panel->Units());
    // Text that cannot be taken is reported through the panel, and false leaves the stored value
    // as it was.
    if (!typed.isTaken()) {
        m_panel->TellNotTaken(typed.problem);
        return false;
    }
    // The row index doubles as the arrow's index in the panel's list; the parsed value is stored
    // through UnitValue in the panel's units.
    m_panel->SetArrowValue(index.row(), quantity, typed.UnitValue(quantity, m_panel->Units()));
    // The whole row is reported, not just the edited cell, because energy and efficiency depend on
    // both weight and speed.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), Columns - 1));
    return true;
}
