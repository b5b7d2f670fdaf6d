#include "analysisview/FigureModel.h"

void CFigureModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void CFigureModel::RemoveRow(int row, const std::function<void()> &remove)
{
    beginRemoveRows(QModelIndex(), row, row);
    remove();
    endRemoveRows();
}

void CFigureModel::Changed()
{
    const int rows = rowCount();
    const int columns = columnCount();
    if (rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
    if (columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

void CFigureModel::Refill(int rows, const std::function<void()> &change)
{
    // Rows come or go at the end, as in a sheet whose row count is set: the
    // current cell, the selection and an open editor stay where they are.
    const int before = rowCount();
    if (rows > before) {
        beginInsertRows(QModelIndex(), before, rows - 1);
        change();
        endInsertRows();
    } else if (rows < before) {
        beginRemoveRows(QModelIndex(), rows, before - 1);
        change();
        endRemoveRows();
    } else {
        change();
    }
    Changed();
}

QVariant CFigureModel::Alignment(bool left)
{
    return QVariant::fromValue(
        Qt::Alignment((left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
}
