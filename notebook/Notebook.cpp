/*
 * Keeps the user's notes for each file and string in a JSON notebook, which is read when the
 * Notebook is constructed and rewritten whole on each save. A change is applied at once to the
 * root held in memory and also queued. rewrite takes the file lock, reads the file again, replays
 * the queue onto what the file now holds and writes the result atomically, so strings that another
 * program saved in the meantime survive. A file whose content is no notebook is renamed aside and
 * a new notebook is begun. A link, a newer version or a file that cannot be read is never written,
 * and changes to it stay in memory only.
 */
#include "notebook/Notebook.h"

#include "platform/Folders.h"
#include "platform/SafeFile.h"
#include "shots/ShotFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace notebook
{

namespace
{

// Stamped into every write, and required of any file that parseNotebook accepts.
const char kFormat[] = "quorvel-notebook";

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Ends the messages of a notebook that rewrite refuses to write.
const QString kNotKept = QStringLiteral("notes and exclusions made now are not kept.");

// The notebook file as it stands.
struct Reading {
    // Unreadable content is moved aside by setAside and a new notebook is started. Untouchable is
    // never moved or written: a link, a newer version or a file whose bytes could not be read.
    enum Found {
        Nothing,     // no file: a new notebook
        Readable,    // root holds it
        Unreadable,  // its content is no notebook (problem says why): set aside
        Untouchable, // never written over (message says why); root when shown
    } found = Nothing;
    QJsonObject root;
    QString problem;
    QString message;
};

// Shows no notes and refuses every write, with the path and the cause in its message.
Reading untouchable(const QString &path, const QString &why)
{
    Reading reading;
    reading.found = Reading::Untouchable;
    reading.message = QStringLiteral("The notebook %1 cannot be read (%2). It is left as it is; ")
                          .arg(path, why) +
                      kNotKept;
    return reading;
}

// What the notebook's bytes hold.
Reading readContent(const QString &path)
{
    const platform::FileContent input = platform::readRegularFile(path, kNotebookLimit);
    // If the file vanished after readNotebook's lstat, it counts as no notebook. Any other read
    // failure leaves the file untouched rather than set aside, since its bytes were never seen.
    if (!input.error.isEmpty()) {
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
            return Reading(); // gone meanwhile
        return untouchable(path, input.error);
    }
    const NotebookContent content = parseNotebook(input.bytes);
    Reading reading;
    // Well-formed but newer, so it is neither set aside nor written. parseNotebook gives no root
    // for it, so none of its notes are shown.
    if (content.newerVersion) {
        reading.found = Reading::Untouchable;
        reading.message =
            QStringLiteral("The notebook %1 was written by a newer Quorvel (version %2; this one "
                           "reads version %3). It is left as it is; ")
                .arg(path)
                .arg(content.newerVersion)
                .arg(Notebook::kVersion) +
            kNotKept;
    } else if (!content.problem.isEmpty()) {
        // Only bad JSON, a wrong format or a missing version makes a file Unreadable, and so a
        // candidate for setting aside.
        reading.found = Reading::Unreadable;
        reading.problem = content.problem;
    } else {
        reading.found = Reading::Readable;
        reading.root = content.root;
    }
    return reading;
}

// Reads the notebook: only a regular file, opened without waiting, of at
// most kNotebookLimit bytes.
Reading readNotebook(const QString &path)
{
    struct stat info;
    // lstat does not follow a link, so S_ISLNK below sees the link itself. A missing path means a
    // new notebook; any other error leaves the path untouched.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? Reading() : untouchable(path, systemError(errno));
    Reading reading = readContent(path);
    // A link is followed to show its notes, never written through.
    if (S_ISLNK(info.st_mode)) {
        // This overrides every outcome of readContent, so an unreadable target behind a link is
        // never set aside. A readable target keeps its root and its notes are shown.
        reading.found = Reading::Untouchable;
        reading.message = QStringLiteral("The notebook %1 is a symbolic link: what it leads to is "
                                         "shown, but a link is never written through; ")
                              .arg(path) +
                          kNotKept;
    }
    return reading;
}

void setNotesIn(QJsonObject &root, const QString &key, int string, const StringNotes &notes,
                const QString &fileName)
{
    // QJsonObject levels are values, so each level is changed on a copy and inserted back, all the
    // way up to root.
    QJsonObject files = root.value(QStringLiteral("files")).toObject();
    QJsonObject file = files.value(key).toObject();
    QJsonObject strings = file.value(QStringLiteral("strings")).toObject();
    // Empty notes remove the string's entry. For example, clearing string 2, the file's only noted
    // string, removes key "2" and then the whole file entry, its name included.
    if (notes.isEmpty())
        strings.remove(QString::number(string));
    else
        strings.insert(QString::number(string), notesToJson(notes));
    if (strings.isEmpty()) {
        files.remove(key);
    } else {
        file.insert(QStringLiteral("strings"), strings);
        // An empty fileName keeps any name already stored for the file.
        if (!fileName.isEmpty())
            file.insert(QStringLiteral("name"), fileName);
        files.insert(key, file);
    }
    root.insert(QStringLiteral("files"), files);
}

StringNotes notesIn(const QJsonObject &root, const QString &key, int string)
{
    // Any missing level reads as an empty object, so an unknown key or string gives empty notes.
    const QJsonObject strings = root.value(QStringLiteral("files"))
                                    .toObject()
                                    .value(key)
                                    .toObject()
                                    .value(QStringLiteral("strings"))
                                    .toObject();
    return notesFromJson(strings.value(QString::number(string)).toObject());
}

} // namespace

// Only fields that hold something are written, so empty notes become {}.
QJsonObject notesToJson(const StringNotes &notes)
{
    QJsonObject object;
    if (!notes.label.isEmpty())
        object.insert(QStringLiteral("label"), notes.label);
    if (notes.ladderValue)
        object.insert(QStringLiteral("ladder_value"), *notes.ladderValue);
    if (!notes.notes.isEmpty())
        object.insert(QStringLiteral("notes"), notes.notes);
    QJsonArray excluded;
    for (const Exclusion &exclusion : notes.excluded) {
        excluded.append(QJsonObject{{QStringLiteral("shot"), exclusion.shot},
                                    {QStringLiteral("reason"), exclusion.reason}});
    }
    if (!excluded.isEmpty())
        object.insert(QStringLiteral("excluded"), excluded);
    return object;
}

StringNotes notesFromJson(const QJsonObject &object)
{
    StringNotes notes;
    notes.label = object.value(QStringLiteral("label")).toString();
    const QJsonValue value = object.value(QStringLiteral("ladder_value"));
    // Taken only from a JSON number; a string or null leaves it unset.
    if (value.isDouble())
        notes.ladderValue = value.toDouble();
    notes.notes = object.value(QStringLiteral("notes")).toString();
    for (const QJsonValue &entry : object.value(QStringLiteral("excluded")).toArray()) {
        // A missing or non-numeric shot reads as 0 and is dropped along with anything below 1.
        // Duplicate shots are kept.
        const int shot = entry[QStringLiteral("shot")].toInt();
        if (shot >= 1)
            notes.excluded.append({shot, entry[QStringLiteral("reason")].toString()});
    }
    // Sorted so excluded lists shots in order, whatever order the file gave them in.
    std::sort(notes.excluded.begin(), notes.excluded.end(),
              [](const Exclusion &a, const Exclusion &b) { return a.shot < b.shot; });
    return notes;
}

NotebookContent parseNotebook(const QByteArray &content)
{
    NotebookContent result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        // The problem names the parse error and the byte offset where it was found.
        result.problem = error.errorString() + QStringLiteral(" at byte %1").arg(error.offset);
        return result;
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != kFormat) {
        result.problem = QStringLiteral("it is not a Quorvel notebook");
        return result;
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The version must be a whole number from 1 upward: a missing version, the string "1", 0 and
    // 1.5 all count as no version stated.
    if (!version.isDouble() || version.toDouble() < 1 ||
        version.toDouble() != double(version.toInt())) {
        result.problem = QStringLiteral("it states no version");
        return result;
    }
    // Returns without a root; readContent turns this into an untouchable notebook.
    if (version.toInt() > Notebook::kVersion) {
        result.newerVersion = version.toInt();
        return result;
    }
    result.root = root;
    return result;
}

bool StringNotes::isEmpty() const
{
    // setNotesIn uses this to drop the string's entry.
    return label.isEmpty() && !ladderValue && notes.isEmpty() && excluded.isEmpty();
}

QList<int> StringNotes::excludedShots() const
{
    QList<int> shots;
    for (const Exclusion &exclusion : excluded)
        shots.append(exclusion.shot);
    return shots;
}

QString StringNotes::reasonFor(int shot) const
{
    for (const Exclusion &exclusion : excluded) {
        // The first matching exclusion wins. A shot that is not excluded gives an empty string,
        // and an exclusion with an empty reason gives "other".
        if (exclusion.shot == shot)
            return exclusion.reason.isEmpty() ? QStringLiteral("other") : exclusion.reason;
    }
    return QString();
}

QString notebookPath()
{
    const QString data = platform::dataFolder();
    if (data.isEmpty())
        return QString(); // no data folder: not the working folder either
    return data + QStringLiteral("/notebook.json");
}

// The file is read at once; state and message tell the caller whether notes will be kept.
Notebook::Notebook(const QString &path) : m_path(path)
{
    load();
}

void Notebook::load()
{
    if (m_path.isEmpty()) {
        // With no path every later rewrite fails with this message.
        m_state = State::Refused;
        m_message = QStringLiteral("There is no data folder for the notebook (neither HOME nor "
                                   "XDG_DATA_HOME is set); ") +
                    kNotKept;
        return;
    }
    Reading reading = readNotebook(m_path);
    if (reading.found == Reading::Unreadable) {
        // Set aside under the lock, and only when it still is unreadable:
        // another program may have just saved a good one in its place.
        const platform::FileLock lock(m_path);
        if (!lock.isLocked()) {
            m_state = State::Refused;
            m_message = QStringLiteral("The notebook %1 cannot be read (%2) and cannot be set "
                                       "aside (%3). It is left as it is; ")
                            .arg(m_path, reading.problem, lock.error()) +
                        kNotKept;
            return;
        }
        // Re-read under the lock: only a file that is still unreadable is moved. A good file is
        // used as read below.
        reading = readNotebook(m_path);
        if (reading.found == Reading::Unreadable) {
            setAside(reading.problem);
            return;
        }
    }
    // For a link this holds the target's notes, shown though never written. For Nothing it is
    // empty.
    m_root = reading.root;
    switch (reading.found) {
    case Reading::Nothing:
        m_state = State::New;
        break;
    case Reading::Readable:
        m_state = State::Read;
        break;
    case Reading::Unreadable:
    case Reading::Untouchable:
        m_state = State::Refused;
        m_message = reading.message;
        break;
    }
}

bool Notebook::setAside(const QString &problem)
{
    // The stamp is in UTC. With stamp S the names tried are path.unreadable-S, then
    // path.unreadable-S-2, and so on.
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const platform::MoveResult aside = platform::moveToFreeName(
        AT_FDCWD, m_path,
        [&](int i) {
            return m_path + (i == 1 ? QStringLiteral(".unreadable-%1").arg(stamp)
                                    : QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(i));
        },
        1000);
    // A failure makes the notebook Refused, so every later rewrite fails at once with this
    // message.
    if (!aside.moved()) {
        m_state = State::Refused;
        m_message = QStringLiteral("The notebook %1 cannot be read (%2) and cannot be set aside "
                                   "(%3). It is left as it is; ")
                        .arg(m_path, problem, systemError(aside.error)) +
                    kNotKept;
        return false;
    }
    // m_root is not filled from the moved file, so the next write starts from an empty root.
    m_state = State::SetAside;
    m_message = QStringLiteral("The notebook %1 cannot be read (%2). It was kept as %3 and a new "
                               "notebook begun.")
                    .arg(m_path, problem, aside.name);
    return true;
}

StringNotes Notebook::notes(const QString &key, int string) const
{
    return notesIn(m_root, key, string);
}

void Notebook::change(const Change &change)
{
    // Applied at once so notes() shows it, and queued so that each rewrite replays it onto the
    // file as read at that time.
    change(m_root);
    m_pending.append(change);
}

void Notebook::setNotes(const QString &key, int string, const StringNotes &notes,
                        const QString &fileName)
{
    // Captures by value because the change is replayed at later rewrites, after the caller's
    // arguments are gone.
    change([=](QJsonObject &root) { setNotesIn(root, key, string, notes, fileName); });
}

QString LadderAxis::title() const
{
    // With name "Charge" and unit "gr" this gives "Charge (gr)"; with both empty it gives "Ladder
    // value".
    return (name.isEmpty() ? QStringLiteral("Ladder value") : name) +
           (unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit));
}

LadderAxis Notebook::ladderAxis() const
{
    const QJsonObject axis = m_root.value(QStringLiteral("ladder")).toObject();
    return {axis.value(QStringLiteral("name")).toString(),
            axis.value(QStringLiteral("unit")).toString()};
}

void Notebook::setLadderAxis(const LadderAxis &axis)
{
    // Replaces the whole ladder object. Like every change, it reaches the file only at the next
    // rewrite.
    change([=](QJsonObject &root) {
        root.insert(QStringLiteral("ladder"), QJsonObject{{QStringLiteral("name"), axis.name},
                                                          {QStringLiteral("unit"), axis.unit}});
    });
}

bool Notebook::save(QString *error)
{
    // Writes only the queued changes, onto the file as it now stands.
    return rewrite({}, error);
}

std::optional<StringNotes> Notebook::update(const QString &key, int string,
                                            const std::function<void(StringNotes &)> &change,
                                            const QString &fileName, QString *error)
{
    std::optional<StringNotes> changed;
    const bool saved = rewrite(
        [&](QJsonObject &root) {
            // Builds on the string's notes as the file holds them under the lock, not on m_root,
            // so a concurrent edit to the same string is kept.
            StringNotes notes = notesIn(root, key, string);
            change(notes);
            setNotesIn(root, key, string, notes, fileName);
            // Kept as the notes it gave, should this write fail and a later
            // save take it.
            setNotes(key, string, notes, fileName);
            changed = notes;
        },
        error);
    // Empty when the write failed; the change still lives in m_root and in the queue.
    return saved ? changed : std::nullopt;
}

bool Notebook::rewrite(const Change &more, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (m_state == State::Refused)
        return fail(m_message);
    // The notebook's folder is created with owner-only permissions if it is missing.
    if (const QString problem = platform::makeFolders(QFileInfo(m_path).path(), 0700);
        !problem.isEmpty())
        return fail(problem);
    // Kept through the read, the replay and the write below.
    const platform::FileLock lock(m_path);
    if (!lock.isLocked())
        return fail(lock.error());

    // Read again, so strings saved by another program since load survive. Strings this notebook
    // has changed are replaced by its own notes.
    const Reading reading = readNotebook(m_path);
    switch (reading.found) {
    case Reading::Untouchable:
        m_state = State::Refused;
        m_message = reading.message;
        return fail(m_message);
    case Reading::Unreadable:
        // After setting aside, reading.root is empty, so the new file holds only the changes
        // queued here.
        if (!setAside(reading.problem))
            return fail(m_message);
        break;
    case Reading::Nothing:
    case Reading::Readable:
        break;
    }
    QJsonObject root = reading.root;
    // Queued changes go first, in the order made, and then more, which therefore sees them.
    for (const Change &pending : std::as_const(m_pending))
        pending(root);
    if (more)
        more(root);
    // Every write carries this version, including a file that was read at an older one.
    root.insert(QStringLiteral("format"), QLatin1String(kFormat));
    root.insert(QStringLiteral("version"), kVersion);
    // Written whole with owner-only permissions, replacing the existing file.
    if (const QString problem = platform::writeFileAtomically(
            m_path, QJsonDocument(root).toJson(QJsonDocument::Indented),
            platform::AtomicFile::Existing::Replace, 0600);
        !problem.isEmpty())
        return fail(problem);
    m_root = root;
    // Cleared only after a successful write; on failure the queue is kept for the next save.
    m_pending.clear();
    // A SetAside notebook stays SetAside, keeping its message.
    if (m_state == State::New)
        m_state = State::Read;
    return true;
}

} // namespace notebook
