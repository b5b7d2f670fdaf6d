/*
 * Keeps track of the cell whose editor is open and screens the model's change notices so that this
 * one cell is never refreshed. edit records the cell when an editor really opens, and closeEditor
 * clears it. A CLateCommits member drops the commit and close that come for an editor already
 * closed.
 */
#include "analysisview/FigureView.h"

#include <QHeaderView>

CFigureView::CFigureView(QWidget *parent) : QTableView(parent)
{
    verticalHeader()->setVisible(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

// When the edited cell lies inside the changed range, the range is passed on as up to four parts
// around it. For example, rows 0–9 and columns 0–4 with the editor at (3,2) give rows 0–2, rows
// 4–9, row 3 columns 0–1 and row 3 columns 3–4.
void CFigureView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                              const QList<int> &roles)
{
    const int row = m_edited.row();
    const int column = m_edited.column();
    if (!m_edited.isValid() || state() != EditingState || row < topLeft.row() ||
        row > bottomRight.row() || column < topLeft.column() || column > bottomRight.column()) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The range around the edited cell: the rows above and below it, and
    // its row left and right of it.
    const auto changed = [&](int top, int left, int bottom, int right) {
        // A part is empty when the edited cell sits on an edge of the range; it is skipped.
        if (top <= bottom && left <= right)
            QTableView::dataChanged(model()->index(top, left), model()->index(bottom, right),
                                    roles);
    };
    changed(topLeft.row(), topLeft.column(), row - 1, bottomRight.column());
    changed(row + 1, topLeft.column(), bottomRight.row(), bottomRight.column());
    changed(row, topLeft.column(), row, column - 1);
    changed(row, column + 1, row, bottomRight.column());
}

bool CFigureView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool handled = QTableView::edit(index, trigger, event);
    // A tick box toggled is handled too, but opens no editor.
    if (handled && state() == EditingState)
        m_edited = index;
    return handled;
}

void CFigureView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A repeated close for an editor already closed returns here, leaving m_edited and any newly
    // opened editor untouched.
    if (!editor || m_lateCommits.IsClosed(editor))
        return;
    m_edited = QPersistentModelIndex();
    m_lateCommits.Close(this, editor);
    QTableView::closeEditor(editor, hint);
}

void CFigureView::commitData(QWidget *editor)
{
    if (m_lateCommits.IsClosed(editor))
        return;
    QTableView::commitData(editor);
}
