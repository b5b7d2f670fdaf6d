/*
 * Holds the window's copy of the notebook and the ladder axis. Each change is made by reading the
 * notebook anew from its path, applying the change there and then taking that fresh copy as the
 * window's own.
 */
#include "analysisview/WindowNotebook.h"

// m_ladderAxis is read from m_notebook here, which works only because m_notebook is declared
// before it.
CWindowNotebook::CWindowNotebook(QObject *parent)
    : QObject(parent), m_ladderAxis(m_notebook.ladderAxis())
{
}

notebook::StringNotes CWindowNotebook::Notes(const QString &key, int position) const
{
    return m_notebook.notes(key, position);
}

notebook::StringNotes
CWindowNotebook::Change(const QString &key, int position, const QString &fileName,
                        const notebook::StringNotes &current,
                        const std::function<void(notebook::StringNotes &)> &change)
{
    // The change is applied to the caller's notes first, so the changed notes can still be
    // returned if the notebook cannot keep them.
    notebook::StringNotes notes = current;
    change(notes);
    notebook::Notebook book(m_notebook.path());
    if (!book.message().isEmpty())
        emit problem(book.message());
    QString error;
    // update() gets the change itself, not the changed notes, so the change is applied to what the
    // file holds now. What update() returns replaces the local result.
    if (const auto kept = book.update(key, position, change, fileName, &error))
        notes = *kept;
    else
        emit problem(QStringLiteral("The notes cannot be kept: %1. They hold in this "
                                    "window until it closes.")
                         .arg(error));
    // The freshly read notebook replaces the window's copy whether or not the update was kept.
    m_notebook = std::move(book);
    return notes;
}

bool CWindowNotebook::SetLadderAxis(const notebook::LadderAxis &axis)
{
    // Names are compared after trimming, so " Charge " counts as the same axis as "Charge" and
    // returns false.
    const notebook::LadderAxis trimmed{axis.name.trimmed(), axis.unit.trimmed()};
    if (trimmed.name == m_ladderAxis.name && trimmed.unit == m_ladderAxis.unit)
        return false;
    // The axis is set in memory before saving, so after a failed save the window still uses the
    // new axis and true is returned.
    m_ladderAxis = trimmed;
    notebook::Notebook book(m_notebook.path());
    book.setLadderAxis(trimmed);
    QString error;
    if (!book.save(&error))
        emit problem(QStringLiteral("The ladder's name cannot be kept: %1.").arg(error));
    m_notebook = std::move(book);
    return true;
}
