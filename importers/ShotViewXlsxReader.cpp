// ShotView's .xlsx workbooks: one session a sheet, in the workbook's sheet
// order. The zip is read from memory with minizip and every part it inflates
// is bounded, so that a small file cannot unpack into gigabytes; the XML is
// read with QXmlStreamReader, which stops at the first malformed byte.

#include "importers/Reader.h"
#include "importers/Readings.h"
#include "importers/ShotViewSheet.h"
#include "importers/TextInput.h"

#include <QHash>
#include <QXmlStreamReader>
#include <cstring>
#include <unzip.h>

namespace importers
{

namespace
{

// A ShotView sheet is a few kilobytes; a workbook of a thousand sessions
// stays far below these.
constexpr qint64 kMaxPartBytes = 64 * 1024 * 1024;
// Bound on all parts unpacked from one workbook together. It is checked twice: against the sizes
// the headers declare before any sheet is read, and against m_total while each part is inflated.
constexpr qint64 kMaxTotalBytes = 256 * 1024 * 1024;
// readWorkbook checks this after appending, so the 4097th sheet entry is the one refused.
constexpr int kMaxSheets = 4096;
// ShotView fills nine columns; cells far right of them are not read.
constexpr int kMaxColumns = 64;
// A row number above this is refused with the same "out of order" message as a row that goes
// backwards.
constexpr int kMaxRows = 1048576;

// minizip's file functions over bytes in memory.
struct MemoryFile {
    // Points at the constructor's argument, so that array must outlive the MemoryZip. position is
    // the offset that read and seek move.
    const QByteArray *bytes = nullptr;
    qint64 position = 0;
};

// The name and mode are ignored. The MemoryFile itself becomes the stream handle, rewound so each
// open starts at byte 0.
voidpf ZCALLBACK memoryOpen(voidpf opaque, const void *, int)
{
    auto *file = static_cast<MemoryFile *>(opaque);
    file->position = 0;
    return file;
}

// Copies no more than what lies past position, and never a negative count. With 100 bytes,
// position 90 and size 64, it copies 10 bytes and returns 10.
uLong ZCALLBACK memoryRead(voidpf, voidpf stream, void *buffer, uLong size)
{
    auto *file = static_cast<MemoryFile *>(stream);
    const qint64 available = file->bytes->size() - file->position;
    const qint64 count = std::max<qint64>(0, std::min<qint64>(qint64(size), available));
    if (count > 0)
        std::memcpy(buffer, file->bytes->constData() + file->position, size_t(count));
    file->position += count;
    return uLong(count);
}

// The zip is only read, so every write reports 0 bytes written.
uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<MemoryFile *>(stream)->position);
}

// SEEK_SET keeps base 0. offset is checked on its own first, so a huge unsigned value cannot wrap
// negative in the qint64 sum. With 100 bytes, SEEK_END plus 0 gives position 100, while SEEK_END
// plus 1 returns -1.
long ZCALLBACK memorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *file = static_cast<MemoryFile *>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = file->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = file->bytes->size();
    if (offset > ZPOS64_T(file->bytes->size()) ||
        base + qint64(offset) > qint64(file->bytes->size()))
        return -1;
    file->position = base + qint64(offset);
    return 0;
}

// The bytes belong to the caller, so closing releases nothing.
int ZCALLBACK memoryClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK memoryError(voidpf, voidpf)
{
    return 0;
}

// The name of a zip compression method, for the message that refuses it.
QString compressionName(uLong method)
{
    switch (method) {
    case 9:
        return QStringLiteral("Deflate64");
    case 12:
        return QStringLiteral("bzip2");
    case 14:
        return QStringLiteral("LZMA");
    case 93:
        return QStringLiteral("Zstandard");
    case 95:
        return QStringLiteral("XZ");
    // Any method without a name here is shown by its number.
    default:
        return QStringLiteral("method %1").arg(method);
    }
}

// The parts of a zip in memory, each read whole within the bounds.
class MemoryZip
{
public:
    // If minizip cannot read the zip's directory, m_zip stays null. The other methods pass m_zip
    // on unchecked, so callers test isOpen first.
    explicit MemoryZip(const QByteArray &bytes)
    {
        m_file.bytes = &bytes;
        zlib_filefunc64_def functions{};
        functions.zopen64_file = memoryOpen;
        functions.zread_file = memoryRead;
        functions.zwrite_file = memoryWrite;
        functions.ztell64_file = memoryTell;
        functions.zseek64_file = memorySeek;
        functions.zclose_file = memoryClose;
        functions.zerror_file = memoryError;
        functions.opaque = &m_file;
        // memoryOpen ignores this name, because the bytes come through functions.opaque.
        m_zip = unzOpen2_64("", &functions);
    }
    ~MemoryZip()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    // Two copies would each close the same unzFile. minizip also keeps the address of m_file as
    // its opaque pointer.
    MemoryZip(const MemoryZip &) = delete;
    MemoryZip &operator=(const MemoryZip &) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    // What the parts unpacked so far came to.
    qint64 unpacked() const { return m_total; }

    // What the part's header says it unpacks to; 0 for a part the zip does
    // not hold (its reading says so).
    qint64 declaredSize(const QString &name)
    {
        // Locating a part makes it minizip's current file, so this also moves where the zip
        // stands. part() locates again for itself. An empty or unknown name falls through to 0.
        unz_file_info64 info{};
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 2) != UNZ_OK ||
            unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return 0;
        // The clamp makes one oversized part trip the total check by itself. It also keeps a sum
        // of thousands of clamped sizes well inside qint64; a header claiming 2^63 counts as
        // 268435457.
        return qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(kMaxTotalBytes) + 1));
    }

    static QString totalBeyondBound()
    {
        return QStringLiteral("the workbook's parts together unpack to more than Quorvel reads "
                              "(%1 MB)")
            .arg(kMaxTotalBytes >> 20);
    }

    // The part's bytes; empty with *error set when it is missing, broken,
    // packed in a way Quorvel does not unpack, or larger than the bounds.
    std::optional<QByteArray> part(const QString &name, QString *error)
    {
        // Part names go to minizip as UTF-8. The 2 passed to unzLocateFile asks minizip to match
        // them regardless of case.
        const QByteArray path = name.toUtf8();
        if (unzLocateFile(m_zip, path.constData(), 2) != UNZ_OK) {
            *error = QStringLiteral("the workbook has no part %1").arg(name);
            return std::nullopt;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            *error = QStringLiteral("the part %1 cannot be unpacked").arg(name);
            return std::nullopt;
        }
        // minizip hands the packed bytes of another method over as they are.
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
            *error = QStringLiteral("the part %1 uses an unsupported compression (%2); Quorvel "
                                    "unpacks only stored and deflated parts")
                         .arg(name, compressionName(info.compression_method));
            return std::nullopt;
        }
        // Bit 0 of the zip's general-purpose flag marks an encrypted entry.
        if (info.flag & 1) {
            *error = QStringLiteral("the part %1 is encrypted").arg(name);
            return std::nullopt;
        }
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
            *error = QStringLiteral("the part %1 cannot be unpacked").arg(name);
            return std::nullopt;
        }
        QByteArray data;
        // The part is inflated in 64 KiB steps, so each bound is checked before the next chunk is
        // appended.
        char buffer[65536];
        int read = 0;
        while ((read = unzReadCurrentFile(m_zip, buffer, sizeof buffer)) > 0) {
            // m_total carries over between calls, so it bounds the whole workbook, and bytes of a
            // refused part count too. A part of exactly 64 MiB passes; one byte more is refused.
            m_total += read;
            if (data.size() + read > kMaxPartBytes || m_total > kMaxTotalBytes) {
                // The current file is closed before refusing, and its status is ignored because
                // the part is dropped anyway.
                unzCloseCurrentFile(m_zip);
                *error = m_total > kMaxTotalBytes
                             ? totalBeyondBound()
                             : QStringLiteral("the part %1 unpacks to more than Quorvel reads "
                                              "(%2 MB)")
                                   .arg(name)
                                   .arg(kMaxPartBytes >> 20);
                return std::nullopt;
            }
            data.append(buffer, read);
        }
        // The close checks the part's CRC.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK || read < 0) {
            *error = QStringLiteral("the part %1 is damaged").arg(name);
            return std::nullopt;
        }
        return data;
    }

private:
    MemoryFile m_file;
    unzFile m_zip = nullptr;
    // Bytes inflated across every part() call; see unpacked().
    qint64 m_total = 0;
};

// The line is where the reader stopped, which is the first malformed spot.
QString xmlError(const QXmlStreamReader &xml, const QString &part)
{
    return QStringLiteral("%1 is not well-formed at line %2: %3")
        .arg(part)
        .arg(xml.lineNumber())
        .arg(xml.errorString());
}

// relationId is the sheet's relation id (r:id in the file), looked up later in Relations::targets.
struct SheetEntry {
    QString name;
    QString relationId;
};

// The text of an element and its <t> children (a shared or inline string,
// rich text runs joined); phonetic runs (<rPh>) are not part of it.
QString stringItem(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("t"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (xml.name() == QLatin1String("rPh"))
                xml.skipCurrentElement();
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

// Items are appended in document order, so a cell's shared index is its position in strings.
bool readSharedStrings(const QByteArray &data, QStringList *strings, QString *error)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings->append(stringItem(xml));
    }
    if (xml.hasError()) {
        *error = xmlError(xml, QStringLiteral("the shared strings"));
        return false;
    }
    return true;
}

// Sheet elements are taken in document order, which is the order the sessions are read.
bool readWorkbook(const QByteArray &data, QList<SheetEntry> *sheets, QString *error)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("sheet"))
            continue;
        SheetEntry sheet;
        sheet.name = xml.attributes().value(QLatin1String("name")).toString();
        // name() is the local name, so the prefixed r:id attribute matches "id". The last
        // attribute with that name wins.
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            if (attribute.name() == QLatin1String("id"))
                sheet.relationId = attribute.value().toString();
        }
        sheets->append(sheet);
        if (sheets->size() > kMaxSheets) {
            *error = QStringLiteral("the workbook has more than %1 sheets").arg(kMaxSheets);
            return false;
        }
    }
    if (xml.hasError()) {
        *error = xmlError(xml, QStringLiteral("the workbook's sheet list"));
        return false;
    }
    return true;
}

// The workbook's relations: id to the part's path in the zip.
struct Relations {
    QHash<QString, QString> targets;
    QString sharedStrings;
};

// A leading '/' means a path from the zip's root; anything else is relative to xl/.
QString partPath(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString path = QStringLiteral("xl/") + target;
    // "../" climbs out of xl/ (rare, but allowed).
    while (path.contains(QLatin1String("/../"))) {
        // Each pass removes one "dir/../". For "../customXml/item1.xml" the path
        // "xl/../customXml/item1.xml" has up = 2 and parent = -1, so six characters go and
        // "customXml/item1.xml" remains.
        const qsizetype up = path.indexOf(QLatin1String("/../"));
        const qsizetype parent = path.lastIndexOf(QLatin1Char('/'), up - 1);
        path.remove(parent + 1, up + 4 - parent - 1);
    }
    return path;
}

bool readRelations(const QByteArray &data, Relations *relations, QString *error)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString target = partPath(attributes.value(QLatin1String("Target")).toString());
        // A duplicate Id replaces the earlier target.
        relations->targets.insert(attributes.value(QLatin1String("Id")).toString(), target);
        if (attributes.value(QLatin1String("Type")).endsWith(QLatin1String("/sharedStrings")))
            relations->sharedStrings = target;
    }
    if (xml.hasError()) {
        *error = xmlError(xml, QStringLiteral("the workbook's relations"));
        return false;
    }
    return true;
}

// "B12" -> column 1 (0-based); -1 when it is no cell reference.
int columnOf(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            column = column * 26 + (c.unicode() - 'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : column - 1;
}

// Fifteen significant digits hide binary noise: "0.30000000000000004" becomes "0.3". A result in
// exponent form, such as for "1e20", keeps the cell's own text. Text that is no number is returned
// unchanged.
QString numberText(const QString &value)
{
    const std::optional<double> number = numberOf(value);
    if (!number)
        return value;
    const QString text = QString::number(*number, 'g', 15);
    return text.contains(QLatin1Char('e')) ? value : text;
}

// A cell's text: shared strings looked up, numbers written plainly.
QString cellText(QXmlStreamReader &xml, const QStringList &shared, bool *ok)
{
    // Attributes belong to the current token, so the type is taken before the loop moves past the
    // c element.
    const QString type = xml.attributes().value(QLatin1String("t")).toString();
    QString value;
    QString inlineText;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.name() == QLatin1String("is")) {
                inlineText = stringItem(xml);
            } else {
                // Other children, such as a formula, are skipped whole. depth therefore reaches 0
                // only at the end of the cell.
                xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (type == QLatin1String("s")) {
        // A missing or non-numeric v fails toInt, and an index outside the list also clears *ok.
        // Without a shared strings part, every "s" cell is broken.
        const int index = value.trimmed().toInt(ok);
        *ok = *ok && index >= 0 && index < shared.size();
        return *ok ? shared[index] : QString();
    }
    *ok = true;
    if (type == QLatin1String("inlineStr"))
        return inlineText;
    if (type.isEmpty() || type == QLatin1String("n"))
        return numberText(value);
    return value; // str, b, e: as written
}

// A worksheet's cells, its rows as SheetCells lays them out.
bool readSheetCells(const QByteArray &data, const QStringList &shared, SheetCells *cells,
                    QString *error)
{
    QXmlStreamReader xml(data);
    int lastRow = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool numbered = false;
            // A missing r fails toInt. An r of 0 or less is numbered, but it is not above lastRow
            // and is refused.
            const int row = xml.attributes().value(QLatin1String("r")).toInt(&numbered);
            const int next = numbered ? row : lastRow + 1;
            if (next <= lastRow || next > kMaxRows) {
                *error = QStringLiteral("row %1 is out of order").arg(next);
                return false;
            }
            if (next > lastRow + 1)
                cells->append(SheetRow());
            cells->append(SheetRow{next, {}, {}});
            lastRow = next;
        } else if (xml.name() == QLatin1String("c")) {
            // Cells go into the last row appended, so a c before any row has nowhere to go.
            if (cells->isEmpty()) {
                *error = QStringLiteral("a cell outside a row");
                return false;
            }
            const QString reference = xml.attributes().value(QLatin1String("r")).toString();
            QStringList &row = cells->last().cells;
            // A cell without r lands just after the cells its row already holds.
            const int column = reference.isEmpty() ? int(row.size()) : columnOf(reference);
            bool ok = false;
            const QString text = cellText(xml, shared, &ok);
            if (!ok || column < 0) {
                *error =
                    QStringLiteral("the cell %1 in row %2 is broken").arg(reference).arg(lastRow);
                return false;
            }
            // cellText has already consumed this cell, so skipping it leaves the reader in step.
            if (column >= kMaxColumns)
                continue;
            // Padding puts a text in column 2 of an empty row at ["", "", text].
            while (row.size() <= column)
                row.append(QString());
            row[column] = text;
        }
    }
    if (xml.hasError()) {
        *error = xmlError(xml, QStringLiteral("the sheet"));
        return false;
    }
    return true;
}

// Every refusal in readXlsx passes through here under the same format name.
shots::ShotFile refusedXlsx(const QString &reason)
{
    return refusedAs(QStringLiteral("ShotView workbook"), reason);
}

bool isZip(const QByteArray &content)
{
    // Bytes that do not begin with a zip local file header score 0.
    return content.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

// Gives 90 when the workbook's part name appears anywhere in the bytes, 5 for other zips, and 0
// otherwise.
int matchXlsx(const QByteArray &content)
{
    if (!isZip(content))
        return 0;
    // Part names are stored uncompressed in the zip's headers.
    return content.contains(QByteArrayLiteral("xl/workbook.xml")) ? 90 : 5;
}

// Steps run in order: open the zip, read the sheet list, read the relations, check the declared
// total, read the shared strings, then take each sheet. The first failure refuses the whole file.
shots::ShotFile readXlsx(const QByteArray &content)
{
    MemoryZip zip(content);
    if (!zip.isOpen())
        return refusedXlsx(QStringLiteral("it is not a readable zip file"));
    QString error;
    const std::optional<QByteArray> workbook = zip.part(QStringLiteral("xl/workbook.xml"), &error);
    if (!workbook)
        return refusedXlsx(error);
    QList<SheetEntry> sheets;
    if (!readWorkbook(*workbook, &sheets, &error))
        return refusedXlsx(error);
    const std::optional<QByteArray> relationData =
        zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"), &error);
    Relations relations;
    if (!relationData || !readRelations(*relationData, &relations, &error))
        return refusedXlsx(error);
    // The parts still to unpack, by what their headers say: a workbook whose
    // parts come to more than the bound is refused before any is read (the
    // unpacking checks again, as a header may lie).
    qint64 declared = zip.unpacked() + zip.declaredSize(relations.sharedStrings);
    for (const SheetEntry &entry : sheets) {
        declared += zip.declaredSize(relations.targets.value(entry.relationId));
        if (declared > kMaxTotalBytes)
            return refusedXlsx(MemoryZip::totalBeyondBound());
    }
    QStringList shared;
    // A workbook without shared strings is read on. Any cell that refers to a shared string then
    // breaks.
    if (!relations.sharedStrings.isEmpty()) {
        const std::optional<QByteArray> strings = zip.part(relations.sharedStrings, &error);
        if (!strings || !readSharedStrings(*strings, &shared, &error))
            return refusedXlsx(error);
    }

    shots::ShotFile file;
    for (const SheetEntry &entry : sheets) {
        const QString where = QStringLiteral("sheet \"%1\"").arg(entry.name);
        const QString path = relations.targets.value(entry.relationId);
        if (path.isEmpty())
            return refusedXlsx(where + QStringLiteral(" has no part in the workbook"));
        const std::optional<QByteArray> data = zip.part(path, &error);
        SheetCells cells;
        if (!data || !readSheetCells(*data, shared, &cells, &error))
            return refusedXlsx(where + QStringLiteral(": ") + error);
        // Each sheet adds to the same file. A sheet refused here refuses the whole workbook.
        if (!takeShotViewSheet(cells, where, entry.name, file, &error))
            return refusedXlsx(error);
    }
    // This refuses when no sheet added anything to file.strings.
    if (file.strings.isEmpty())
        return refusedXlsx(QStringLiteral("none of its sheets is a ShotView session"));
    return file;
}

} // namespace

// The Reader pairs the id and label with matchXlsx and readXlsx. extern gives this namespace-scope
// const external linkage.
extern const Reader kShotViewXlsxReader = {"shotview-xlsx", "ShotView workbook (.xlsx)", matchXlsx,
                                           readXlsx};

} // namespace importers
