#pragma once

// The model of one of the analysis window's tables, shown in a CFigureView:
// its cells are read from the figures when the view asks, so a change is
// told, never copied into cells: every cell changed (the view leaves the
// cell being typed in alone), rows added or taken.

#include <QAbstractTableModel>
#include <functional>

class CFigureModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    CFigureModel(int columns, QObject *parent) : QAbstractTableModel(parent), m_columns(columns) {}

    // A table: its rows are Rows(), its columns those it was made with.
    int rowCount(const QModelIndex &parent = QModelIndex()) const final
    {
        return parent.isValid() ? 0 : Rows();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const final
    {
        return parent.isValid() ? 0 : m_columns;
    }

    // After rows came or went.
    void Reset();
    // The row goes as `remove` takes its entry out.
    void RemoveRow(int row, const std::function<void()> &remove);
    // After any figure, the units or a header changed.
    void Changed();
    // The figures changed by `change`, to `rows` rows: rows added or taken
    // at the end, and every cell told of.
    void Refill(int rows, const std::function<void()> &change);

protected:
    // How many rows the figures have now.
    virtual int Rows() const = 0;
    // The text the cell shows, put back as it was (Enter on a cell not
    // typed in): it changes nothing, so that a number taken from elsewhere
    // (a string's mean as a speed) is not replaced by its rounded text.
    bool IsPutBack(const QModelIndex &index, const QVariant &value) const
    {
        return value.toString() == data(index, Qt::EditRole).toString();
    }
    // A figure's cell: right-aligned unless said otherwise.
    static QVariant Alignment(bool left);

private:
    int m_columns;
};
