#pragma once

// The editors of a table that are closed and not yet deleted. Enter commits
// an editor a moment later; an arrow key pressed before that moment moves
// on, which commits the editor and closes it. The late commit (and a late
// close) then has nothing left to do, and a table asks here to know.

#include <QObject>
#include <QSet>
#include <QWidget>

class CLateCommits
{
public:
    bool IsClosed(const QWidget *editor) const { return m_closed.contains(editor); }
    // Remembers the editor as closed until it is deleted.
    void Close(QObject *table, QWidget *editor)
    {
        m_closed.insert(editor);
        QObject::connect(editor, &QObject::destroyed, table,
                         [this, editor] { m_closed.remove(editor); });
    }

private:
    QSet<const QWidget *> m_closed;
};
