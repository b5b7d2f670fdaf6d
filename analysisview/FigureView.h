#pragma once

// A table of the analysis window over a model of its figures: the rows
// numbered (the number names the string or curve in the charts), whole rows
// selected, the columns fitted to their contents, and an editor's commit
// that comes after it closed taken as the nothing it is.
//
// The model tells of every change over the whole table. The cell whose
// editor is open is left out of that: a view puts a changed cell's text into
// its open editor, and what the user was typing there would be lost.

#include "analysisview/LateCommits.h"

#include <QPersistentModelIndex>
#include <QTableView>

class CFigureView : public QTableView
{
    Q_OBJECT

public:
    explicit CFigureView(QWidget *parent = nullptr);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget *editor) override;

private:
    QPersistentModelIndex m_edited; // the cell whose editor is open, if any
    CLateCommits m_lateCommits;
};
