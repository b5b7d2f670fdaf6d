#pragma once

// The ladder's table: one row per rung, its value, the string shot with it,
// the string's mean with its 95 % interval and its SD, and the step from the
// rung before, in the units shown. Nothing in it is typed: the values are
// typed in the shot table.

#include "analysis/Ladder.h"
#include "analysisview/FigureModel.h"

#include <QStringList>

class CLadderTableModel : public CFigureModel
{
    Q_OBJECT

public:
    enum Column { Value, String, Shots, Mean, MeanCi, Sd, Step, Columns };

    explicit CLadderTableModel(QObject *parent = nullptr);

    // The rungs of `ladder`; LadderRung::id indexes names. Velocities are
    // in velocityUnit with that many decimals.
    void Show(const analysis::Ladder &ladder, const QStringList &names, const QString &valueTitle,
              const QString &velocityUnit, int decimals);
    const analysis::Ladder &Ladder() const { return m_ladder; }

    int Rows() const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString Text(int row, int column) const;

    analysis::Ladder m_ladder;
    QStringList m_names;
    QString m_valueTitle;
    QString m_velocityUnit;
    int m_decimals = 1;
};
