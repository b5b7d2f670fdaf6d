#include "notebook/Notebook.h"

#include "analysis/InputFile.h"
#include "archive/DownloadArchive.h"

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
#include <unistd.h>

namespace notebook
{

namespace
{

const char kFormat[] = "quorvel-notebook";

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of bytes to the file at path and makes them reach the disk.
QString writeDurably(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            return systemError(error);
        }
        done += written;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return systemError(error);
    }
    return ::close(fd) == 0 ? QString() : systemError(errno);
}

// The rename itself must reach the disk too.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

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
    if (value.isDouble())
        notes.ladderValue = value.toDouble();
    notes.notes = object.value(QStringLiteral("notes")).toString();
    for (const QJsonValue &entry : object.value(QStringLiteral("excluded")).toArray()) {
        const int shot = entry[QStringLiteral("shot")].toInt();
        if (shot >= 1)
            notes.excluded.append({shot, entry[QStringLiteral("reason")].toString()});
    }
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
        result.problem = error.errorString() + QStringLiteral(" at byte %1").arg(error.offset);
        return result;
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != kFormat) {
        result.problem = QStringLiteral("it is not a Quorvel notebook");
        return result;
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() < 1 ||
        version.toDouble() != double(version.toInt())) {
        result.problem = QStringLiteral("it states no version");
        return result;
    }
    if (version.toInt() > Notebook::kVersion) {
        result.newerVersion = version.toInt();
        return result;
    }
    result.root = root;
    return result;
}

bool StringNotes::isEmpty() const
{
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
        if (exclusion.shot == shot)
            return exclusion.reason.isEmpty() ? QStringLiteral("other") : exclusion.reason;
    }
    return QString();
}

QString notebookPath()
{
    const QString archive = archive::archiveRoot();
    if (archive.isEmpty())
        return QString(); // no data folder: not the working folder either
    return QFileInfo(archive).path() + QStringLiteral("/notebook.json");
}

QString contentKey(const QByteArray &content)
{
    return analysis::contentKey(content);
}

Notebook::Notebook(const QString &path) : m_path(path)
{
    load();
}

void Notebook::load()
{
    if (m_path.isEmpty()) {
        m_state = State::Refused;
        m_message = QStringLiteral("There is no data folder for the notebook (neither HOME nor "
                                   "XDG_DATA_HOME is set); notes and exclusions made now are not "
                                   "kept.");
        return;
    }
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_state = State::Refused;
        m_message = QStringLiteral("The notebook %1 cannot be read (%2). It is left as it is; "
                                   "notes and exclusions made now are not kept.")
                        .arg(m_path, file.errorString());
        return;
    }
    const NotebookContent content = parseNotebook(file.readAll());
    if (!content.problem.isEmpty())
        return setAside(content.problem);
    if (content.newerVersion) {
        m_state = State::Refused;
        m_message = QStringLiteral("The notebook %1 was written by a newer Quorvel (version %2; "
                                   "this one reads version %3). It is left as it is; notes and "
                                   "exclusions made now are not kept.")
                        .arg(m_path)
                        .arg(content.newerVersion)
                        .arg(kVersion);
        return;
    }
    m_root = content.root;
    m_state = State::Read;
}

void Notebook::setAside(const QString &problem)
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".unreadable-") + stamp;
    for (int i = 2; QFileInfo::exists(aside); ++i)
        aside = m_path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(i);
    if (!QFile::rename(m_path, aside)) {
        m_state = State::Refused;
        m_message = QStringLiteral("The notebook %1 cannot be read (%2) and cannot be set aside. "
                                   "It is left as it is; notes and exclusions made now are not "
                                   "kept.")
                        .arg(m_path, problem);
        return;
    }
    m_state = State::SetAside;
    m_message = QStringLiteral("The notebook %1 cannot be read (%2). It was kept as %3 and a new "
                               "notebook begun.")
                    .arg(m_path, problem, aside);
}

StringNotes Notebook::notes(const QString &key, int string) const
{
    const QJsonObject strings = m_root.value(QStringLiteral("files"))
                                    .toObject()
                                    .value(key)
                                    .toObject()
                                    .value(QStringLiteral("strings"))
                                    .toObject();
    return notesFromJson(strings.value(QString::number(string)).toObject());
}

void Notebook::setNotes(const QString &key, int string, const StringNotes &notes,
                        const QString &fileName)
{
    QJsonObject files = m_root.value(QStringLiteral("files")).toObject();
    QJsonObject file = files.value(key).toObject();
    QJsonObject strings = file.value(QStringLiteral("strings")).toObject();
    if (notes.isEmpty())
        strings.remove(QString::number(string));
    else
        strings.insert(QString::number(string), notesToJson(notes));
    if (strings.isEmpty()) {
        files.remove(key);
    } else {
        file.insert(QStringLiteral("strings"), strings);
        if (!fileName.isEmpty())
            file.insert(QStringLiteral("name"), fileName);
        files.insert(key, file);
    }
    m_root.insert(QStringLiteral("files"), files);
}

QString LadderAxis::title() const
{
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
    m_root.insert(QStringLiteral("ladder"), QJsonObject{{QStringLiteral("name"), axis.name},
                                                        {QStringLiteral("unit"), axis.unit}});
}

bool Notebook::save(QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (m_state == State::Refused)
        return fail(m_message);
    const QString folder = QFileInfo(m_path).path();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot make the folder %1").arg(folder));
    QJsonObject root = m_root;
    root.insert(QStringLiteral("format"), QLatin1String(kFormat));
    root.insert(QStringLiteral("version"), kVersion);
    const QByteArray temporary = QFile::encodeName(m_path + QStringLiteral(".new"));
    if (const QString problem =
            writeDurably(temporary, QJsonDocument(root).toJson(QJsonDocument::Indented));
        !problem.isEmpty()) {
        ::unlink(temporary.constData());
        return fail(
            QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(temporary), problem));
    }
    if (::rename(temporary.constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(QStringLiteral("cannot replace %1: %2").arg(m_path, systemError(errno)));
    syncFolder(QFile::encodeName(folder));
    m_root = root;
    if (m_state == State::New)
        m_state = State::Read;
    return true;
}

} // namespace notebook
