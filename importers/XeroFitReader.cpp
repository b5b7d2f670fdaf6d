// Xero C1 session files in the FIT format: a 12- or 14-byte header, then
// definition and data messages, then a CRC over everything before it. The
// shots are the chronograph shot messages (speed in mm/s); the session
// message states the mean and the extreme spread. Everything the chronograph
// does not need (device and developer fields, other messages) is skipped by
// its size. A field holding its base type's "invalid" marker is a value the
// device did not record: a shot without a speed is no shot; a speed is held
// to the rules of every reader (importers/Readings.h).

#include "importers/Reader.h"
#include "importers/Readings.h"

#include <QtEndian>
#include <array>

namespace importers
{

namespace
{

// Global message numbers and fields of the public FIT profile.
constexpr quint16 kChronoShotSession = 387;
constexpr quint8 kSessionMinSpeed = 0; // uint32, m/s x 1000
constexpr quint8 kSessionMaxSpeed = 1;
constexpr quint8 kSessionAvgSpeed = 2;
constexpr quint8 kSessionShotCount = 3; // uint16
constexpr quint16 kChronoShotData = 388;
constexpr quint8 kShotSpeed = 0; // uint32, m/s x 1000
constexpr double kSpeedScale = 1000.0;

const QByteArray kFitTag = QByteArrayLiteral(".FIT");

// The CRC-16 of the FIT format, four bits at a time.
quint16 fitCrc(const char *data, qint64 size, quint16 crc = 0)
{
    static constexpr std::array<quint16, 16> table = {
        0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
        0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};
    for (qint64 i = 0; i < size; ++i) {
        const auto byte = quint8(data[i]);
        quint16 tmp = table[crc & 0xF];
        crc = (crc >> 4) & 0x0FFF;
        crc = crc ^ tmp ^ table[byte & 0xF];
        tmp = table[crc & 0xF];
        crc = (crc >> 4) & 0x0FFF;
        crc = crc ^ tmp ^ table[(byte >> 4) & 0xF];
    }
    return crc;
}

struct FieldDefinition {
    quint8 number = 0;
    quint8 size = 0;
    quint8 baseType = 0;
};

struct MessageDefinition {
    bool defined = false;
    bool bigEndian = false;
    quint16 global = 0;
    QList<FieldDefinition> fields;
    int developerBytes = 0;
};

// A field's value as the integer of its size that its base type says, signed
// or unsigned; empty for the base type's "invalid" marker (the largest value
// of a signed type, 0 of an unsigned "z" type, all bits set of any other) and
// for sizes that hold no integer.
std::optional<double> integerField(const char *data, int size, bool bigEndian, quint8 baseType)
{
    quint64 value = 0;
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return std::nullopt;
    for (int i = 0; i < size; ++i) {
        const int index = bigEndian ? i : size - 1 - i;
        value = (value << 8) | quint8(data[index]);
    }
    const int bits = 8 * size;
    const quint64 allSet = size == 8 ? ~quint64(0) : (quint64(1) << bits) - 1;
    switch (baseType & 0x1F) {
    case 0x01: // sint8
    case 0x03: // sint16
    case 0x05: // sint32
    case 0x0E: // sint64
        if (value == allSet >> 1)
            return std::nullopt;
        if (value >> (bits - 1))
            return double(qint64(value | ~allSet));
        return double(value);
    case 0x0A: // uint8z
    case 0x0B: // uint16z
    case 0x0C: // uint32z
    case 0x10: // uint64z
        if (value == 0)
            return std::nullopt;
        return double(value);
    default:
        if (value == allSet)
            return std::nullopt;
        return double(value);
    }
}

struct FitSession {
    shots::ShotString string;
    std::optional<double> stated[4]; // min, max, avg, shot count as written
    bool hasSession = false;
};

class FitParser
{
public:
    explicit FitParser(const QByteArray &content) : m_content(content) {}

    // Reads the FIT file at `start`; returns the offset after it, or -1.
    qint64 readFile(qint64 start, FitSession *session, QString *error)
    {
        const char *bytes = m_content.constData();
        const qint64 available = m_content.size() - start;
        if (available < 12 || m_content.mid(start + 8, 4) != kFitTag) {
            *error = QStringLiteral("it has no FIT header at byte %1").arg(start);
            return -1;
        }
        const int headerSize = quint8(bytes[start]);
        if (headerSize < 12 || headerSize > available) {
            *error =
                QStringLiteral("its header size (%1 bytes) is not a FIT header's").arg(headerSize);
            return -1;
        }
        if (headerSize >= 14) {
            const quint16 stated = qFromLittleEndian<quint16>(bytes + start + 12);
            if (stated != 0 && stated != fitCrc(bytes + start, 12)) {
                *error = QStringLiteral("its header's CRC is wrong");
                return -1;
            }
        }
        const quint32 dataSize = qFromLittleEndian<quint32>(bytes + start + 4);
        if (dataSize == 0) {
            *error = QStringLiteral("its header gives no length for the records");
            return -1;
        }
        const qint64 dataStart = start + headerSize;
        const qint64 dataEnd = dataStart + qint64(dataSize);
        if (dataEnd + 2 > m_content.size()) {
            *error = QStringLiteral("it is cut short: the header announces %1 bytes, the file "
                                    "holds %2")
                         .arg(qint64(headerSize) + dataSize + 2)
                         .arg(available);
            return -1;
        }
        const quint16 fileCrc = qFromLittleEndian<quint16>(bytes + dataEnd);
        if (fileCrc != fitCrc(bytes + start, dataEnd - start)) {
            *error = QStringLiteral("its CRC is wrong: the file is damaged");
            return -1;
        }
        if (!readRecords(dataStart, dataEnd, session, error))
            return -1;
        return dataEnd + 2;
    }

private:
    bool readRecords(qint64 at, qint64 end, FitSession *session, QString *error)
    {
        const char *bytes = m_content.constData();
        std::array<MessageDefinition, 16> definitions;
        const auto cut = [&](qint64 where) {
            *error =
                QStringLiteral("the record at byte %1 runs past the end of the records").arg(where);
            return false;
        };
        while (at < end) {
            const qint64 recordStart = at;
            const quint8 header = quint8(bytes[at++]);
            int local = 0;
            if (header & 0x80) {
                local = (header >> 5) & 0x03; // compressed timestamp header
            } else if (header & 0x40) {
                if (end - at < 5)
                    return cut(recordStart);
                MessageDefinition &definition = definitions[header & 0x0F];
                definition = MessageDefinition();
                definition.defined = true;
                definition.bigEndian = bytes[at + 1] == 1;
                definition.global = definition.bigEndian
                                        ? qFromBigEndian<quint16>(bytes + at + 2)
                                        : qFromLittleEndian<quint16>(bytes + at + 2);
                const int fieldCount = quint8(bytes[at + 4]);
                at += 5;
                if (end - at < qint64(fieldCount) * 3)
                    return cut(recordStart);
                for (int i = 0; i < fieldCount; ++i, at += 3)
                    definition.fields.append(
                        {quint8(bytes[at]), quint8(bytes[at + 1]), quint8(bytes[at + 2])});
                if (header & 0x20) {
                    if (end - at < 1)
                        return cut(recordStart);
                    const int developerCount = quint8(bytes[at++]);
                    if (end - at < qint64(developerCount) * 3)
                        return cut(recordStart);
                    for (int i = 0; i < developerCount; ++i, at += 3)
                        definition.developerBytes += quint8(bytes[at + 1]);
                }
                continue;
            } else {
                local = header & 0x0F;
            }
            const MessageDefinition &definition = definitions[local];
            if (!definition.defined) {
                *error = QStringLiteral("the record at byte %1 uses a message type that was "
                                        "never defined")
                             .arg(recordStart);
                return false;
            }
            std::array<std::optional<double>, 4> values; // fields 0 to 3
            for (const FieldDefinition &field : definition.fields) {
                if (end - at < field.size)
                    return cut(recordStart);
                if (field.number < values.size())
                    values[field.number] =
                        integerField(bytes + at, field.size, definition.bigEndian, field.baseType);
                at += field.size;
            }
            if (end - at < definition.developerBytes)
                return cut(recordStart);
            at += definition.developerBytes;
            QString refusal;
            if (!takeMessage(definition.global, values, session, &refusal)) {
                *error = QStringLiteral("the shot at byte %1: %2").arg(recordStart).arg(refusal);
                return false;
            }
        }
        return true;
    }

    static bool takeMessage(quint16 global, const std::array<std::optional<double>, 4> &values,
                            FitSession *session, QString *refusal)
    {
        if (global == kChronoShotData) {
            // A shot without a speed (the field's invalid marker) is a
            // reading the device did not make, as a speed of 0 is.
            const std::optional<double> speed = values[kShotSpeed];
            if (!speed) {
                addNoShot(session->string);
                return true;
            }
            return addReading(session->string,
                              velocityReading(*speed / kSpeedScale, shots::SpeedUnit::Mps),
                              refusal);
        }
        if (global == kChronoShotSession) {
            session->hasSession = true;
            for (int i = 0; i < 4; ++i)
                session->stated[i] = values[i];
        }
        return true;
    }

    const QByteArray &m_content;
};

shots::ShotFile refusedFit(const QString &reason)
{
    return refusedAs(QStringLiteral("FIT file"), reason);
}

void addStatedFigures(const FitSession &session, shots::ShotString *string)
{
    if (!session.hasSession)
        return;
    shots::StatedFigures stated;
    const auto speed = [&](int field) -> std::optional<double> {
        if (!session.stated[field])
            return std::nullopt;
        return *session.stated[field] / kSpeedScale;
    };
    stated.mean = speed(kSessionAvgSpeed);
    if (speed(kSessionMinSpeed) && speed(kSessionMaxSpeed))
        stated.es = *speed(kSessionMaxSpeed) - *speed(kSessionMinSpeed);
    if (stated.mean || stated.es)
        string->stated = stated;
    checkStatedFigures(*string);
    const std::optional<double> count = session.stated[kSessionShotCount];
    if (count && *count != double(string->shots.size() + string->skipped))
        string->remarks << QStringLiteral("The session says %1 shots; the file holds %2.")
                               .arg(*count)
                               .arg(string->shots.size() + string->skipped);
}

int matchFit(const QByteArray &content)
{
    if (content.size() < 12 || content.mid(8, 4) != kFitTag)
        return 0;
    const int headerSize = quint8(content[0]);
    return headerSize == 12 || headerSize == 14 ? 95 : 60;
}

shots::ShotFile readFit(const QByteArray &content)
{
    FitParser parser(content);
    shots::ShotFile file;
    qint64 at = 0;
    // FIT files may be chained one after another; each is a session.
    while (at < content.size()) {
        FitSession session;
        session.string.unit = shots::SpeedUnit::Mps;
        QString error;
        const qint64 next = parser.readFile(at, &session, &error);
        if (next < 0)
            return refusedFit(error);
        at = next;
        if (!hasReadings(session.string))
            continue;
        addStatedFigures(session, &session.string);
        file.strings.append(session.string);
    }
    if (file.strings.isEmpty())
        return refusedFit(QStringLiteral("it holds no chronograph shots (an activity or another "
                                         "kind of FIT file)"));
    return file;
}

} // namespace

extern const Reader kXeroFitReader = {"xero-fit", "Garmin Xero FIT session", matchFit, readFit};

} // namespace importers
