/*
 * Serves the bow force table to its view from the page's entries: the model keeps only a pointer
 * to the page and reads `Entries()` and `Units()` each time a header or cell is asked for, so
 * every figure and unit name follows the page's current state. Display text is worked out per cell
 * from the entry's curve, figures, arrow and fit arrows. Edits go the other way: a ticked box
 * calls `SetCharted`, and a typed weight or speed is parsed in the shown units, turned into unit
 * values and handed to the page's setters, which hold the data.
 */
#include "analysisview/BowTableModel.h"

#include "analysis/BowDesign.h"
#include "analysisview/ArrowCells.h"
#include "analysisview/BowForcePage.h"
#include "analysisview/ChartParts.h"
#include "analysisview/NumberCellDelegate.h"
#include "analysisview/TableCells.h"

#include <QDir>

using analysis::Quantity;
using analysis::UnitSystem;

namespace
{

// Combines the arrow's weight (0 meaning not given), its optional speed and the bow's stored
// energy; it is built afresh for each cell that needs it (energy, efficiency, tool tip, colour).
analysisview::ArrowFigures arrowFigures(const BowCurveEntry &entry)
{
    return analysisview::arrowFigures(entry.grains, entry.fps, entry.figures.storedEnergyFtLb);
}

// Both `flags` and `setData` use this test, so a cell that offers an editor is exactly one whose
// edit is accepted.
bool editable(int column)
{
    return column == CBowTableModel::Grains || column == CBowTableModel::Speed;
}

} // namespace

// `Columns` is the last enumerator, one past the last real column, so it equals the number of
// columns.
CBowTableModel::CBowTableModel(CBowForcePage *page) : CFigureModel(Columns, page), m_page(page) {}

int CBowTableModel::Rows() const
{
    return int(m_page->Entries().size());
}

QVariant CBowTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1; // names the curve in the chart: "2: bow.csv"
    // Unit names come from the page's current unit system each time the header is asked for, so
    // headers carry no stored unit.
    const auto unit = [this](Quantity quantity) {
        return analysis::unitName(quantity, m_page->Units());
    };
    const QString f = unit(Quantity::Force);
    const QString l = unit(Quantity::Length);
    const QString e = unit(Quantity::Energy);
    switch (Column(section)) {
    case Chart:
        return QStringLiteral("Chart");
    case File:
        return QStringLiteral("File");
    case Samples:
        return QStringLiteral("Samples");
    case Peak:
        return QStringLiteral("Peak (%1)").arg(f);
    case PeakAt:
        return QStringLiteral("at (%1)").arg(l);
    case FullDraw:
        return QStringLiteral("Full draw (%1)").arg(l);
    case Holding:
        return QStringLiteral("Holding (%1)").arg(f);
    // Let-off is a share of the peak, so it keeps percent in every unit system.
    case Letoff:
        return QStringLiteral("Let-off (%)");
    case Stored:
        return QStringLiteral("Stored energy (%1)").arg(e);
    case StoredPerPeak:
        return QStringLiteral("per peak (%1)").arg(unit(Quantity::EnergyPerForce));
    case Grains:
        return QStringLiteral("Arrow (%1)").arg(unit(Quantity::Mass));
    case Speed:
        return QStringLiteral("Speed (%1)").arg(unit(Quantity::Velocity));
    case ArrowEnergy:
        return QStringLiteral("Arrow KE (%1)").arg(e);
    case Efficiency:
        return QStringLiteral("Efficiency (%)");
    case Storage:
        return QStringLiteral("Storage factor");
    case Hysteresis:
        return QStringLiteral("Hysteresis (%)");
    case LetdownTo:
        return QStringLiteral("Let down to (%1)").arg(l);
    case VirtualMass:
        return QStringLiteral("Virtual mass (%1)").arg(unit(Quantity::Mass));
    // `Columns` is not a real column; the case keeps the switch complete and falls through to an
    // empty header.
    case Columns:
        break;
    }
    return QVariant();
}

Qt::ItemFlags CBowTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The tick cell is checkable but not editable: it changes through `Qt::CheckStateRole` in
    // `setData`, never through an editor.
    if (index.column() == Chart)
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QString CBowTableModel::Text(const BowCurveEntry &entry, int column) const
{
    const UnitSystem units = m_page->Units();
    const bool metric = units == UnitSystem::Metric;
    const analysis::BowFigures &b = entry.figures;
    // Values are stored in the analysis units (pounds, inches, foot-pounds); `shownText` converts
    // them into the shown units with the given decimals.
    const auto show = [units](Quantity quantity, std::optional<double> value, int decimals) {
        return analysisview::shownText(quantity, value, decimals, units);
    };
    switch (Column(column)) {
    case Chart:
        return QString();
    case File:
        return entry.name;
    case Samples:
        return QString::number(b.samples);
    case Peak:
        return show(Quantity::Force, b.peakLb, 2);
    case PeakAt:
        return show(Quantity::Length, b.peakIn, 1);
    case FullDraw:
        return show(Quantity::Length, b.fullDrawIn, 1);
    case Holding:
        return show(Quantity::Force, b.holdingLb, 2);
    case Letoff:
        return analysisview::fixedText(b.letoffPct, 1);
    case Stored:
        return show(Quantity::Energy, b.storedEnergyFtLb, 2);
    case StoredPerPeak:
        return show(Quantity::EnergyPerForce, b.sePerLb, 3);
    case Grains:
        return analysisview::arrowWeightText(entry.grains, units);
    case Speed:
        return analysisview::arrowSpeedText(entry.fps, units);
    case ArrowEnergy:
        return arrowFigures(entry).EnergyText(units);
    case Efficiency:
        return arrowFigures(entry).EfficiencyText();
    case Storage:
        return analysisview::fixedText(analysis::storageFactor(entry.curve, entry.figures), 3);
    case Hysteresis: {
        // `hysteresis` gives no loop when the curve has none; the cell then gets the text
        // `fixedText` makes for an empty value. It is computed again for the let-down column.
        const auto loop = analysis::hysteresis(entry.curve, entry.figures);
        return analysisview::fixedText(loop ? std::optional(loop->pct) : std::nullopt, 1);
    }
    case LetdownTo: {
        const auto loop = analysis::hysteresis(entry.curve, entry.figures);
        return show(Quantity::Length, loop ? std::optional(loop->letdownToIn) : std::nullopt, 1);
    }
    case VirtualMass: {
        // The virtual-mass fit is redone from the entry's fit arrows each time the cell is drawn;
        // with no fit the cell gets the empty-value text. Metric shows two decimals, other units
        // one.
        const auto fit = CArrowFitPanel::Fit(entry.fitArrows).fit;
        return show(Quantity::Mass, fit ? std::optional(fit->virtualMassGr) : std::nullopt,
                    metric ? 2 : 1);
    }
    case Columns:
        break;
    }
    return QString();
}

QVariant CBowTableModel::data(const QModelIndex &index, int role) const
{
    // The view may still ask for a row that the page has just removed, so indexes past the entries
    // are refused.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const BowCurveEntry &entry = m_page->Entries().at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The tick's cell has no text: no room kept for one.
        return column == Chart ? QVariant() : QVariant(Text(entry, column));
    case Qt::ToolTipRole:
        if (column == File)
            return QDir::toNativeSeparators(entry.file);
        if (column == Grains)
            return QStringLiteral("Type the weight");
        // A speed taken from a string names that string, as `fpsSource` is set only then.
        if (column == Speed)
            return entry.fpsSource.isEmpty()
                       ? QStringLiteral("Type the arrow's speed")
                       : QStringLiteral("The mean of %1").arg(entry.fpsSource);
        if (column == Efficiency)
            return arrowFigures(entry).EfficiencyToolTip();
        return QVariant();
    case Qt::TextAlignmentRole:
        return Alignment(column == File);
    case Qt::CheckStateRole:
        return column == Chart ? QVariant(entry.charted ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::DecorationRole:
        // The tick cell shows the colour the row's curve is charted in, by row number: the ten
        // fixed colours first, computed hues after.
        return column == Chart ? QVariant(analysisview::seriesColour(index.row())) : QVariant();
    case Qt::ForegroundRole:
        // The efficiency that cannot be real, in red beside its reason.
        return column == Efficiency ? arrowFigures(entry).EfficiencyForeground() : QVariant();
    default:
        return QVariant();
    }
}

bool CBowTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    const int row = index.row();
    const int column = index.column();
    // The tick box's value arrives as an int and is compared with `Qt::Checked`; anything else
    // unticks the curve.
    if (column == Chart && role == Qt::CheckStateRole) {
        m_page->SetCharted(row, Qt::CheckState(value.toInt()) == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole || !editable(column))
        return false;
    // When `IsPutBack` holds, the edit is accepted and nothing on the page changes.
    if (IsPutBack(index, value))
        return true;
    // Speed is parsed as a velocity and the weight as a mass, both read in the units the table
    // shows.
    const Quantity quantity = column == Speed ? Quantity::Velocity : Quantity::Mass;
    const CNumberCellDelegate::Typed typed =
        CNumberCellDelegate::Parse(value.toString(), quantity, m_page->Units());
    // Text that is not taken is reported through the page, and returning false leaves the cell at
    // its old value.
    if (!typed.isTaken()) {
        m_page->TellNotTaken(typed.problem);
        return false;
    }
    // An empty result clears the value: for the weight it becomes 0, the "not given" weight; for
    // the speed the optional stays empty, which also removes any speed taken from a string.
    const std::optional<double> unitUnits = typed.UnitValue(quantity, m_page->Units());
    if (column == Grains)
        m_page->SetGrains(row, unitUnits.value_or(0.0));
    else
        m_page->SetArrowSpeed(row, unitUnits);
    return true;
}
