#pragma once

// The notebook: what the user wrote about strings and which shots they took
// out of the figures, with why. One JSON file beside the download archive
// ($XDG_DATA_HOME/quorvel/notebook.json), so the notes belong to the user,
// not to a folder. A string is known by the SHA-256 of its file's content
// (shots::contentKey) and its 1-based position in the file: the same file opened from anywhere,
// or copied, shows the same notes; the raw file is never changed.
//
// Several programs share it (windows, the command line, the report), so a
// save is a read-modify-write under a lock (platform::FileLock on the
// notebook): the notebook is read again as it stands, this object's changes
// are made on it and it is written through an AtomicFile (a temporary file
// of this writer's own, fsync, rename), all before the lock is let go. Two
// programs saving at once lose nothing, and a program killed while writing
// leaves the old notebook or the new one.
//
// Only a regular file of at most kNotebookLimit bytes is read, opened
// without waiting (a named pipe cannot hang the program). A notebook whose
// content cannot be read is set aside under another name and a new one
// begun, with a message; one that cannot be read at all (a pipe, a folder,
// too large, no permission), one that a newer Quorvel wrote and one that is a
// link are left untouched and nothing is saved over them.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace notebook
{

struct Exclusion {
    int shot = 0;   // 1-based, in the string's own order
    QString reason; // "misread", "flyer", "fouler" or the user's own words
    bool operator==(const Exclusion &) const = default;
};

struct StringNotes {
    QString label;
    std::optional<double> ladderValue; // charge weight, seating depth, arrow weight
    QString notes;
    QList<Exclusion> excluded; // by shot, ascending
    bool isEmpty() const;
    QList<int> excludedShots() const;
    QString reasonFor(int shot) const; // empty when the shot is kept
    bool operator==(const StringNotes &) const = default;
};

// What a ladder's values are, chosen once: "Charge" in "gr".
struct LadderAxis {
    QString name;
    QString unit;
    // "Charge (gr)"; "Ladder value" while it has no name.
    QString title() const;
};

// A notebook file's bytes read: its content, or why it cannot be used.
struct NotebookContent {
    QJsonObject root;     // when readable
    QString problem;      // why it is unreadable; empty when readable or newer
    int newerVersion = 0; // the version it states, when newer than this one reads
    bool isReadable() const { return problem.isEmpty() && newerVersion == 0; }
};
NotebookContent parseNotebook(const QByteArray &content);

// A string's entry in the notebook and back.
StringNotes notesFromJson(const QJsonObject &object);
QJsonObject notesToJson(const StringNotes &notes);

// The notebook in Quorvel's data folder, beside the archive
// (platform::dataFolder()): $XDG_DATA_HOME/quorvel/notebook.json; empty when
// the user has no data folder.
QString notebookPath();

// 16 MiB. A string's notes take a few hundred bytes, so this holds tens of
// thousands of strings; a file far larger is no notebook of Quorvel's, and
// reading it whole would hold the window for nothing.
constexpr qint64 kNotebookLimit = qint64(16) * 1024 * 1024;

class Notebook
{
public:
    enum class State {
        New,      // no notebook yet; saving makes one
        Read,     // read as it was
        SetAside, // unreadable: moved aside, a new one begun (message says where)
        Refused,  // newer, not a readable file, or a link: kept untouched, never written
    };
    static constexpr int kVersion = 1;

    explicit Notebook(const QString &path = notebookPath());

    QString path() const { return m_path; }
    State state() const { return m_state; }
    // What the user must be told about the notebook; empty when nothing.
    QString message() const { return m_message; }

    StringNotes notes(const QString &key, int string) const;
    // Empty notes remove the string's entry. fileName is remembered for
    // people reading the notebook, not used to find anything. Kept here
    // until save().
    void setNotes(const QString &key, int string, const StringNotes &notes,
                  const QString &fileName = QString());
    LadderAxis ladderAxis() const;
    void setLadderAxis(const LadderAxis &axis);

    // Under the notebook's lock: reads it again as it stands now (what other
    // programs saved since is kept), makes the changes set since the last
    // save on it, and writes it. False, with the reason, when it could not
    // (a refused notebook is never written); the changes then stay here.
    bool save(QString *error = nullptr);
    // Changes one string's notes as the notebook holds them now and saves:
    // under the lock it reads the notebook again, hands the string's notes
    // to `change` and writes the result. The notes as kept; nullopt, with
    // the reason, when they could not be kept.
    std::optional<StringNotes> update(const QString &key, int string,
                                      const std::function<void(StringNotes &)> &change,
                                      const QString &fileName = QString(),
                                      QString *error = nullptr);

private:
    using Change = std::function<void(QJsonObject &)>;
    void load();
    // Under the lock: the notebook as it stands with this object's changes
    // made on it, then `more` (may be empty), written. False with the reason.
    bool rewrite(const Change &more, QString *error);
    void change(const Change &change);
    // Moves an unreadable notebook aside; the caller holds the lock.
    bool setAside(const QString &problem);

    QString m_path;
    State m_state = State::New;
    QString m_message;
    QJsonObject m_root;      // kept whole, so members this version does not know survive
    QList<Change> m_pending; // the changes made since the last save, in order
};

} // namespace notebook
