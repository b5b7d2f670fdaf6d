/*
 * Turns a DownloadRecord into the text of record.json and frames.json and reads them back.
 * recordJson() uses filesOf() for the names of the kept copies and partsOf() for every part the
 * folder holds besides record.json, stores each part's size and SHA-256 as the manifest, and seals
 * the object with a checksum of itself. parseRecordJson() reads the same keys back through Fields,
 * which keeps only the first problem, and checks the checksum last. Frame bytes travel as spaced
 * upper-case hex that parseHexText() reverses.
 */
#include "archive/RecordFormat.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

namespace archive
{

namespace
{

// Integers beyond this are not exact as JSON numbers (doubles).
constexpr double kLargestExact = 9007199254740992.0; // 2^53

// The return after the switch covers a value outside the enum; parseFramesJson maps the three
// names back to the three kinds.
const char *kindName(Frame::Kind kind)
{
    switch (kind) {
    case Frame::Kind::Sent:
        return "sent";
    case Frame::Kind::Received:
        return "received";
    case Frame::Kind::Failed:
        return "failed";
    }
    return "sent";
}

// An empty name is written as null, which Fields::name() reads back as an empty text.
QJsonValue nameOrNull(const QString &name)
{
    return name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name);
}

// Year and month are stored as people write them and not as std::tm counts them: tm_year 126 and
// tm_mon 11 become 2026 and 12; timeOf() subtracts again. The year is widened to qint64 so that
// adding 1900 cannot overflow an int.
QJsonObject timeObject(const std::tm &time)
{
    return QJsonObject{{"year", qint64(time.tm_year) + 1900},
                       {"month", time.tm_mon + 1},
                       {"day", time.tm_mday},
                       {"hour", time.tm_hour},
                       {"minute", time.tm_min},
                       {"second", time.tm_sec},
                       {"weekday", time.tm_wday},
                       {"yearday", time.tm_yday},
                       {"dst", time.tm_isdst},
                       {"utc_offset_s", qint64(time.tm_gmtoff)}};
}

// Accepts either case and gives -1 for anything else, which parseHexText() treats as a failure.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Reads the fields of one JSON object, remembering the first that is
// missing or not what it must be.
class Fields
{
public:
    // where is put in front of every problem, so a message says which object it came from.
    Fields(const QJsonObject &object, QString where) : m_object(object), m_where(std::move(where))
    {
    }

    QString problem() const { return m_problem; }

    // A value that is missing or not a number turns into NaN, and NaN fails the negated range
    // test. "12" (a text) and 12.5 are refused as well. On failure low is returned, so the caller
    // still gets a value in range even though the problem is kept.
    qint64 integer(const char *key, double low, double high)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        const double number = value.toDouble(NAN);
        if (!value.isDouble() || !(number >= low && number <= high) ||
            number != std::floor(number)) {
            fail(key, "is not a whole number in range");
            return qint64(low);
        }
        return qint64(number);
    }
    // A key that may be missing reads as its default.
    qint64 optionalInteger(const char *key, double low, double high, qint64 missing)
    {
        // Only a missing key gives the default; a key that is present but wrong still fails
        // through integer().
        return m_object.contains(QLatin1String(key)) ? integer(key, low, high) : missing;
    }
    QString text(const char *key)
    {
        // On failure the returned text is whatever toString() gives for a non-string value, so
        // callers must check problem().
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isString())
            fail(key, "is not a text");
        return value.toString();
    }
    QString optionalText(const char *key)
    {
        return m_object.contains(QLatin1String(key)) ? text(key) : QString();
    }
    // A name or null.
    QString name(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // Null reads as no file, to match nameOrNull(); a text must be a plain file name, so a
        // record cannot name a path outside its folder.
        if (value.isNull())
            return QString();
        if (!value.isString() || !isPlainFileName(value.toString()))
            fail(key, "is not a file name or null");
        return value.toString();
    }
    bool boolean(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isBool())
            fail(key, "is not true or false");
        return value.toBool();
    }
    QJsonArray array(const char *key)
    {
        // A missing or wrong value gives an empty list, so loops over the result simply do nothing
        // after the failure.
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isArray())
            fail(key, "is not a list");
        return value.toArray();
    }
    QJsonObject object(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isObject())
            fail(key, "is not an object");
        return value.toObject();
    }
    void fail(const char *key, const char *what)
    {
        // Only the first problem is kept, so one wrong key does not hide behind the failures that
        // follow from it.
        if (m_problem.isEmpty())
            m_problem =
                QStringLiteral("%1\"%2\" %3").arg(m_where, QLatin1String(key), QLatin1String(what));
    }
    // For a problem that carries its own prefix: "record.json: " + "local time 2: \"month\" is not
    // a whole number in range".
    void fail(const QString &problem)
    {
        if (m_problem.isEmpty())
            m_problem = m_where + problem;
    }

private:
    QJsonObject m_object;
    QString m_where;
    QString m_problem;
};

std::tm timeOf(const QJsonObject &object, Fields &owner, qsizetype index)
{
    // A Fields of its own, so that the message names the local time counted from 1; its problem is
    // handed up to owner.
    Fields fields(object, QStringLiteral("local time %1: ").arg(index + 1));
    std::tm time{};
    // The year's range is chosen so that year - 1900 still fits the int of tm_year.
    time.tm_year = int(fields.integer("year", -2147483648.0 + 1900, 2147483647.0 + 1900) - 1900);
    time.tm_mon = int(fields.integer("month", 1, 12) - 1);
    time.tm_mday = int(fields.integer("day", 1, 31));
    time.tm_hour = int(fields.integer("hour", 0, 23));
    time.tm_min = int(fields.integer("minute", 0, 59));
    time.tm_sec = int(fields.integer("second", 0, 60));
    time.tm_wday = int(fields.integer("weekday", 0, 6));
    time.tm_yday = int(fields.integer("yearday", 0, 365));
    time.tm_isdst = int(fields.integer("dst", -1, 1));
    time.tm_gmtoff = long(fields.integer("utc_offset_s", -86400, 86400));
    if (!fields.problem().isEmpty())
        owner.fail(fields.problem());
    return time;
}

// The document's top value, or why the bytes are not one.
std::optional<QJsonDocument> document(const QByteArray &json, QString &problem)
{
    // A parse error is given with its byte offset; a document that parses but is neither object
    // nor array is returned, and callers check its shape.
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        problem = QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    return parsed;
}

// The SHA-256 of the object's compact form without "checksum".
QString checksumOf(QJsonObject object)
{
    // The object is taken by value, so removing "checksum" leaves the caller's copy alone. The sum
    // is over the compact form of the parsed values, not over the file's bytes: record.json is
    // written indented but sealed in compact form, and QJsonObject keeps its keys sorted, so the
    // layout of the file does not change the sum.
    object.remove(QLatin1String("checksum"));
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(object).toJson(QJsonDocument::Compact),
                                 QCryptographicHash::Sha256)
            .toHex());
}

std::optional<QByteArray> sha256FromHex(const QString &text)
{
    // Only lower-case digits pass; toHex() writes lower case, so every digest this code wrote
    // reads back.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

FileDigest digestFrom(Fields &fields)
{
    FileDigest digest;
    // Sizes stop at 2^53, the largest integer a JSON number holds exactly.
    digest.size = fields.integer("size", 0, kLargestExact);
    const std::optional<QByteArray> sha = sha256FromHex(fields.text("sha256"));
    if (!sha)
        fields.fail("sha256", "is not 64 lower-case hex digits");
    // A bad digest leaves sha256 empty, and the problem is already recorded in fields.
    digest.sha256 = sha.value_or(QByteArray());
    return digest;
}

QJsonObject digestObject(const FileDigest &digest)
{
    return QJsonObject{{"size", digest.size},
                       {"sha256", QString::fromLatin1(digest.sha256.toHex())}};
}

// A manifest name: a plain name, or "csv/" and one.
bool isPartName(const QString &name)
{
    // "csv/out.csv" passes; "csv/", "csv/a/b" and "csv/.." do not, since what follows "csv/" must
    // be one plain name.
    return isPlainFileName(name) ||
           (name.startsWith(QLatin1String("csv/")) && isPlainFileName(name.mid(4)));
}

} // namespace

FileDigest digestOf(const QByteArray &bytes)
{
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

QList<WrittenFile> partsOf(const DownloadRecord &record)
{
    // The parts in a fixed order: the frames, the image and the arrival bits always, then the kept
    // copies that exist. record.json is not among them, since it holds the manifest. arrived.bin
    // is the 1024 bytes behind the 8192 bits, so arrived must hold that many bits.
    const RecordFiles files = filesOf(record);
    QList<WrittenFile> parts{
        {QStringLiteral("frames.json"), framesJson(record.frames), QString()},
        {QStringLiteral("memory.bin"), record.memory, QString()},
        {QStringLiteral("arrived.bin"), QByteArray(record.arrived.bits(), kMemoryBytes / 8),
         QString()},
    };
    if (!files.settings.isEmpty())
        parts.append({files.settings, record.settingsFile, QString()});
    if (record.report)
        parts.append({files.report, *record.report, QString()});
    if (record.log)
        parts.append({files.log, *record.log, QString()});
    if (record.csv)
        parts.append({QStringLiteral("csv/") + files.csv, *record.csv, QString()});
    return parts;
}

RecordFiles filesOf(const DownloadRecord &record)
{
    RecordFiles files;
    // The settings copy is named only when there are bytes to keep; a settings file that was read
    // but is empty, or not kept, gives no Quorvel.ini.
    if (!record.settingsFile.isEmpty())
        files.settings = QStringLiteral("Quorvel.ini");
    if (record.report)
        files.report = record.kind + QStringLiteral(".txt");
    if (record.log)
        files.log = record.kind + QStringLiteral(".log");
    if (record.csv) {
        // The CSV copy keeps the name the user chose; when that is not a plain name (csvPath
        // "/tmp/" gives an empty one) it falls back to the kind, such as "shots.csv".
        files.csv = QFileInfo(record.csvPath).fileName();
        if (!isPlainFileName(files.csv))
            files.csv = record.kind + QStringLiteral(".csv");
    }
    return files;
}

QByteArray recordJson(const DownloadRecord &record)
{
    QJsonArray times;
    for (const std::tm &time : record.localTimes)
        times.append(timeObject(time));
    QJsonArray settings;
    // Settings are written as [name, value] pairs and not as an object, which would sort the keys
    // and merge duplicates; the list keeps their order.
    for (const auto &[key, value] : record.settings)
        settings.append(QJsonArray{key, value});
    const RecordFiles files = filesOf(record);
    QJsonArray manifest;
    // The manifest digests the same bytes that the archive writes as the parts, so the two must
    // come from the same record.
    for (const WrittenFile &part : partsOf(record)) {
        QJsonObject entry = digestObject(digestOf(part.bytes));
        entry.insert(QLatin1String("name"), part.name);
        manifest.append(entry);
    }
    QJsonValue notKept;
    // Stays null when the settings file was kept or absent; parseRecordJson() reads a digest only
    // when the value is not null.
    if (record.settingsNotKept) {
        QJsonObject object = digestObject(*record.settingsNotKept);
        object.insert(QLatin1String("note"),
                      QStringLiteral("larger than the %1 bytes a part may have: only its size "
                                     "and SHA-256 are kept")
                          .arg(kLargestPart));
        notKept = object;
    }
    QJsonObject object{
        {"format", kFormatVersion},
        {"kind", record.kind},
        {"started_utc", record.startedUtc.toUTC().toString(Qt::ISODateWithMs)},
        {"local_times", times},
        {"port", record.port},
        {"program_version", record.programVersion},
        {"settings", settings},
        {"debug_data", record.debugData},
        {"csv_path", record.csvPath},
        {"complete", record.complete},
        {"messages", QJsonArray::fromStringList(record.messages)},
        {"files", QJsonObject{{"settings", nameOrNull(files.settings)},
                              {"report", nameOrNull(files.report)},
                              {"log", nameOrNull(files.log)},
                              {"csv", nameOrNull(files.csv)}}},
        {"settings_path", record.settingsPath},
        {"settings_not_kept", notKept},
        {"parts", manifest},
    };
    // Inserted last, so the checksum covers every other key of the object.
    object.insert(QLatin1String("checksum"), checksumOf(object));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Empty on success. record and files are filled as reading goes, so after a problem they may hold
// part of the values.
QString parseRecordJson(const QByteArray &json, DownloadRecord &record, RecordFiles &files)
{
    QString problem;
    const std::optional<QJsonDocument> parsed = document(json, problem);
    if (!parsed)
        return QStringLiteral("record.json is not JSON: ") + problem;
    // object() of a non-object is empty, so the shape check below still gives the right message.
    const QJsonObject object = parsed->object();
    if (!parsed->isObject() || !object.contains(QLatin1String("format")))
        return QStringLiteral("not a Quorvel download (record.json has no format version)");
    const QJsonValue format = object.value(QLatin1String("format"));
    if (!format.isDouble())
        return QStringLiteral("record.json: \"format\" is not a number");
    // Only the current format and the unchecked one are read; any other number is refused by name.
    if (format.toDouble() != kFormatVersion && format.toDouble() != kUncheckedFormatVersion)
        return QStringLiteral("record.json has format version %1, which this Quorvel does not read")
            .arg(format.toDouble());

    Fields fields(object, QStringLiteral("record.json: "));
    record.kind = fields.text("kind");
    // The kind is judged only when no earlier key failed, so the message is about the first thing
    // wrong.
    if (fields.problem().isEmpty() && record.kind != QLatin1String("shots") &&
        record.kind != QLatin1String("bfm"))
        fields.fail("kind", "is neither \"shots\" nor \"bfm\"");
    const QString started = fields.text("started_utc");
    record.startedUtc = QDateTime::fromString(started, Qt::ISODateWithMs);
    // The time must parse and end in "Z": a time with an offset such as "+01:00" parses, but is
    // refused.
    if (fields.problem().isEmpty() &&
        (!record.startedUtc.isValid() || !started.endsWith(QLatin1Char('Z'))))
        fields.fail("started_utc", "is not a UTC time");
    record.startedUtc = record.startedUtc.toUTC();

    record.localTimes.clear();
    const QJsonArray times = fields.array("local_times");
    for (qsizetype i = 0; i < times.size(); ++i) {
        // The first entry that is not an object stops the list; the times before it are kept.
        if (!times.at(i).isObject()) {
            fields.fail(QStringLiteral("local time %1 is not an object").arg(i + 1));
            break;
        }
        record.localTimes.push_back(timeOf(times.at(i).toObject(), fields, i));
    }
    record.port = fields.text("port");
    record.programVersion = fields.text("program_version");
    record.settings.clear();
    const QJsonArray settings = fields.array("settings");
    for (const QJsonValue &pair : settings) {
        // toArray() of a non-list is empty, but the isArray test names the entry anyway.
        const QJsonArray both = pair.toArray();
        if (!pair.isArray() || both.size() != 2 || !both.at(0).isString() ||
            !both.at(1).isString()) {
            fields.fail("settings", "holds an entry that is not a [name, value] pair");
            break;
        }
        record.settings.append({both.at(0).toString(), both.at(1).toString()});
    }
    record.debugData = fields.boolean("debug_data");
    record.csvPath = fields.text("csv_path");
    record.complete = fields.boolean("complete");
    record.messages.clear();
    for (const QJsonValue &message : fields.array("messages")) {
        if (!message.isString()) {
            fields.fail("messages", "holds an entry that is not a text");
            break;
        }
        record.messages.append(message.toString());
    }

    // The file names are read through their own Fields, so their messages say "files: ".
    Fields names(fields.object("files"), QStringLiteral("record.json: files: "));
    files.settings = names.name("settings");
    files.report = names.name("report");
    files.log = names.name("log");
    files.csv = names.name("csv");
    if (!files.settings.isEmpty() && files.settings != QLatin1String("Quorvel.ini"))
        names.fail("settings", "is not \"Quorvel.ini\"");
    // The report and the log are checked against the kind only when the kind and the rest were
    // read, since an unread kind would make every name look wrong.
    if (fields.problem().isEmpty()) {
        if (!files.report.isEmpty() && files.report != record.kind + QLatin1String(".txt"))
            names.fail("report", "does not name the kind's report");
        if (!files.log.isEmpty() && files.log != record.kind + QLatin1String(".log"))
            names.fail("log", "does not name the kind's log");
    }
    // A problem of the main fields wins over one in files.
    if (!fields.problem().isEmpty() || !names.problem().isEmpty())
        return fields.problem().isEmpty() ? names.problem() : fields.problem();

    files.format = int(format.toDouble());
    files.manifest.clear();
    record.settingsPath.clear();
    record.settingsNotKept.reset();
    // The unchecked format stops here: no settings path, no digest of settings not kept, no
    // manifest and no checksum.
    if (files.format == kUncheckedFormatVersion)
        return QString();
    record.settingsPath = fields.text("settings_path");
    // A missing key is not null, so it goes on to object() and fails; the key must be there, null
    // or a digest.
    if (!object.value(QLatin1String("settings_not_kept")).isNull()) {
        Fields notKept(fields.object("settings_not_kept"),
                       QStringLiteral("record.json: settings_not_kept: "));
        record.settingsNotKept = digestFrom(notKept);
        if (!notKept.problem().isEmpty())
            return notKept.problem();
    }
    // The first bad entry stops the reading with its problem; a list that is missing or not a list
    // reads as an empty manifest.
    for (const QJsonValue &value : fields.array("parts")) {
        Fields part(value.toObject(), QStringLiteral("record.json: parts: "));
        ManifestEntry entry;
        entry.name = part.text("name");
        entry.digest = digestFrom(part);
        if (!value.isObject() || !isPartName(entry.name))
            part.fail("name", "is not the name of a part");
        if (!part.problem().isEmpty())
            return part.problem();
        files.manifest.append(entry);
    }
    // The checksum is read after every other key, so a problem in those is reported first.
    const QString checksum = fields.text("checksum");
    if (!fields.problem().isEmpty())
        return fields.problem();
    // Recomputed from the parsed object, which checksumOf() strips of "checksum" in a copy of its
    // own.
    if (checksum != checksumOf(object))
        return QStringLiteral("record.json was changed since the download: its checksum does "
                              "not match");
    return QString();
}

// A failed frame without bytes gets no "bytes" key, while a received frame with none gets an empty
// text. The error and its text are written for every failed frame and for any other frame that
// carries one.
QByteArray framesJson(const std::vector<Frame> &frames)
{
    // One frame per line, so that the exchange reads top to bottom.
    QByteArray json = "[";
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame &frame = frames[i];
        QJsonObject object{{"at_ms", frame.atMs}, {"kind", kindName(frame.kind)}};
        if (frame.kind != Frame::Kind::Failed || !frame.bytes.isEmpty())
            object.insert(QLatin1String("bytes"), hexText(frame.bytes));
        if (frame.kind == Frame::Kind::Failed || frame.error != 0 || !frame.errorText.isEmpty()) {
            object.insert(QLatin1String("error"), frame.error);
            object.insert(QLatin1String("error_text"), frame.errorText);
        }
        json += i == 0 ? "\n" : ",\n";
        json += QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    json += "\n]\n";
    return json;
}

QString parseFramesJson(const QByteArray &json, std::vector<Frame> &frames)
{
    QString problem;
    const std::optional<QJsonDocument> parsed = document(json, problem);
    if (!parsed)
        return QStringLiteral("frames.json is not JSON: ") + problem;
    if (!parsed->isArray())
        return QStringLiteral("frames.json is not a list");
    // The list is cleared first; after a problem it holds the frames before the bad one.
    frames.clear();
    const QJsonArray array = parsed->array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("frames.json: frame %1: ").arg(i + 1);
        if (!array.at(i).isObject())
            return where + QStringLiteral("not an object");
        Fields fields(array.at(i).toObject(), where);
        Frame frame;
        frame.atMs = fields.integer("at_ms", 0, kLargestExact);
        const QString kind = fields.text("kind");
        if (kind == QLatin1String("sent"))
            frame.kind = Frame::Kind::Sent;
        else if (kind == QLatin1String("received"))
            frame.kind = Frame::Kind::Received;
        else if (kind == QLatin1String("failed"))
            frame.kind = Frame::Kind::Failed;
        else
            fields.fail("kind", "is not \"sent\", \"received\" or \"failed\"");
        // A missing "bytes" reads as empty text and so as no bytes, the counterpart of its
        // omission in framesJson().
        const std::optional<QByteArray> bytes = parseHexText(fields.optionalText("bytes"));
        if (!bytes)
            fields.fail("bytes", "is not hex bytes");
        frame.bytes = bytes.value_or(QByteArray());
        frame.error = int(fields.optionalInteger("error", -2147483648.0, 2147483647.0, 0));
        frame.errorText = fields.optionalText("error_text");
        if (!fields.problem().isEmpty())
            return fields.problem();
        frames.push_back(std::move(frame));
    }
    return QString();
}

QString hexText(const QByteArray &bytes)
{
    // Two upper-case digits per byte, one space between them: 0x0A, 0xFF gives "0A FF".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

std::optional<QByteArray> parseHexText(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    // n bytes take 3n - 1 characters ("0A FF" is 5), so any other length is refused. That keeps i
    // + 1 inside the text in the loop below.
    if ((text.size() + 1) % 3 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve((text.size() + 1) / 3);
    for (qsizetype i = 0; i < text.size(); i += 3) {
        // Every pair after the first must be preceded by exactly one space.
        if (i > 0 && text.at(i - 1) != QLatin1Char(' '))
            return std::nullopt;
        const int high = hexDigit(text.at(i));
        const int low = hexDigit(text.at(i + 1));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

bool isPlainFileName(const QString &name)
{
    // Refuses the empty name, "." and "..", a slash and a NUL character, so a name always stays
    // one entry inside its folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace archive
