#include "analysisview/FigureView.h"

#include <QHeaderView>

CFigureView::CFigureView(QWidget *parent) : QTableView(parent)
{
    verticalHeader()->setVisible(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void CFigureView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (!editor || m_lateCommits.IsClosed(editor))
        return;
    m_lateCommits.Close(this, editor);
    QTableView::closeEditor(editor, hint);
}

void CFigureView::commitData(QWidget *editor)
{
    if (m_lateCommits.IsClosed(editor))
        return;
    QTableView::commitData(editor);
}
