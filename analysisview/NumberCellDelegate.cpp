/*
 * Reads a cell's typed text as a number and keeps a text that reads badly out of the model. Parse
 * makes the one check: it trims, turns a typographic minus into "-", tries the locale's form,
 * falls back to the C locale, requires a finite value and, for a quantity, a value within its
 * range. Read calls Parse with the column's quantity and the units asked from the window at that
 * moment. createEditor runs the check on each keystroke to tint the line edit and report the
 * problem. setModelData runs it again on commit and refuses the text instead of writing it.
 */
#include "analysisview/NumberCellDelegate.h"

#include "analysis/ValueRanges.h"

#include <QLineEdit>
#include <QPalette>

#include <cmath>

CNumberCellDelegate::Typed CNumberCellDelegate::Parse(const QString &text,
                                                      std::optional<analysis::Quantity> quantity,
                                                      analysis::UnitSystem units,
                                                      const QLocale &locale)
{
    const QString typed = text.trimmed();
    Typed result;
    // Text of spaces only counts as empty: the result has neither value nor problem, so isTaken is
    // true and the base class clears the cell.
    if (typed.isEmpty())
        return result;
    // The minus sign of typography, as a word processor or another
    // keyboard writes it, is a minus.
    QString plain = typed;
    plain.replace(QChar(0x2212), QLatin1Char('-'));
    bool ok = false;
    double value = locale.toDouble(plain, &ok);
    // A decimal point or comma other than the locale's, as on another
    // machine's keyboard: "400.5" or "400,5" mean the same everywhere.
    if (!ok) {
        QString other = plain;
        // Only a lone comma with no point becomes a point: "400,5" turns into "400.5", while
        // "1,2,3" keeps its commas and fails.
        if (other.count(QLatin1Char(',')) == 1 && !other.contains(QLatin1Char('.')))
            other.replace(QLatin1Char(','), QLatin1Char('.'));
        // The C locale reads a point as the decimal separator whatever the user's locale is.
        value = QLocale::c().toDouble(other, &ok);
    }
    const QString quoted = QLatin1Char('"') + typed + QLatin1Char('"');
    // The checks run in order and only the first failing one sets the problem; the range is
    // checked on the value converted into the quantity's own units.
    if (!ok)
        result.problem = QStringLiteral("%1 is not a number").arg(quoted);
    else if (!std::isfinite(value))
        result.problem = QStringLiteral("%1 is not a number that can be measured").arg(quoted);
    else if (quantity)
        result.problem = analysis::outOfRangeReason(
            *quantity, analysis::toUnitUnits(*quantity, value, units), units);
    // A value is set only when there is no problem, so a Typed never carries both.
    if (result.problem.isEmpty())
        result.value = value;
    return result;
}

std::optional<double> CNumberCellDelegate::Typed::UnitValue(analysis::Quantity quantity,
                                                            analysis::UnitSystem units) const
{
    // Converts the typed value from the shown units into the quantity's own units; an empty value
    // stays empty.
    return value ? std::optional(analysis::toUnitUnits(quantity, *value, units)) : std::nullopt;
}

CNumberCellDelegate::CNumberCellDelegate(std::optional<analysis::Quantity> quantity,
                                         std::function<analysis::UnitSystem()> units,
                                         QObject *parent)
    : QStyledItemDelegate(parent), m_quantity(quantity), m_units(std::move(units))
{
}

CNumberCellDelegate::Typed CNumberCellDelegate::Read(const QString &text) const
{
    // m_units is called on every read, so a change of units between two keystrokes takes effect at
    // once.
    return Parse(text, m_quantity, m_units());
}

QWidget *CNumberCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    // An editor other than a line edit gets no live check; setModelData passes it straight to the
    // base class.
    if (!line)
        return editor;
    // The palette as created is kept, so each keystroke starts from it and a text that reads well
    // loses the tint again.
    const QPalette normal = line->palette();
    // The line edit is the connection's context, so the connection ends when the editor is
    // deleted; textEdited fires for the user's typing and not for text set by setEditorData.
    connect(line, &QLineEdit::textEdited, line, [this, line, normal](const QString &text) {
        const Typed typed = Read(text);
        // A tinted field and the reason: visible where the user looks.
        QPalette palette = normal;
        if (!typed.isTaken())
            palette.setColor(QPalette::Base, QColor(0xff, 0xe0, 0xe0));
        line->setPalette(palette);
        line->setToolTip(typed.problem);
        emit problemChanged(typed.problem);
    });
    return editor;
}

void CNumberCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        const Typed typed = Read(line->text());
        // A refused text leaves the model untouched and the cell keeps its old value; refused
        // passes the reason on so the page can show it.
        if (!typed.isTaken()) {
            emit refused(typed.problem);
            return;
        }
        // Clears any problem shown while typing, since the committed text read well.
        emit problemChanged(QString());
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
