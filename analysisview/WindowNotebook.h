#pragma once

// The analysis window's side of the user's notebook: the notes of the
// strings open (labels, ladder values, notes, shots taken out) and what the
// ladder's values are. Every change is made on the notebook as it stands
// then, read again under its lock, so that what another Quorvel wrote since
// (the command line, another window) is kept. A notebook that cannot be
// read or written is said once a window (problem()).

#include "notebook/Notebook.h"

#include <QObject>
#include <functional>
#include <optional>

class CWindowNotebook : public QObject
{
    Q_OBJECT

public:
    explicit CWindowNotebook(QObject *parent = nullptr);

    notebook::StringNotes Notes(const QString &key, int position) const;
    // The string's notes after the change; while the notebook cannot keep
    // them, the change made on `current` (it holds in the window).
    notebook::StringNotes Change(const QString &key, int position, const QString &fileName,
                                 const notebook::StringNotes &current,
                                 const std::function<void(notebook::StringNotes &)> &change);
    notebook::LadderAxis LadderAxis() const { return m_ladderAxis; }
    // False when the axis was that already.
    bool SetLadderAxis(const notebook::LadderAxis &axis);
    // What the notebook said when it was read; empty when nothing.
    QString Message() const { return m_notebook.message(); }

signals:
    void problem(const QString &problem);

private:
    notebook::Notebook m_notebook;
    notebook::LadderAxis m_ladderAxis;
};
