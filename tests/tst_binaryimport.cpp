// The readers of binary export files: ShotView's .xlsx and .xls workbooks and
// the Xero's FIT session files, on the real files the devices wrote and on
// small files made here for every way such a file can be damaged.

#include "analysis/ShotStatistics.h"
#include "importers/Reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <array>
#include <cmath>
#include <tuple>
#include <zip.h>

using namespace importers;
using shots::ShotFile;
using shots::ShotString;
using shots::SpeedUnit;

namespace
{

// Every shot's velocity in the string's own unit, in file order.
QList<double> velocitiesOf(const shots::ShotString &string)
{
    QList<double> velocities;
    for (const shots::Shot &shot : string.shots)
        velocities.append(shot.velocity);
    return velocities;
}

// Reads a sample from the samples folder under QUORVEL_TEST_DATA_DIR, which the build defines. A
// sample that cannot be opened ends the whole run through qFatal instead of failing a single row,
// so every data row can count on the bytes being there.
QByteArray sample(const QString &name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_DATA_DIR "/samples/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return file.readAll();
}

// The FIT format's CRC, written out bit by bit (polynomial 0xA001, reflected),
// independently of the reader's nibble table.
quint16 crc16(const QByteArray &bytes)
{
    // Starts from 0. For each byte, it XORs the byte into the low bits and then shifts right eight
    // times, folding in 0xA001 whenever the bit shifted out is 1. No final XOR is applied, so the
    // result is exactly the two bytes that file() appends low byte first.
    quint16 crc = 0;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// A FIT file made up here: definitions and data messages, header and CRCs.
class FitWriter
{
public:
    // One field of a definition: its field number and its size in bytes. data() writes each value
    // over exactly this many bytes, so a value wider than the size is cut to its low bytes.
    struct Field {
        quint8 number;
        quint8 size;
    };

    // Every field of the message of base type `baseType` (uint32 unless
    // given).
    void define(int local, quint16 global, const QList<Field> &fields, bool bigEndian = false,
                const QList<quint8> &developerSizes = {}, quint8 baseType = 0x86)
    {
        // Developer fields are declared only when sizes are given. The 0x20 bit of the record
        // header then announces a developer field list after the normal one.
        const bool developer = !developerSizes.isEmpty();
        // Record header: 0x40 marks a definition, and the low bits carry the local type, which
        // must be 0 to 15 because the per-type arrays have 16 slots. Example: local 2 with
        // developer fields gives 0x40 | 0x20 | 2 = 0x62.
        m_records.append(char(0x40 | (developer ? 0x20 : 0) | local));
        // A reserved zero byte, then the architecture byte. A 1 there announces big-endian fields,
        // and the next two bytes write the global number in that same order.
        m_records.append(char(0));
        m_records.append(char(bigEndian ? 1 : 0));
        m_records.append(bigEndian ? char(global >> 8) : char(global & 0xFF));
        m_records.append(bigEndian ? char(global & 0xFF) : char(global >> 8));
        // Field count, then three bytes a field: number, size and base type. The base type is the
        // same for every field, so one call cannot mix signed and unsigned fields.
        m_records.append(char(fields.size()));
        for (const Field &field : fields)
            m_records.append(char(field.number)).append(char(field.size)).append(char(baseType));
        if (developer) {
            // Developer field list: its count, then for each field a field number of 0, its size
            // and an index of 0. Only the sizes matter, since data() fills these bytes with
            // filler.
            m_records.append(char(developerSizes.size()));
            for (const quint8 size : developerSizes)
                m_records.append(char(0)).append(char(size)).append(char(0));
        }
        // The layout is kept per local type so that data() can lay out later messages. A second
        // define() with the same local number replaces the earlier layout.
        m_sizes[local] = fields;
        m_bigEndian[local] = bigEndian;
        // Reset before summing, so that redefining a local type does not add to its earlier
        // developer sizes. Example: sizes {3} give 3 filler bytes after each data message of that
        // type.
        m_developerBytes[local] = 0;
        for (const quint8 size : developerSizes)
            m_developerBytes[local] += size;
    }

    // A data message; `header` other than -1 replaces the normal header byte
    // (a compressed timestamp header).
    void data(int local, const QList<quint64> &values, int header = -1)
    {
        // A normal data header is just the local type. An overriding header byte is written as
        // given, while the layout still comes from `local`, so the caller must pass the local type
        // the compressed header encodes.
        m_records.append(char(header < 0 ? local : header));
        // Values go to fields by position and must not outnumber the fields defined for that local
        // type.
        for (int i = 0; i < values.size(); ++i) {
            const int size = m_sizes[local][i].size;
            for (int byte = 0; byte < size; ++byte) {
                // Byte order follows the definition. Example: a 4-byte field holding 300100
                // (0x00049444) is written 44 94 04 00 little-endian and 00 04 94 44 big-endian.
                const int shift = 8 * (m_bigEndian[local] ? size - 1 - byte : byte);
                m_records.append(char((values[i] >> shift) & 0xFF));
            }
        }
        // Filler bytes of the summed developer sizes follow the regular fields. The
        // developer-field row checks that the reader steps over them to reach the next shot.
        m_records.append(QByteArray(m_developerBytes[local], '\x5A'));
    }

    // Builds a 12-byte header, optionally a 2-byte header CRC, then the records, then a file CRC.
    // Byte 0 is the header's own length, 14 with the header CRC or 12 without. Bytes 4 to 7 hold
    // the records' length little-endian, counting neither the header nor the final CRC. Bytes 8 to
    // 11 spell ".FIT".
    QByteArray file(bool headerCrc = true) const
    {
        QByteArray header(12, '\0');
        header[0] = char(headerCrc ? 14 : 12);
        header[1] = char(0x20);
        qToLittleEndian<quint16>(2132, header.data() + 2);
        qToLittleEndian<quint32>(quint32(m_records.size()), header.data() + 4);
        header.replace(8, 4, ".FIT");
        // The header CRC covers only the first 12 bytes and is appended low byte first, making the
        // header as long as byte 0 announced.
        if (headerCrc) {
            const quint16 crc = crc16(header);
            header.append(char(crc & 0xFF)).append(char(crc >> 8));
        }
        QByteArray file = header + m_records;
        // The file CRC is taken over the header, including its own CRC when there is one, and over
        // every record.
        const quint16 crc = crc16(file);
        return file.append(char(crc & 0xFF)).append(char(crc >> 8));
    }

private:
    // Every record in the order the calls made them, with definitions and data messages
    // interleaved.
    QByteArray m_records;
    // Per local type 0 to 15: its fields, its byte order and its developer byte count, as the
    // latest define() left them. A type never defined has no fields and 0 developer bytes, so
    // data() on it writes the header byte alone; the undefined-local-type row relies on this.
    std::array<QList<Field>, 16> m_sizes;
    std::array<bool, 16> m_bigEndian{};
    std::array<int, 16> m_developerBytes{};
};

// A session file as the Xero writes one: file id, a session, the shots.
QByteArray fitSession(const QList<quint64> &speedsMmPerS, bool bigEndian = false)
{
    // Local 0 carries global 0 with a 1-byte and a 4-byte field. Local 1 carries global 387, whose
    // 2-byte field 3 holds the number of speeds. Local 2 carries global 388, one message a shot,
    // with the speed in field 0 in mm/s and a 3-byte developer field. The byte order applies to
    // locals 1 and 2 only. Example: 300100 is expected back as 300.1 m/s.
    FitWriter fit;
    fit.define(0, 0, {{0, 1}, {3, 4}});
    fit.data(0, {54, 12345});
    fit.define(1, 387, {{253, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 2}}, bigEndian);
    fit.data(1, {1000, 300000, 310000, 305000, quint64(speedsMmPerS.size())});
    fit.define(2, 388, {{253, 4}, {0, 4}, {1, 2}}, bigEndian, {3});
    // Each shot gets field 253 counting up from 1000, its speed, and field 1 numbering the shots
    // from 1.
    for (int i = 0; i < speedsMmPerS.size(); ++i)
        fit.data(2, {quint64(1000 + i), speedsMmPerS[i], quint64(i + 1)});
    return fit.file();
}

// A zip of the given parts, as a workbook is packed; the part named
// `bzip2Part` is stored and then marked as packed with bzip2 (zip method 12)
// in its local and its central header.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &parts, const QString &bzip2Part = {})
{
    // minizip writes to a real file, so the zip is built in a temporary folder and read back. The
    // folder is removed when the function returns, after its bytes have been read.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("book.zip")));
    zipFile zip = zipOpen(path.constData(), APPEND_STATUS_CREATE);
    for (const auto &[name, bytes] : parts) {
        // The part named as bzip2Part is stored uncompressed (method 0), so its bytes stay as
        // given once only the method number is changed. Every other part is deflated at the
        // fastest level.
        zipOpenNewFileInZip(zip, name.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0,
                            nullptr, name == bzip2Part ? 0 : Z_DEFLATED, Z_BEST_SPEED);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    QFile file(QString::fromUtf8(path));
    file.open(QIODevice::ReadOnly);
    QByteArray packed = file.readAll();
    // An empty bzip2Part stops the patch loops before their first pass, so the zip stays as
    // minizip wrote it.
    const QByteArray name = bzip2Part.toUtf8();
    // Signature, offset of the method, of the name's length, of the name.
    for (const auto &[signature, method, length, at] :
         {std::tuple{QByteArray("PK\x03\x04"), 8, 26, 30},
          std::tuple{QByteArray("PK\x01\x02"), 10, 28, 46}}) {
        // At each signature, the name is compared using its little-endian length, and on a match
        // only the method field becomes 12, leaving CRC and sizes those of the stored bytes. The
        // search resumes 4 bytes on, past the signature just found. Example: a local header at
        // offset i has its method at i+8, its name length at i+26 and its name from i+30.
        for (qsizetype i = packed.indexOf(signature); !name.isEmpty() && i >= 0;
             i = packed.indexOf(signature, i + 4)) {
            if (packed.mid(i + at, qFromLittleEndian<quint16>(packed.constData() + i + length)) ==
                name)
                qToLittleEndian<quint16>(12, packed.data() + i + method);
        }
    }
    return packed;
}

// One sheet, named One, whose relation id rId1 is resolved by kRelations to worksheets/sheet1.xml.
// Errors in that sheet are reported under the name One.
const QByteArray kWorkbook = QByteArrayLiteral(
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>");
const QByteArray kRelations =
    QByteArrayLiteral("<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                      "Target=\"worksheets/sheet1.xml\"/></Relationships>");

// A one-sheet workbook whose sheet is given as XML rows (inline strings).
QByteArray workbookWithSheet(const QByteArray &sheetData)
{
    // The three parts a one-sheet workbook needs here: workbook, relations and sheet. No shared
    // strings part is packed, so cells can only be inline strings or numbers, and a shared-string
    // index finds nothing.
    return zipOf({{QStringLiteral("xl/workbook.xml"), kWorkbook},
                  {QStringLiteral("xl/_rels/workbook.xml.rels"), kRelations},
                  {QStringLiteral("xl/worksheets/sheet1.xml"),
                   "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}});
}

// Writes cells as inline strings from column A, one letter per column, so at most 26 columns. An
// empty string leaves its cell out instead of writing an empty one. Example: inlineRow(4, {"2",
// "fast"}) gives cells A4 and B4.
QByteArray inlineRow(int row, const QStringList &cells)
{
    QByteArray xml = "<row r=\"" + QByteArray::number(row) + "\">";
    for (int column = 0; column < cells.size(); ++column) {
        if (cells[column].isEmpty())
            continue;
        xml += "<c r=\"" + QByteArray(1, char('A' + column)) + QByteArray::number(row) +
               "\" t=\"inlineStr\"><is><t>" + cells[column].toUtf8() + "</t></is></c>";
    }
    return xml + "</row>";
}

// A session's rows from `firstRow` (the sheet's rows before it empty): its
// title, its header and one row a shot.
QByteArray shotViewRows(const QStringList &speeds, const QString &unit = QStringLiteral("FPS"),
                        int firstRow = 1)
{
    // The title goes in column A of firstRow and the header in the next row. Each speed goes in
    // column B from firstRow + 2, numbered in column A. Example: firstRow 5 with one speed puts it
    // at B7, the cell the 1e308 row names.
    QByteArray rows =
        inlineRow(firstRow, {QStringLiteral("Test load")}) +
        inlineRow(firstRow + 1, {QStringLiteral("#"), QStringLiteral("Speed (%1)").arg(unit)});
    for (int i = 0; i < speeds.size(); ++i)
        rows += inlineRow(firstRow + 2 + i, {QString::number(i + 1), speeds[i]});
    return rows;
}

// The figures as the samples' table gives them, to two decimals.
void figuresMatch(const ShotString &string, double mean, double sd)
{
    // A figure matches when it lies within half a unit of the second decimal, with 1e-9 to absorb
    // floating-point error at the boundary. Example: a mean of 2781.03 accepts 2781.025 up to
    // 2781.035.
    const auto roundsTo = [](double value, double expected) {
        return std::fabs(value - expected) <= 0.005 + 1e-9;
    };
    // Statistics are taken on fps values, so metric strings are converted first, and the table's
    // figures are in fps for every row.
    const analysis::StringStatistics figures = analysis::stringStatistics(string.velocitiesFps());
    // A QVERIFY inside this helper returns from the helper only; the failure is still recorded,
    // and the calling test goes on.
    QVERIFY(figures.mean && figures.sd);
    QVERIFY2(roundsTo(*figures.mean, mean), qPrintable(QString::number(*figures.mean, 'f', 6)));
    QVERIFY2(roundsTo(*figures.sd, sd), qPrintable(QString::number(*figures.sd, 'f', 6)));
}

} // namespace

class TestBinaryImport : public QObject
{
    Q_OBJECT

private slots:
    // The samples' strings against the figures worked out from them (fps,
    // sample SD).
    void samples_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        // strings is the file's number of strings, index the one checked, metric whether that
        // string is in m/s, and shots its count of velocities.
        QTest::addColumn<int>("strings");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("metric");
        QTest::addColumn<int>("shots");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("sd");

        const QString xlsx = QStringLiteral("Shotview_i.xlsx");
        const QString xls = QStringLiteral("Shotview_a.xls");
        const QString fit = QStringLiteral("06-18-2024_15-47-11.fit");
        QTest::newRow("xlsx first sheet")
            << xlsx << "shotview-xlsx" << 14 << 0 << "108 eldm" << false << 77 << 2781.03 << 8.66;
        QTest::newRow("xlsx second sheet")
            << xlsx << "shotview-xlsx" << 14 << 1 << "105 hybrid 31.0gt" << false << 20 << 2790.57
            << 18.67;
        QTest::newRow("xls first sheet")
            << xls << "shotview-xls" << 7 << 0 << "Gewehrpatrone, 40,0 gr" << true << 3 << 1061.13
            << 8.07;
        // The same session as Shotview_a.csv.
        QTest::newRow("xls second sheet")
            << xls << "shotview-xls" << 7 << 1 << "Marlin,.357, 15,3grs W296, 158,0 gr" << true
            << 10 << 1555.54 << 59.18;
        // The FIT session carries no label, so an empty QString is expected.
        QTest::newRow("fit") << fit << "xero-fit" << 1 << 0 << QString() << true << 10 << 888.90
                             << 38.83;
    }

    void samples()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(int, strings);
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(bool, metric);
        QFETCH(int, shots);
        QFETCH(double, mean);
        QFETCH(double, sd);

        // readShotBytes takes the bytes and a file name, and the row's format must be recognised.
        // When it is not, the reader's error is printed.
        const ShotFile read = readShotBytes(sample(file), file);
        QVERIFY2(read.isValid(), qPrintable(read.error));
        QCOMPARE(read.format, format);
        QCOMPARE(read.strings.size(), strings);
        const ShotString &string = read.strings[index];
        QCOMPARE(string.label, label);
        // metric decides the unit the string keeps; the figures are still compared in fps.
        QCOMPARE(string.unit, metric ? SpeedUnit::Mps : SpeedUnit::Fps);
        QCOMPARE(velocitiesOf(string).size(), shots);
        // Each velocity of a sample must be read, with no shot left out.
        QCOMPARE(string.skipped, 0);
        figuresMatch(string, mean, sd);
    }

    // What the files state about themselves, in their own unit: ShotView its
    // rounded mean, population SD and spread; the Xero its mean and spread.
    void statedFigures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("sd"); // -1: not stated
        QTest::addColumn<double>("es");
        // population tells which SD the file states. For the FIT row it is false, since no SD is
        // stated at all.
        QTest::addColumn<bool>("population");

        QTest::newRow("xlsx") << "Shotview_i.xlsx" << 0 << 2781.0 << 8.6 << 36.9 << true;
        QTest::newRow("xls, decimal commas")
            << "Shotview_a.xls" << 1 << 474.1 << 17.1 << 62.8 << true;
        QTest::newRow("fit") << "06-18-2024_15-47-11.fit" << 0 << 270.937 << -1.0
                             << 289.885 - 253.934 << false;
    }

    void statedFigures()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(double, mean);
        QFETCH(double, sd);
        QFETCH(double, es);
        QFETCH(bool, population);

        const ShotFile read = readShotBytes(sample(file), file);
        QVERIFY2(read.isValid(), qPrintable(read.error));
        const std::optional<shots::StatedFigures> stated = read.strings[index].stated;
        QVERIFY(stated);
        QVERIFY(stated->mean);
        // QCOMPARE on doubles compares fuzzily, so stated values such as 2781.0 match as written.
        QCOMPARE(*stated->mean, mean);
        // An sd of -1 in the table requires that no SD is stated.
        QCOMPARE(stated->sd.has_value(), sd >= 0);
        if (sd >= 0)
            QCOMPARE(*stated->sd, sd);
        QVERIFY(stated->es);
        // The expected spread is a difference computed in double and not exact, hence the 1e-9
        // tolerance instead of QCOMPARE.
        QVERIFY(std::fabs(*stated->es - es) < 1e-9);
        QCOMPARE(stated->sdIsPopulation, population);
        QVERIFY2(read.strings[index].remarks.isEmpty(),
                 qPrintable(read.strings[index].remarks.join(QLatin1Char('\n'))));
    }

    // Every sheet of the workbook, in the workbook's order: the sessions'
    // shot counts as the sheets list them.
    void workbookSheetOrder()
    {
        // With an empty file name, the format is expected to be found from the bytes alone.
        const ShotFile read = readShotBytes(sample(QStringLiteral("Shotview_i.xlsx")), {});
        QVERIFY2(read.isValid(), qPrintable(read.error));
        // File-level remarks must be empty, as well as each string's own remarks checked below.
        QVERIFY(read.remarks.isEmpty());
        QList<int> counts;
        for (const ShotString &string : read.strings) {
            counts << int(velocitiesOf(string).size());
            QVERIFY(string.stated && string.stated->mean && string.stated->sd && string.stated->es);
            QVERIFY2(string.remarks.isEmpty(), qPrintable(string.remarks.join(QLatin1Char(' '))));
        }
        // One count a sheet, 14 in all, in the workbook's sheet order.
        QCOMPARE(counts, (QList<int>{77, 20, 40, 5, 5, 5, 5, 25, 39, 1, 3, 3, 3, 5}));
        QCOMPARE(read.strings[8].label, QStringLiteral("155gr SMK. 44.5gr 2520"));
    }

    // Files made here that read, each exercising a part of the format.
    void madeFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("format");
        // velocities are in the string's own unit; skipped is how many shots the reader is
        // expected to leave out.
        QTest::addColumn<QList<double>>("velocities");
        QTest::addColumn<int>("skipped");

        // 0xFFFFFFFF in a uint32 field is the invalid marker and counts as one skipped shot, not
        // as a speed. The 3 developer bytes after each shot must be stepped over for the next shot
        // to read. 300100 mm/s reads as 300.1 m/s.
        QTest::newRow("fit, little-endian, developer fields")
            << fitSession({300100, 0xFFFFFFFF, 305500}) << "xero-fit" << QList<double>{300.1, 305.5}
            << 1;
        QTest::newRow("fit, big-endian") << fitSession({301000, 302250}, true) << "xero-fit"
                                         << QList<double>{301.0, 302.25} << 0;
        // A speed of 0 is skipped like the invalid marker, leaving two velocities.
        QTest::newRow("fit, a speed of 0")
            << fitSession({300100, 0, 305500}) << "xero-fit" << QList<double>{300.1, 305.5} << 1;
        {
            // The invalid marker of a signed and of a "z" field: no shot.
            FitWriter fit;
            // The invalid marker of sint32 is 0x7FFFFFFF, and that of uint32z is 0, so each local
            // type yields one shot and one skip. No file id or session message comes before them.
            fit.define(0, 388, {{0, 4}}, false, {}, 0x85); // sint32
            fit.data(0, {300100});
            fit.data(0, {0x7FFFFFFF});
            fit.define(1, 388, {{0, 4}}, false, {}, 0x8C); // uint32z
            fit.data(1, {0});
            fit.data(1, {305500});
            QTest::newRow("fit, invalid markers of other base types")
                << fit.file() << "xero-fit" << QList<double>{300.1, 305.5} << 2;
        }
        {
            // A shot after a compressed timestamp header (local type 2 in
            // bits 5-6) and a 12-byte header without CRC.
            FitWriter fit;
            fit.define(2, 388, {{0, 4}});
            fit.data(2, {299000});
            // 0x80 | (2 << 5) | 7 = 0xC7: bit 7 marks a compressed timestamp header, bits 5-6 give
            // local type 2, and the low five bits a time offset of 7. Passing local 2 lets data()
            // take the speed's layout from that type's definition.
            fit.data(2, {298000}, 0x80 | (2 << 5) | 7);
            // file(false) writes the 12-byte header with no header CRC, which the reader must
            // accept.
            QTest::newRow("fit, compressed timestamp")
                << fit.file(false) << "xero-fit" << QList<double>{299.0, 298.0} << 0;
        }
        // The empty speed and the 0 speed are both skipped. The decimal comma in "2790,5" is
        // expected to read as 2790.5.
        QTest::newRow("xlsx, inline strings, empty and 0 speeds")
            << workbookWithSheet(shotViewRows({QStringLiteral("2800.5"), QString(),
                                               QStringLiteral("0"), QStringLiteral("2790,5")}))
            << "shotview-xlsx" << QList<double>{2800.5, 2790.5} << 2;
        // Speeds come as number cells, with <v> and no type, instead of inline strings. A header
        // row alone, without a title row, is still expected to mark a session.
        QTest::newRow("xlsx, number cells")
            << workbookWithSheet(
                   inlineRow(1, {QStringLiteral("#"), QStringLiteral("Speed (FPS)")}) +
                   "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2801.25</v>"
                   "</c></row>")
            << "shotview-xlsx" << QList<double>{2801.25} << 0;
    }

    void madeFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, format);
        QFETCH(QList<double>, velocities);
        QFETCH(int, skipped);

        // Each made file must give exactly one string whose velocities equal the list, element for
        // element.
        const ShotFile read = readShotBytes(content, QStringLiteral("made"));
        QVERIFY2(read.isValid(), qPrintable(read.error));
        QCOMPARE(read.format, format);
        QCOMPARE(read.strings.size(), 1);
        QCOMPARE(velocitiesOf(read.strings[0]), velocities);
        QCOMPARE(read.strings[0].skipped, skipped);
    }

    // Damaged files and files of another kind: refused with the reason,
    // never read in part.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");

        // Each copy of the real FIT sample below changes one thing only.
        const QByteArray fit = sample(QStringLiteral("06-18-2024_15-47-11.fit"));
        // 200 bytes are fewer than the header announces.
        QTest::newRow("fit cut short") << fit.left(200) << "cut short";
        // Dropping the final two CRC bytes leaves the file short of the length the header states.
        QTest::newRow("fit without its CRC") << fit.chopped(2) << "cut short";
        QByteArray badShot = fit;
        // Flipping one bit at byte 250, inside the records, keeps every length intact, so only the
        // file CRC can catch it.
        badShot[250] = char(badShot[250] ^ 0x01);
        QTest::newRow("fit with a changed byte") << badShot << "CRC is wrong";
        QByteArray badHeader = fit;
        // In the sample's 14-byte header, byte 12 is the first byte of the header CRC.
        badHeader[12] = char(badHeader[12] ^ 0xFF);
        QTest::newRow("fit header CRC") << badHeader << "header's CRC";
        QByteArray badHeaderSize = fit;
        // A header size of 3 is neither 12 nor 14.
        badHeaderSize[0] = char(3);
        QTest::newRow("fit header size") << badHeaderSize << "header size";
        {
            // A well-formed file with no message of global type 388: local 1 carries global 20
            // with a time and a speed, which must not be taken for a shot.
            FitWriter activity;
            activity.define(0, 0, {{0, 1}, {3, 4}});
            activity.data(0, {4, 1});
            activity.define(1, 20, {{253, 4}, {6, 2}}); // records: time and speed
            activity.data(1, {1, 5000});
            QTest::newRow("fit activity") << activity.file() << "no chronograph shots";
        }
        // One short of the invalid marker is a speed, and no velocity.
        QTest::newRow("fit speed 0xFFFFFFFE") << fitSession({300100, 0xFFFFFFFE})
                                              << "4.29497e+06 m/s is not a velocity (0.03048 to "
                                                 "3048 m/s)";
        // A speed of 1 in mm/s units is 0.001 m/s, below the lower bound of 0.03048 m/s (0.1 fps).
        QTest::newRow("fit speed of a micrometre a second")
            << fitSession({1}) << "0.001 m/s is not a velocity";
        {
            FitWriter fit;
            fit.define(0, 388, {{0, 4}}, false, {}, 0x85); // sint32
            // -300100 is stored as its 32-bit two's complement and read back by the sint32 field
            // as -300.1 m/s.
            fit.data(0, {quint32(-300100)});
            QTest::newRow("fit speed below 0") << fit.file() << "-300.1 m/s is not a velocity";
        }
        {
            FitWriter undefined;
            undefined.define(0, 388, {{0, 4}});
            // Local type 3 is never defined, so the message is just its header byte 3.
            undefined.data(3, {});
            QTest::newRow("fit undefined local type") << undefined.file() << "never defined";
        }
        {
            // A definition that runs past the records the header announces.
            FitWriter cut;
            cut.define(0, 388, {{0, 4}, {1, 2}});
            QByteArray file = cut.file();
            // The file is 14 header bytes, a 12-byte definition (6 fixed bytes and 3 a field) and
            // 2 CRC bytes. Removing the CRC and 4 more bytes leaves a definition claiming two
            // fields with only 2 bytes of field list behind it.
            file.chop(2 + 4);
            // The records' length (8), the header CRC and the file CRC are all set again, so the
            // overrunning definition is the only thing wrong with the file.
            qToLittleEndian<quint32>(quint32(file.size() - 14), file.data() + 4);
            qToLittleEndian<quint16>(crc16(file.left(12)), file.data() + 12);
            const quint16 crc = crc16(file);
            file.append(char(crc & 0xFF)).append(char(crc >> 8));
            QTest::newRow("fit record past the end") << file << "runs past the end";
        }

        const QByteArray xls = sample(QStringLiteral("Shotview_a.xls"));
        // 10000 bytes leave the workbook's sectors incomplete; 512 bytes hold only the compound
        // file's header.
        QTest::newRow("xls cut short") << xls.left(10000) << "cut short";
        QTest::newRow("xls header only") << xls.left(512) << "cut short";
        QByteArray noWorkbook = xls;
        // The stream's name is stored in UTF-16LE in the directory, and changing its W to X hides
        // it. The 15 bytes are the eight characters without the last one's zero byte.
        noWorkbook.replace(QByteArray("W\0o\0r\0k\0b\0o\0o\0k", 15),
                           QByteArray("X\0o\0r\0k\0b\0o\0o\0k", 15));
        QTest::newRow("xls without a workbook stream") << noWorkbook << "no Workbook stream";
        QByteArray loop = xls;
        // The workbook's second sector points back to its first.
        qToLittleEndian<quint32>(2, loop.data() + 512 + 512 + 3 * 4);
        QTest::newRow("xls sector loop") << loop << "cut short or damaged";

        // A zip without xl/workbook.xml is refused by that part's name instead of being read as a
        // workbook.
        QTest::newRow("zip that is no workbook")
            << zipOf({{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                      {QStringLiteral("content.xml"), "<office/>"}})
            << "no part xl/workbook.xml";
        // The <t> element is closed by </is>, so the sheet's XML is not well-formed.
        QTest::newRow("xlsx broken sheet XML")
            << workbookWithSheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</is></c>")
            << "not well-formed";
        // "fast" is the second speed, at B4 after the title and header rows.
        QTest::newRow("xlsx speed not a number")
            << workbookWithSheet(shotViewRows({QStringLiteral("2800.5"), QStringLiteral("fast")}))
            << "sheet \"One\", cell B4: \"fast\" is not a velocity";
        // The cell as the sheet names it, past rows left empty.
        QTest::newRow("xlsx speed 1e308")
            << workbookWithSheet(shotViewRows({QStringLiteral("1e308")}, QStringLiteral("FPS"), 5))
            << "sheet \"One\", cell B7: 1e+308 fps is not a velocity (0.1 to 10000 fps)";
        // MPS in the header puts the bounds in m/s: 3048 m/s is 10000 fps times 0.3048, and
        // 0.03048 m/s is 0.1 fps.
        QTest::newRow("xlsx speed 4000 m/s")
            << workbookWithSheet(shotViewRows({QStringLiteral("900"), QStringLiteral("4000")},
                                              QStringLiteral("MPS")))
            << "cell B4: 4000 m/s is not a velocity (0.03048 to 3048 m/s)";
        // The number 1E-7 is echoed as 1e-07 in the reason.
        QTest::newRow("xlsx number cell 1e-7")
            << workbookWithSheet(
                   inlineRow(1, {QStringLiteral("#"), QStringLiteral("Speed (FPS)")}) +
                   "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>1E-7</v></c></row>")
            << "cell B2: 1e-07 fps is not a velocity";
        // Only xl/workbook.xml is patched to method 12, and the reason must name that part.
        QTest::newRow("xlsx part packed with bzip2")
            << zipOf({{QStringLiteral("xl/workbook.xml"), kWorkbook},
                      {QStringLiteral("xl/_rels/workbook.xml.rels"), kRelations}},
                     QStringLiteral("xl/workbook.xml"))
            << "the part xl/workbook.xml uses an unsupported compression (bzip2)";
        // The header row has no speed column, so the one sheet is no session and the file is
        // refused as a whole.
        QTest::newRow("xlsx without a session")
            << workbookWithSheet(
                   inlineRow(1, {QStringLiteral("Charge"), QStringLiteral("Weight")}) +
                   inlineRow(2, {QStringLiteral("1"), QStringLiteral("24.1")}))
            << "none of its sheets is a ShotView session";
        // A shared-string cell with index 7, in a workbook that packs no shared strings part.
        QTest::newRow("xlsx shared string out of range")
            << workbookWithSheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>")
            << "cell A1 in row 1 is broken";
        // 80 MB of zeros deflate to about 80 kB.
        QTest::newRow("xlsx zip bomb")
            << zipOf({{QStringLiteral("xl/workbook.xml"), QByteArray(80 << 20, ' ')}})
            << "the part xl/workbook.xml unpacks to more than Quorvel reads (64 MB)";
        {
            // Five sheets of one part of 60 MB: no part beyond its bound,
            // all of them together beyond theirs (refused before a sheet is
            // read, from the sizes the zip declares).
            QByteArray workbook = "<workbook xmlns:r=\"r\"><sheets>";
            // All five sheets use rId1, so each is the same part of 60 MB plus its XML. That is
            // under the 64 MB bound for one part, while five reads of it come to over 300 MB,
            // beyond the 256 MB bound for all parts together.
            for (int i = 1; i <= 5; ++i)
                workbook += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" +
                            QByteArray::number(i) + "\" r:id=\"rId1\"/>";
            workbook += "</sheets></workbook>";
            QTest::newRow("xlsx parts together beyond the bound")
                << zipOf({{QStringLiteral("xl/workbook.xml"), workbook},
                          {QStringLiteral("xl/_rels/workbook.xml.rels"), kRelations},
                          {QStringLiteral("xl/worksheets/sheet1.xml"),
                           "<worksheet><sheetData/></worksheet>" + QByteArray(60 << 20, ' ')}})
                << "cannot be read: the workbook's parts together unpack to more than Quorvel "
                   "reads (256 MB)";
        }
    }

    void refused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);

        // Each row must fail with no strings at all, and the error must contain the row's reason;
        // otherwise the full error is printed.
        const ShotFile read = readShotBytes(content, QStringLiteral("damaged"));
        QVERIFY(!read.isValid());
        QVERIFY(read.strings.isEmpty());
        QVERIFY2(read.error.contains(reason), qPrintable(read.error));
    }
};

// No application object is created; every test here only reads bytes.
QTEST_APPLESS_MAIN(TestBinaryImport)
#include "tst_binaryimport.moc"
