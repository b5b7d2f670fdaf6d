/*
 * Table model over a ladder. Show stores the ladder and its labels inside Refill, which is handed
 * the new row count, and each cell's text is then built on request from the stored rungs and
 * steps. Cells can be selected but not edited. The interval column also gives its two ends under
 * kIntervalRole.
 */
#include "analysisview/LadderTableModel.h"

#include "analysisview/TableCells.h"

CLadderTableModel::CLadderTableModel(QObject *parent) : CFigureModel(Columns, parent) {}

void CLadderTableModel::Show(const analysis::Ladder &ladder, const QStringList &names,
                             const QString &valueTitle, const QString &velocityUnit, int decimals)
{
    Refill(int(ladder.rungs.size()), [&] {
        m_ladder = ladder;
        m_names = names;
        m_valueTitle = valueTitle;
        m_velocityUnit = velocityUnit;
        m_decimals = decimals;
    });
}

int CLadderTableModel::Rows() const
{
    return int(m_ladder.rungs.size());
}

QVariant CLadderTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Other roles and the vertical header fall back to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case Value:
        return m_valueTitle;
    case String:
        return QStringLiteral("String");
    case Shots:
        return QStringLiteral("Shots");
    case Mean:
        return QStringLiteral("Mean (%1)").arg(m_velocityUnit);
    case MeanCi:
        return QStringLiteral("95 % of mean (%1)").arg(m_velocityUnit);
    case Sd:
        return QStringLiteral("SD (%1)").arg(m_velocityUnit);
    case Step:
        return QStringLiteral("Step from the one before (%1)").arg(m_velocityUnit);
    // Columns is the column count, not a column, so it yields nothing.
    case Columns:
        break;
    }
    return QVariant();
}

Qt::ItemFlags CLadderTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QString CLadderTableModel::Text(int row, int column) const
{
    const analysis::LadderRung &rung = m_ladder.rungs.at(row);
    switch (Column(column)) {
    case Value:
        return analysisview::shortestText(rung.value);
    case String:
        // value() returns an empty string when the id falls outside names.
        return m_names.value(rung.id);
    case Shots:
        return QString::number(rung.stats.n);
    case Mean:
        return analysisview::fixedText(rung.stats.mean, m_decimals);
    case MeanCi:
        return analysisview::intervalText(analysisview::intervalEnds(rung.meanCi95, m_decimals));
    case Sd:
        return analysisview::fixedText(rung.stats.sd, m_decimals);
    case Step: {
        // The first rung has no step before it. steps[row − 1] is the step into this row from the
        // rung above.
        if (row == 0)
            return QString();
        const analysis::LadderStep &before = m_ladder.steps.at(row - 1);
        QString step = QStringLiteral("%1%2")
                           .arg(before.meanStep >= 0 ? "+" : "")
                           .arg(before.meanStep, 0, 'f', m_decimals);
        if (before.flat)
            step += QStringLiteral("  (no measurable change)");
        return step;
    }
    case Columns:
        break;
    }
    return QString();
}

QVariant CLadderTableModel::data(const QModelIndex &index, int role) const
{
    // A row past rowCount() yields no data.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Text(index.row(), column);
    case Qt::TextAlignmentRole:
        // Alignment is given true for the String and Step columns and false for all the others.
        return Alignment(column == String || column == Step);
    case analysisview::kIntervalRole: {
        if (column != MeanCi)
            return QVariant();
        const QStringList ends =
            analysisview::intervalEnds(m_ladder.rungs.at(index.row()).meanCi95, m_decimals);
        // A rung with no interval gives a null variant rather than an empty list.
        return ends.isEmpty() ? QVariant() : QVariant(ends);
    }
    default:
        return QVariant();
    }
}
