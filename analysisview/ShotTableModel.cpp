/*
 * Serves the shot strings table's cells from the page's entries, which it reads anew at every call
 * and never keeps. Rows() is the entry count. data() builds each cell's text, tool tip, alignment,
 * tick, series colour and interval ends, and headerData() names the columns in the page's current
 * units. Velocity figures are recomputed through shownFigures for each cell asked, so a change of
 * units or of excluded shots shows at the next repaint. setData() turns an edit into a call on the
 * page (SetCharted, SetLabel, SetNotesText, SetGrains or SetLadderValue), which does the storing;
 * the model changes no entry itself.
 */
#include "analysisview/ShotTableModel.h"

#include "analysisview/ChartParts.h"
#include "analysisview/ImportedFigures.h"
#include "analysisview/NumberCellDelegate.h"
#include "analysisview/ShotStringEntry.h"
#include "analysisview/ShotStringsPage.h"
#include "analysisview/TableCells.h"

#include <QColor>
#include <QDir>

using analysis::Quantity;
using analysis::UnitSystem;

namespace
{

// The text columns align left; every other column, all of them figures, gets Alignment(false).
bool leftAligned(int column)
{
    return column == CShotTableModel::File || column == CShotTableModel::String ||
           column == CShotTableModel::Marked || column == CShotTableModel::Notes ||
           column == CShotTableModel::Device;
}

// Only these four columns take typing: flags() adds ItemIsEditable for them, and setData() refuses
// an EditRole edit on any other column.
bool editable(int column)
{
    return column == CShotTableModel::Grains || column == CShotTableModel::String ||
           column == CShotTableModel::Ladder || column == CShotTableModel::Notes;
}

// The two columns whose cells answer kIntervalRole with their ends, which tableCsv splits into a
// low and a high column.
bool isInterval(int column)
{
    return column == CShotTableModel::MeanCi || column == CShotTableModel::SdCi;
}

} // namespace

// Columns is one past Device, so it is the number of columns (19), and it goes to CFigureModel as
// such.
CShotTableModel::CShotTableModel(CShotStringsPage *page) : CFigureModel(Columns, page), m_page(page)
{
}

// One row per entry, in the page's order, so a row index is an index into Entries().
int CShotTableModel::Rows() const
{
    return int(m_page->Entries().size());
}

QVariant CShotTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only display text is given for headers; every other role gets an invalid variant.
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1; // names the string in the chart and the ladder: "3: H4350 (...)"
    // Unit names are looked up from the page's units at each call, so after SetUnits the headers
    // read e.g. "Mean (m/s)" the next time the view asks.
    const UnitSystem units = m_page->Units();
    const QString v = analysis::unitName(Quantity::Velocity, units);
    switch (Column(section)) {
    case Chart:
        return QStringLiteral("Chart");
    case File:
        return QStringLiteral("File");
    case String:
        return QStringLiteral("String");
    case Count:
        return QStringLiteral("Shots");
    case Mean:
        return QStringLiteral("Mean (%1)").arg(v);
    case MeanCi:
        return QStringLiteral("95 % of mean (%1)").arg(v);
    case Sd:
        return QStringLiteral("SD (%1)").arg(v);
    case SdCi:
        return QStringLiteral("95 % of SD (%1)").arg(v);
    case Es:
        return QStringLiteral("ES (%1)").arg(v);
    case Min:
        return QStringLiteral("Min (%1)").arg(v);
    case Max:
        return QStringLiteral("Max (%1)").arg(v);
    case Marked:
        return QStringLiteral("Flagged, left out");
    case Grains:
        return QStringLiteral("Projectile (%1)").arg(analysis::unitName(Quantity::Mass, units));
    case Energy:
        return QStringLiteral("Energy (%1)").arg(analysis::unitName(Quantity::Energy, units));
    case Momentum:
        return QStringLiteral("Momentum (%1)").arg(analysis::unitName(Quantity::Momentum, units));
    case PowerFactor:
        return QStringLiteral("Power factor");
    // The ladder column's header is whatever title the page holds, and it can be empty.
    case Ladder:
        return m_page->LadderTitle();
    case Notes:
        return QStringLiteral("Notes");
    case Device:
        return QStringLiteral("From the file");
    // Columns is a count, not a column, so it falls through to an invalid variant.
    case Columns:
        break;
    }
    return QVariant();
}

Qt::ItemFlags CShotTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A string with no kept shots (n == 0) is only selectable: it has neither a check box nor the
    // enabled flag, so its tick cannot be set.
    if (index.column() == Chart) {
        if (m_page->Entries().at(index.row()).figures.stats.n == 0)
            return Qt::ItemIsSelectable; // nothing to draw
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (editable(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

QString CShotTableModel::Text(const ShotStringEntry &entry, int column) const
{
    const UnitSystem units = m_page->Units();
    const int decimals = m_page->VelocityDecimals();
    const analysis::StringStatistics &s = entry.figures.stats;
    // Energy, momentum and power factor need both a weight above zero and a mean. Without either
    // they stay empty, and the cells show no text.
    std::optional<double> energy, momentum, power;
    if (entry.grains > 0.0 && s.mean) {
        // These use the mean of entry.figures, not the shownFigures mean, and shownText converts
        // the result to the units shown.
        energy = analysis::kineticEnergyFtLb(entry.grains, *s.mean);
        momentum = analysis::momentumSlugFtS(entry.grains, *s.mean);
        power = analysis::powerFactor(entry.grains, *s.mean);
    }
    // Velocities from the file's own numbers where they are in the units
    // shown, so a file in m/s shows its m/s figures.
    const auto shown = [&] {
        return analysisview::shownFigures(entry.string, units, entry.figures.excluded);
    };
    // Ends with the velocity decimals; when there is no interval intervalText gives kNoFigure.
    const auto interval = [&](std::optional<analysis::Interval> range) {
        return analysisview::intervalText(analysisview::intervalEnds(range, decimals));
    };
    const auto velocity = [&](std::optional<double> value) {
        return analysisview::fixedText(value, decimals);
    };
    switch (Column(column)) {
    case Chart:
        return QString();
    case File:
        return analysisview::sourceText(entry.name, entry.format, entry.ownFile);
    case String:
        return entry.Label();
    // The count is of the shots kept after exclusions; the tool tip gives the total.
    case Count:
        return QString::number(s.n);
    case Mean:
        return velocity(shown().stats.mean);
    case MeanCi:
        return interval(shown().meanCi95);
    case Sd:
        return velocity(shown().stats.sd);
    case SdCi:
        return interval(shown().sdCi95);
    case Es:
        return velocity(shown().stats.es);
    case Min:
        return velocity(shown().stats.min);
    case Max:
        return velocity(shown().stats.max);
    case Marked:
        return m_page->MarkedShots(entry, false);
    // A weight of 0 or less counts as none and leaves the cell empty. The metric system shows 2
    // decimals and the others show 1.
    case Grains:
        return entry.grains > 0.0
                   ? analysisview::shownText(Quantity::Mass, entry.grains,
                                             units == UnitSystem::Metric ? 2 : 1, units)
                   : QString();
    case Energy:
        return analysisview::shownText(Quantity::Energy, energy, 1, units);
    case Momentum:
        return analysisview::shownText(Quantity::Momentum, momentum, 3, units);
    case PowerFactor:
        return analysisview::fixedText(power, 1);
    // The ladder value is shown as its shortest text, e.g. 24.2 rather than 24.200000.
    case Ladder:
        return entry.notes.ladderValue ? analysisview::shortestText(*entry.notes.ladderValue)
                                       : QString();
    case Notes:
        return entry.notes.notes;
    case Device:
        return analysisview::deviceNotes(entry.string, units);
    case Columns:
        break;
    }
    return QString();
}

QString CShotTableModel::ToolTip(const ShotStringEntry &entry, int column) const
{
    switch (Column(column)) {
    case File:
        return QDir::toNativeSeparators(entry.file);
    case String:
        return QStringLiteral("Type a label for the string");
    case Count:
        // Says nothing unless shots are left out. With 10 shots and 2 excluded it reads "8 of the
        // 10 shots; the others are left out".
        if (entry.figures.excluded.isEmpty())
            return QString();
        return QStringLiteral("%1 of the %2 shots; the others are left out")
            .arg(entry.figures.stats.n)
            .arg(entry.string.shots.size());
    case Marked:
        return m_page->MarkedShots(entry, true);
    case Grains:
        return QStringLiteral("Type the weight");
    case Ladder:
        return QStringLiteral("Type the value the string was shot with, for the ladder");
    // Once notes are typed, the tip holds the whole text, so notes too long for the cell can be
    // read.
    case Notes:
        return entry.notes.notes.isEmpty() ? QStringLiteral("Type notes on the string")
                                           : entry.notes.notes;
    case Device:
        return analysisview::deviceNotes(entry.string, m_page->Units());
    default:
        return QString();
    }
}

QVariant CShotTableModel::data(const QModelIndex &index, int role) const
{
    // Rows past the entry count answer nothing, because Entries().at() would otherwise run out of
    // range.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const ShotStringEntry &entry = m_page->Entries().at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The tick's cell has no text: no room kept for one.
        return column == Chart ? QVariant() : QVariant(Text(entry, column));
    case Qt::ToolTipRole: {
        const QString tip = ToolTip(entry, column);
        // An empty tip becomes an invalid variant, so no tool tip is shown.
        return tip.isEmpty() ? QVariant() : tip;
    }
    case Qt::TextAlignmentRole:
        return Alignment(leftAligned(column));
    case Qt::CheckStateRole:
        return column == Chart ? QVariant(entry.charted ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::DecorationRole:
        // The colour comes from the row index, so it follows the string's place in the table, as
        // the chart's series colour does.
        return column == Chart ? QVariant(analysisview::seriesColour(index.row())) : QVariant();
    // The marked cell gets its own foreground colour only when the string has outliers. Excluded
    // shots alone leave the default colour.
    case Qt::ForegroundRole:
        return column == Marked && !entry.figures.outliers.isEmpty()
                   ? QVariant(QColor(0xc0, 0x00, 0x00))
                   : QVariant();
    // Recomputes shownFigures for the cell, as Text does, and returns the two ends with the
    // decimals shown. An invalid variant, for a column that isn't an interval or for a missing
    // interval, is what lets holdsIntervals and tableCsv tell the columns apart.
    case analysisview::kIntervalRole: {
        if (!isInterval(column))
            return QVariant();
        const analysis::StringFigures shown =
            analysisview::shownFigures(entry.string, m_page->Units(), entry.figures.excluded);
        const QStringList ends = analysisview::intervalEnds(
            column == MeanCi ? shown.meanCi95 : shown.sdCi95, m_page->VelocityDecimals());
        return ends.isEmpty() ? QVariant() : QVariant(ends);
    }
    default:
        return QVariant();
    }
}

bool CShotTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    const int row = index.row();
    const int column = index.column();
    // The tick goes to the page, which holds the charted state. True is returned whatever the page
    // does with it.
    if (column == Chart && role == Qt::CheckStateRole) {
        m_page->SetCharted(row, Qt::CheckState(value.toInt()) == Qt::Checked);
        return true;
    }
    // Any other role, and any column editable() refuses, is turned down here.
    if (role != Qt::EditRole || !editable(column))
        return false;
    // When CFigureModel's IsPutBack(index, value) holds, the edit counts as handled and nothing is
    // sent to the page.
    if (IsPutBack(index, value))
        return true;
    // Surrounding spaces are dropped, so " H4350 " is stored as "H4350". Typing back exactly the
    // DefaultLabel text stores an empty label rather than a copy of it.
    const QString text = value.toString().trimmed();
    if (column == String) {
        // The label shown unchanged is no label of the user's.
        m_page->SetLabel(row, text == m_page->Entries().at(row).DefaultLabel() ? QString() : text);
        return true;
    }
    if (column == Notes) {
        m_page->SetNotesText(row, text);
        return true;
    }
    // Weights are parsed as a mass in the page's units; the ladder value is parsed as a plain
    // number with no quantity.
    const CNumberCellDelegate::Typed typed = CNumberCellDelegate::Parse(
        text, column == Grains ? std::optional(Quantity::Mass) : std::nullopt, m_page->Units());
    // A refused number goes to the status bar through TellNotTaken. Returning false tells the view
    // the edit failed, and the entry is left as it was.
    if (!typed.isTaken()) {
        m_page->TellNotTaken(typed.problem);
        return false;
    }
    // A typed mass is turned back into the entry's own units. With no value it becomes 0.0, which
    // Text shows as an empty cell. The ladder value is stored as typed and may be empty.
    if (column == Grains)
        m_page->SetGrains(row, typed.UnitValue(Quantity::Mass, m_page->Units()).value_or(0.0));
    else
        m_page->SetLadderValue(row, typed.value);
    return true;
}
