#pragma once

// A table of the analysis window that is filled again after every change.
// The cell whose editor is open is left as it is while the rest is filled:
// a cell replaced under its editor would put its old text back into the
// editor, and what the user typed there would be lost.

#include "analysisview/LateCommits.h"

#include <QPersistentModelIndex>
#include <QTableWidget>

class CFigureTable : public QTableWidget
{
    Q_OBJECT

public:
    CFigureTable(int rows, int columns, QWidget *parent = nullptr);

    // While the table is filled, its columns are not fitted to their
    // contents after each cell (with 35 rows that took seconds); once, after.
    void BeginFill();
    void EndFill();
    // Puts the item into the cell, unless the cell's editor is open (the
    // item is then dropped).
    void PutItem(int row, int column, QTableWidgetItem *item);
    bool IsEditing(int row, int column) const;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    // A late commit (see LateCommits.h) has nothing left to do.
    void commitData(QWidget *editor) override;

private:
    QPersistentModelIndex m_edited; // the cell whose editor is open, if any
    CLateCommits m_lateCommits;
};
