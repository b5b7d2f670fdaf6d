// ShotView's old .xls workbooks (Android): BIFF8 records in the "Workbook"
// stream of an OLE2 compound file. Debian's libfreexl cannot open them: it
// fails on the empty strings ShotView puts in the shared string table (and
// says FREEXL_OK while handing back no workbook), so the compound file and the
// few records a ShotView sheet uses are read here. Every read is checked
// against the end of the bytes and every sector chain against the number of
// sectors, so a damaged or hostile file ends in a reason, not a loop.

#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/ShotViewSheet.h"

#include <QBitArray>
#include <QMap>
#include <QtEndian>
#include <cstring>

namespace importers
{

namespace
{

// Marks the end of a sector chain, in the FAT and in the mini FAT alike.
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
// Sector numbers above this are markers rather than sectors, and readChain refuses them.
constexpr quint32 kLastRegularSector = 0xFFFFFFFA;
// ShotView fills nine columns; cells far right of them are not read.
constexpr int kMaxColumns = 64;
// Caps the sheet list; readGlobals refuses a workbook that lists more sheets than this.
constexpr int kMaxSheets = 4096;

// The leading bytes of every OLE2 compound file; readHeader and matchXls compare the start of the
// content against them.
const QByteArray kSignature = QByteArray::fromHex("d0cf11e0a1b11ae1");

// Little-endian fields of a byte range, every read checked.
class Bytes
{
public:
    Bytes() = default;
    Bytes(const char *data, qint64 size) : m_data(data), m_size(size) {}
    explicit Bytes(const QByteArray &bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    qint64 size() const { return m_size; }
    bool has(qint64 at, qint64 count) const
    {
        // Written as count <= size - at so that at + count is never computed and cannot overflow;
        // a zero count right at the end is allowed.
        return at >= 0 && count >= 0 && at <= m_size && count <= m_size - at;
    }
    // Out-of-range reads give 0 rather than failing, so callers use has() or a size check wherever
    // a 0 would mislead.
    quint8 u8(qint64 at) const { return has(at, 1) ? quint8(m_data[at]) : 0; }
    quint16 u16(qint64 at) const
    {
        return has(at, 2) ? qFromLittleEndian<quint16>(m_data + at) : 0;
    }
    quint32 u32(qint64 at) const
    {
        return has(at, 4) ? qFromLittleEndian<quint32>(m_data + at) : 0;
    }
    double f64(qint64 at) const
    {
        const quint64 bits = has(at, 8) ? qFromLittleEndian<quint64>(m_data + at) : 0;
        double value = 0;
        // The 64 bits are reinterpreted as a double through memcpy, which needs no alignment of
        // the source bytes.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    Bytes mid(qint64 at, qint64 count) const
    {
        // A range outside the bytes gives an empty Bytes, whose reads all return 0.
        return has(at, count) ? Bytes(m_data + at, count) : Bytes();
    }
    const char *data() const { return m_data; }

private:
    const char *m_data = nullptr;
    qint64 m_size = 0;
};

// The OLE2 compound file: just enough to take one stream out of it.
class CompoundFile
{
public:
    // Keeps only a view of content, so content must outlive the CompoundFile; the streams it
    // returns are built by appending, so they own their bytes.
    explicit CompoundFile(const QByteArray &content) : m_file(content) {}

    // The named stream's bytes, or empty with *error set.
    std::optional<QByteArray> stream(const QString &name, QString *error)
    {
        // The header must be read first, because it sets the sector size and count that the FAT
        // read and every chain read depend on.
        if (!readHeader(error) || !readFat(error))
            return std::nullopt;
        QByteArray directory;
        // The directory chain is read whole (a size of -1) and then walked as 128-byte entries.
        if (!readChain(m_firstDirectorySector, -1, &directory, error))
            return std::nullopt;
        const Bytes entries(directory);
        struct Entry {
            quint32 start = 0;
            quint64 size = 0;
        } root, wanted;
        bool found = false;
        for (qint64 at = 0; entries.has(at, 128); at += 128) {
            const quint8 type = entries.u8(at + 66);
            // The name length is in bytes and includes a terminating zero character, so 18 bytes
            // give 8 characters; lengths outside 2 to 64 skip the entry.
            const int nameBytes = entries.u16(at + 64);
            if (nameBytes < 2 || nameBytes > 64)
                continue;
            QString entryName;
            for (int i = 0; i < nameBytes / 2 - 1; ++i)
                entryName.append(QChar(char16_t(entries.u16(at + 2 * i))));
            // The start sector and the low 32 bits of the size; the high 32 bits count only with
            // 4096-byte sectors (shift 12).
            const Entry entry{entries.u32(at + 116),
                              quint64(entries.u32(at + 120)) |
                                  (m_sectorShift == 12 ? quint64(entries.u32(at + 124)) << 32 : 0)};
            // An entry of type 5 is taken as the root, which holds the mini stream. Among type 2
            // entries, only the first whose name matches without case is kept.
            if (type == 5)
                root = entry;
            else if (type == 2 && entryName.compare(name, Qt::CaseInsensitive) == 0 && !found) {
                wanted = entry;
                found = true;
            }
        }
        if (!found) {
            *error = QStringLiteral("it holds no %1 stream").arg(name);
            return std::nullopt;
        }
        // A size over twice the file's length is refused before any chain is read, bounding how
        // much the reads below can be asked to gather.
        if (wanted.size > quint64(m_file.size()) * 2) {
            *error =
                QStringLiteral("its %1 stream is cut short: it claims more bytes than the file has")
                    .arg(name);
            return std::nullopt;
        }
        QByteArray data;
        // Streams at or above the header's cutoff live in regular sectors; smaller ones live in
        // the mini stream.
        if (wanted.size >= m_miniCutoff) {
            if (!readChain(wanted.start, qint64(wanted.size), &data, error))
                return std::nullopt;
            return data;
        }
        // A small stream lives in the mini stream, in 64-byte sectors.
        QByteArray miniStream;
        QByteArray miniFatBytes;
        // The root's chain is the mini stream; its claimed size is capped at the file's length
        // before it is read, and the mini FAT is read whole.
        if (!readChain(root.start, qint64(std::min<quint64>(root.size, quint64(m_file.size()))),
                       &miniStream, error) ||
            !readChain(m_firstMiniFatSector, -1, &miniFatBytes, error))
            return std::nullopt;
        const Bytes miniFat(miniFatBytes);
        // Only whole 64-byte mini sectors count, so a sector that would run past the mini stream
        // is refused rather than read short.
        const qint64 miniSectors = miniStream.size() / 64;
        quint32 sector = wanted.start;
        QBitArray visited(miniSectors);
        // Each mini sector may be visited once, so a looping mini FAT ends in an error. A chain
        // that ends early yields kEndOfChain, which is never below miniSectors, so it errors too.
        while (data.size() < qint64(wanted.size)) {
            if (sector >= miniSectors || visited.testBit(qsizetype(sector))) {
                *error = QStringLiteral("its %1 stream is cut short").arg(name);
                return std::nullopt;
            }
            visited.setBit(qsizetype(sector));
            data.append(miniStream.constData() + qint64(sector) * 64, 64);
            sector =
                miniFat.has(qint64(sector) * 4, 4) ? miniFat.u32(qint64(sector) * 4) : kEndOfChain;
        }
        // Whole mini sectors were appended, so the last one's unused bytes are cut here.
        data.truncate(qint64(wanted.size));
        return data;
    }

private:
    bool readHeader(QString *error)
    {
        if (!m_file.has(0, 512) || std::memcmp(m_file.data(), kSignature.constData(), 8) != 0) {
            *error = QStringLiteral("it is not an OLE2 compound file");
            return false;
        }
        m_sectorShift = m_file.u16(30);
        // Only shifts 9 and 12, that is 512- or 4096-byte sectors, are accepted, and the mini
        // sector shift must be 6, that is 64 bytes.
        if ((m_sectorShift != 9 && m_sectorShift != 12) || m_file.u16(32) != 6) {
            *error = QStringLiteral("its compound file header is damaged");
            return false;
        }
        m_sectorSize = qint64(1) << m_sectorShift;
        // Sector n starts at (n + 1) * size because the header fills the first sector's room.
        // Example: a 1636-byte file with 512-byte sectors has 2 full sectors and a 100-byte
        // remainder, which counts as a third.
        m_sectorCount = std::max<qint64>(0, (m_file.size() - m_sectorSize) / m_sectorSize);
        // A last sector cut short still counts: its bytes are checked on read.
        if ((m_file.size() - m_sectorSize) % m_sectorSize != 0)
            ++m_sectorCount;
        // Header fields used later: the first directory sector, the mini stream cutoff and the
        // first mini FAT sector.
        m_firstDirectorySector = m_file.u32(48);
        m_miniCutoff = m_file.u32(56);
        m_firstMiniFatSector = m_file.u32(60);
        return true;
    }

    // The FAT, from the header's 109 entries and the DIFAT sectors after them.
    bool readFat(QString *error)
    {
        QList<quint32> fatSectors;
        // A FAT claiming more sectors than the file has is refused before any list is built.
        const qint64 fatSectorCount = m_file.u32(44);
        if (fatSectorCount > m_sectorCount) {
            *error = QStringLiteral("it is cut short: its sector table lies past the end");
            return false;
        }
        // The header lists up to 109 FAT sectors from offset 76; further ones come from the DIFAT
        // chain that starts at offset 68.
        for (int i = 0; i < 109 && fatSectors.size() < fatSectorCount; ++i)
            fatSectors.append(m_file.u32(76 + 4 * i));
        quint32 difat = m_file.u32(68);
        for (qint64 hops = 0; fatSectors.size() < fatSectorCount; ++hops) {
            // hops bounds the DIFAT walk by the sector count, so a DIFAT chain that loops ends in
            // an error.
            if (difat >= m_sectorCount || hops > m_sectorCount) {
                *error = QStringLiteral("its sector table is cut short");
                return false;
            }
            const qint64 at = (qint64(difat) + 1) * m_sectorSize;
            // Each DIFAT sector holds sectorSize/4 - 1 FAT sector numbers (127 for 512-byte
            // sectors), and its last four bytes name the next DIFAT sector.
            const qint64 perSector = m_sectorSize / 4 - 1;
            for (qint64 i = 0; i < perSector && fatSectors.size() < fatSectorCount; ++i)
                fatSectors.append(m_file.u32(at + 4 * i));
            difat = m_file.u32(at + 4 * perSector);
        }
        m_fat.clear();
        for (const quint32 sector : fatSectors) {
            const qint64 at = (qint64(sector) + 1) * m_sectorSize;
            // Every FAT sector must lie wholly within the file, since all of its entries are read.
            if (sector >= m_sectorCount || !m_file.has(at, m_sectorSize)) {
                *error = QStringLiteral("its sector table is cut short");
                return false;
            }
            // The FAT is these sectors' entries joined in order, sectorSize/4 per sector, so entry
            // n gives the sector that follows sector n.
            for (qint64 i = 0; i < m_sectorSize / 4; ++i)
                m_fat.append(m_file.u32(at + 4 * i));
        }
        return true;
    }

    // The sectors of a chain; `size` bytes of them (all when negative).
    bool readChain(quint32 sector, qint64 size, QByteArray *data, QString *error)
    {
        // Visited bits catch a chain that loops back on itself.
        QBitArray visited(m_fat.size());
        while (sector != kEndOfChain) {
            // With a size given, reading stops once enough bytes are in, so a chain longer than
            // its stream is accepted.
            if (size >= 0 && data->size() >= size)
                break;
            const qint64 at = (qint64(sector) + 1) * m_sectorSize;
            // Marker values, sectors outside the FAT, repeated sectors and sectors starting past
            // the file all end the read with an error.
            if (sector > kLastRegularSector || sector >= quint32(m_fat.size()) ||
                visited.testBit(qsizetype(sector)) || !m_file.has(at, 1)) {
                *error = QStringLiteral("a stream of it is cut short or damaged");
                return false;
            }
            visited.setBit(qsizetype(sector));
            // A last sector cut short adds only the bytes the file has; the size check below
            // catches a stream left short by it.
            data->append(m_file.data() + at, std::min(m_sectorSize, m_file.size() - at));
            sector = m_fat[sector];
        }
        if (size >= 0) {
            if (data->size() < size) {
                *error = QStringLiteral("a stream of it is cut short");
                return false;
            }
            // Cuts the last sector's unused bytes so that exactly size bytes remain.
            data->truncate(size);
        }
        return true;
    }

    Bytes m_file;
    int m_sectorShift = 9;
    qint64 m_sectorSize = 512;
    qint64 m_sectorCount = 0;
    quint32 m_firstDirectorySector = kEndOfChain;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstMiniFatSector = kEndOfChain;
    QList<quint32> m_fat;
};

// BIFF8 records of the Workbook stream.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kMulRk = 0x00BD;

// A record's type, the stream offset of its 4-byte header, and its body after that header.
struct Record {
    quint16 type = 0;
    qint64 offset = 0;
    Bytes body;
};

// The record at `offset`; false at the end of the stream or when it runs past.
bool recordAt(const Bytes &stream, qint64 offset, Record *record)
{
    if (!stream.has(offset, 4))
        return false;
    // The header is a 16-bit type followed by a 16-bit body length; a body that runs past the
    // stream ends the reading.
    const quint16 length = stream.u16(offset + 2);
    if (!stream.has(offset + 4, length))
        return false;
    *record = {stream.u16(offset), offset, stream.mid(offset + 4, length)};
    return true;
}

// Reads across a record and its CONTINUE records, as the shared string table
// and long strings run over them. A string's characters that go on in the
// next record start there with a new flags byte (8- or 16-bit characters).
class ContinuedReader
{
public:
    // parts are the bodies of one record and of its CONTINUE records, read as a single sequence.
    explicit ContinuedReader(QList<Bytes> parts) : m_parts(std::move(parts)) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_part >= m_parts.size(); }

    // Reads a little-endian number byte by byte, so a number may straddle two parts; past the end
    // the bytes read as 0 and ok() turns false.
    quint32 read(int bytes)
    {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= quint32(byte()) << (8 * i);
        return value;
    }

    // Advances across parts; running out of parts sets ok() false.
    void skip(qint64 bytes)
    {
        while (bytes > 0 && m_ok) {
            if (!settle())
                return;
            const qint64 step = std::min(bytes, m_parts[m_part].size() - m_at);
            m_at += step;
            bytes -= step;
        }
    }

    QString characters(int count, bool wide)
    {
        QString text;
        text.reserve(count);
        // Reads until count characters are in. When a part runs out mid-string, the next part
        // begins with a flags byte whose low bit picks 8- or 16-bit characters for the rest of
        // this string.
        while (text.size() < count && m_ok) {
            if (m_at >= m_parts.value(m_part).size()) {
                // The characters go on in the next record, with new flags.
                ++m_part;
                m_at = 0;
                if (m_part >= m_parts.size()) {
                    m_ok = false;
                    break;
                }
                wide = byte() & 1;
                continue;
            }
            text.append(wide ? QChar(char16_t(read(2))) : QChar(byte()));
        }
        return text;
    }

    // An XLUnicodeString or XLUnicodeRichExtendedString (16-bit count).
    QString unicodeString()
    {
        // In the flags byte, bit 0 means 16-bit characters, bit 3 means a count of formatting runs
        // follows and bit 2 means a length of extended data follows; both come before the
        // characters.
        const int count = int(read(2));
        const quint8 flags = byte();
        int runs = 0;
        quint32 extra = 0;
        if (flags & 0x08)
            runs = int(read(2));
        if (flags & 0x04)
            extra = read(4);
        const QString text = characters(count, flags & 1);
        // The runs, 4 bytes each, and the extended data follow the characters and are skipped
        // unread.
        skip(qint64(runs) * 4 + extra);
        return text;
    }

private:
    bool settle()
    {
        // Moves past exhausted parts; once none remain the reader stays failed, and every later
        // read gives 0.
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
        }
        if (m_part >= m_parts.size())
            m_ok = false;
        return m_ok;
    }
    quint8 byte()
    {
        if (!settle())
            return 0;
        return m_parts[m_part].u8(m_at++);
    }

    QList<Bytes> m_parts;
    qsizetype m_part = 0;
    qint64 m_at = 0;
    bool m_ok = true;
};

// A record and the CONTINUE records after it.
QList<Bytes> withContinues(const Bytes &stream, const Record &first, qint64 *next)
{
    // Collects the first record's body and those of the CONTINUE records right after it, and sets
    // next to the first record that is not a CONTINUE.
    QList<Bytes> parts = {first.body};
    qint64 offset = first.offset + 4 + first.body.size();
    Record record;
    while (recordAt(stream, offset, &record) && record.type == kContinue) {
        parts.append(record.body);
        offset += 4 + record.body.size();
    }
    *next = offset;
    return parts;
}

double rkValue(quint32 rk)
{
    double value = 0;
    if (rk & 2) {
        // With bit 1 set, the upper 30 bits are a signed integer, shifted down arithmetically;
        // otherwise they are the top bits of a double whose low 32 bits are zero. Bit 0 then
        // divides by 100: the integer 280820 with both bits set gives 2808.2.
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

QString numberText(double value)
{
    // Fifteen significant digits print 2808.2 as "2808.2", with no binary rounding noise. They
    // print whole values with no decimal point, so a shot number 12 reads as "12", which
    // isShotNumber accepts.
    return QString::number(value, 'g', 15);
}

// The sheet's name, the stream offset of its BOF record and its type byte; readXls reads only type
// 0 and leaves other types out.
struct SheetEntry {
    QString name;
    quint32 offset = 0;
    quint8 type = 0;
};

// What the sheet reads need from the workbook globals: the sheets in listed order and the shared
// strings that LABELSST cells index.
struct Globals {
    QList<SheetEntry> sheets;
    QStringList shared;
};

bool readGlobals(const Bytes &stream, Globals *globals, QString *error)
{
    Record record;
    // The stream must open with a BOF record whose first two fields hold the values compared here.
    if (!recordAt(stream, 0, &record) || record.type != kBof || record.body.u16(0) != 0x0600 ||
        record.body.u16(2) != 0x0005) {
        *error = QStringLiteral("it is not an Excel 97-2003 (BIFF8) workbook");
        return false;
    }
    // Records are walked from the one after BOF up to EOF; running out before EOF refuses the
    // workbook.
    qint64 offset = 4 + record.body.size();
    while (true) {
        if (!recordAt(stream, offset, &record)) {
            *error = QStringLiteral("the workbook's records end without an end at offset %1")
                         .arg(offset);
            return false;
        }
        if (record.type == kEof)
            return true;
        qint64 next = offset + 4 + record.body.size();
        if (record.type == kBoundSheet) {
            // The name starts at body offset 6 with a one-byte character count and a flags byte
            // whose bit 0 picks 16-bit characters.
            ContinuedReader name({record.body.mid(6, record.body.size() - 6)});
            const int count = int(name.read(1));
            const bool wide = name.read(1) & 1;
            SheetEntry sheet{name.characters(count, wide), record.body.u32(0), record.body.u8(5)};
            // The checks come after the reads, relying on failed reads giving 0 and ok() false
            // instead of reading past the body.
            if (!name.ok() || record.body.size() < 8) {
                *error = QStringLiteral("the sheet list is damaged at offset %1").arg(offset);
                return false;
            }
            globals->sheets.append(sheet);
            if (globals->sheets.size() > kMaxSheets) {
                *error = QStringLiteral("the workbook lists more than %1 sheets").arg(kMaxSheets);
                return false;
            }
        } else if (record.type == kSst) {
            // The table may span CONTINUE records, and next is moved past them so the walk resumes
            // after the last one.
            ContinuedReader table(withContinues(stream, record, &next));
            table.read(4); // references
            const quint32 unique = table.read(4);
            // Strings are read until the unique count is reached or the parts run out; a short
            // table refuses the workbook.
            for (quint32 i = 0; i < unique && table.ok(); ++i)
                globals->shared.append(table.unicodeString());
            if (!table.ok()) {
                *error =
                    QStringLiteral("the shared strings are cut short at offset %1").arg(offset);
                return false;
            }
        }
        offset = next;
    }
}

// One worksheet's cells, from its BOF at `offset` to its EOF.
bool readSheet(const Bytes &stream, const Globals &globals, qint64 offset, SheetCells *cells,
               QString *error)
{
    Record record;
    if (!recordAt(stream, offset, &record) || record.type != kBof) {
        *error =
            QStringLiteral("it does not start where the workbook says (offset %1)").arg(offset);
        return false;
    }
    // A sorted map keyed by row index makes the rows come out in order, whatever order the records
    // arrive in.
    QMap<int, QStringList> rows;
    const auto put = [&rows](int row, int column, const QString &text) {
        // Columns from kMaxColumns on are dropped, and gaps to the left of a cell are filled with
        // empty text.
        if (column >= kMaxColumns)
            return;
        QStringList &line = rows[row];
        while (line.size() <= column)
            line.append(QString());
        line[column] = text;
    };
    offset += 4 + record.body.size();
    while (true) {
        if (!recordAt(stream, offset, &record)) {
            *error = QStringLiteral("its records are cut short at offset %1").arg(offset);
            return false;
        }
        if (record.type == kEof)
            break;
        qint64 next = offset + 4 + record.body.size();
        const Bytes &body = record.body;
        // Every cell record read here starts with a 16-bit row and a 16-bit column; other records
        // read these fields too but never use them.
        const int row = body.u16(0);
        const int column = body.u16(2);
        bool broken = false;
        if (record.type == kLabelSst) {
            const quint32 index = body.u32(6);
            // The index at body offset 6 must name an existing shared string.
            broken = body.size() < 10 || index >= quint32(globals.shared.size());
            if (!broken)
                put(row, column, globals.shared[index]);
        } else if (record.type == kLabel) {
            // A LABEL's string may run on into CONTINUE records; it starts after the row, column
            // and format fields, 6 bytes in all.
            ContinuedReader text(withContinues(stream, record, &next));
            text.skip(6);
            const QString label = text.unicodeString();
            broken = !text.ok();
            put(row, column, label);
        } else if (record.type == kNumber) {
            broken = body.size() < 14;
            // The double sits at body offset 6, after the row, column and format fields.
            put(row, column, numberText(body.f64(6)));
        } else if (record.type == kRk) {
            broken = body.size() < 10;
            put(row, column, numberText(rkValue(body.u32(6))));
        } else if (record.type == kMulRk) {
            // A MULRK holds row and first column (4 bytes), then 6 bytes per cell (format and RK
            // value), then a 2-byte last column. So a 24-byte body gives 3 cells in consecutive
            // columns.
            const qint64 count = (body.size() - 6) / 6;
            broken = body.size() < 12 || (body.size() - 6) % 6 != 0;
            for (qint64 i = 0; i < count && !broken; ++i)
                put(row, int(column + i), numberText(rkValue(body.u32(4 + 6 * i + 2))));
        }
        // Any damaged cell refuses the whole sheet, naming its row counted from 1.
        if (broken) {
            *error = QStringLiteral("the cell in row %1 is damaged (offset %2)")
                         .arg(row + 1)
                         .arg(offset);
            return false;
        }
        offset = next;
    }
    // As SheetCells lays rows out: rows without cells between two as one.
    int last = -1;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        // A gap in row indices becomes one empty row, so indices 0, 1 and 5 give rows numbered 1,
        // 2, an empty row, then 6.
        if (it.key() > last + 1)
            cells->append(SheetRow());
        cells->append(SheetRow{it.key() + 1, it.value(), {}});
        last = it.key();
    }
    return true;
}

shots::ShotFile refusedXls(const QString &reason)
{
    return refusedAs(QStringLiteral("ShotView .xls workbook"), reason);
}

int matchXls(const QByteArray &content)
{
    // Any OLE2 file: the reading says when it holds no workbook.
    return content.startsWith(kSignature) ? 80 : 0;
}

shots::ShotFile readXls(const QByteArray &content)
{
    QString error;
    CompoundFile compound(content);
    // Stream names are compared without case.
    std::optional<QByteArray> workbook = compound.stream(QStringLiteral("Workbook"), &error);
    if (!workbook)
        return refusedXls(error);
    const Bytes stream(*workbook);
    Globals globals;
    if (!readGlobals(stream, &globals, &error))
        return refusedXls(error);
    shots::ShotFile file;
    for (const SheetEntry &entry : globals.sheets) {
        const QString where = QStringLiteral("sheet \"%1\"").arg(entry.name);
        if (entry.type != 0) {
            file.remarks
                << QStringLiteral("The %1 is a chart or macro sheet; it is left out.").arg(where);
            continue;
        }
        SheetCells cells;
        // The first sheet that fails to read, or breaks part way, refuses the whole workbook with
        // that sheet named.
        if (!readSheet(stream, globals, entry.offset, &cells, &error))
            return refusedXls(where + QStringLiteral(": ") + error);
        if (!takeShotViewSheet(cells, where, entry.name, file, &error))
            return refusedXls(error);
    }
    // A workbook whose sheets were all left out is refused as a whole.
    if (file.strings.isEmpty())
        return refusedXls(QStringLiteral("none of its sheets is a ShotView session"));
    return file;
}

} // namespace

extern const Reader kShotViewXlsReader = {"shotview-xls", "ShotView workbook (.xls)", matchXls,
                                          readXls};

} // namespace importers
