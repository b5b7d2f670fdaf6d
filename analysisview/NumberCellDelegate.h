#pragma once

// The editor of the analysis tables' number cells (a projectile's or an
// arrow's weight, an arrow's speed, a ladder value): what the user types is
// checked as it is typed, in the user's locale (a decimal comma where the
// locale has one), and the reason a text is no usable number is shown at
// once; a text that is none is not taken, and the cell keeps its value.
//
// A weight or a speed must lie in the one range analysis/ValueRanges.h
// states for its kind, read in the units the window shows; a ladder value
// (a charge, a seating depth, an offset) may be any finite number.

#include "analysis/Units.h"

#include <QLocale>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class CNumberCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // A typed text read as a number, as typed (in the units shown). An
    // empty text is no value and no problem (the cell is cleared);
    // otherwise one of the two is set.
    struct Typed {
        std::optional<double> value;
        QString problem; // why the text is not taken, for the user
        bool isTaken() const { return problem.isEmpty(); }
        // The value in the quantity's own units (grains, fps), as kept.
        std::optional<double> UnitValue(analysis::Quantity quantity,
                                        analysis::UnitSystem units) const;
    };
    // The text in the locale's form or with a decimal point or a decimal
    // comma ("−" taken for "-"); a quantity's value within its range in
    // `units`, any other finite. Never "inf" or "nan".
    // What the window says of a number it did not take.
    static QString NotTakenText(const QString &problem)
    {
        return QStringLiteral("Not taken: %1; the cell keeps its value.").arg(problem);
    }
    static Typed Parse(const QString &text, std::optional<analysis::Quantity> quantity,
                       analysis::UnitSystem units, const QLocale &locale = QLocale());

    // quantity: what the column's numbers are (none: a free number);
    // units: the units the window shows them in, asked at each edit.
    CNumberCellDelegate(std::optional<analysis::Quantity> quantity,
                        std::function<analysis::UnitSystem()> units, QObject *parent = nullptr);

    // What the cell's text reads as, in the units shown now.
    Typed Read(const QString &text) const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

signals:
    // What is wrong with the text typed so far; empty once it reads well.
    void problemChanged(const QString &problem) const;
    // A text that was not taken, and why; the cell kept its value.
    void refused(const QString &problem) const;

private:
    std::optional<analysis::Quantity> m_quantity;
    std::function<analysis::UnitSystem()> m_units;
};
