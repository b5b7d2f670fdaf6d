#pragma once

// The editor of the analysis tables' number cells (a projectile's or an
// arrow's weight, an arrow's speed): what the user types is checked as it is
// typed, in the user's locale (a decimal comma where the locale has one),
// and the reason a text is no usable number is shown at once; a text that is
// none is not taken, and the cell keeps its value.

#include <QLocale>
#include <QStyledItemDelegate>

#include <optional>

class CNumberCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // A typed text read as a number. An empty text is no value and no
    // problem (the cell is cleared); otherwise one of the two is set.
    struct Typed {
        std::optional<double> value;
        QString problem; // why the text is not taken, for the user
        bool isTaken() const { return problem.isEmpty(); }
    };
    // A number above 0 and at most kLargest, in the locale's form or with a
    // decimal point or a decimal comma; not "inf", "nan", 0 or less.
    static Typed Parse(const QString &text, const QLocale &locale = QLocale());
    static constexpr double kLargest = 1e6;

    explicit CNumberCellDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

signals:
    // What is wrong with the text typed so far; empty once it reads well.
    void problemChanged(const QString &problem) const;
    // A text that was not taken, and why; the cell kept its value.
    void refused(const QString &problem) const;
};
