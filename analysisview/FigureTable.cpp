#include "analysisview/FigureTable.h"

#include <QHeaderView>

CFigureTable::CFigureTable(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
{
}

void CFigureTable::BeginFill()
{
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

void CFigureTable::EndFill()
{
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void CFigureTable::PutItem(int row, int column, QTableWidgetItem *item)
{
    if (IsEditing(row, column)) {
        delete item;
        return;
    }
    setItem(row, column, item);
}

bool CFigureTable::IsEditing(int row, int column) const
{
    return m_edited.isValid() && state() == EditingState && m_edited.row() == row &&
           m_edited.column() == column;
}

bool CFigureTable::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool handled = QTableWidget::edit(index, trigger, event);
    // A tick box toggled is handled too, but opens no editor.
    if (handled && state() == EditingState)
        m_edited = index;
    return handled;
}

void CFigureTable::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A late close, after the late commit, leaves the open editor alone.
    if (!editor || m_lateCommits.IsClosed(editor))
        return;
    m_edited = QPersistentModelIndex();
    m_lateCommits.Close(this, editor);
    // (With the hint to edit the next cell, that cell's editor opens here.)
    QTableWidget::closeEditor(editor, hint);
}

void CFigureTable::commitData(QWidget *editor)
{
    if (m_lateCommits.IsClosed(editor))
        return;
    QTableWidget::commitData(editor);
}
