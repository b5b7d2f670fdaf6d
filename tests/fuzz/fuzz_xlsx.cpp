// Fuzz target: the reader of ShotView's .xlsx workbooks (minizip from memory,
// bounded inflating, the XML read with QXmlStreamReader).
//
// Input: byte 0 chooses the mode. Bit 0 clear: the rest is the whole file.
// Bit 0 set: the rest is the workbook's parts, separated by 0xFF bytes (which
// UTF-8 never holds): xl/workbook.xml, xl/_rels/workbook.xml.rels,
// xl/sharedStrings.xml, then xl/worksheets/sheet1.xml, sheet2.xml, ...; the
// target packs them into a zip, so that changes reach the XML instead of
// failing the zip's checksums. What must hold: see ImportCheck.h.

#include "ImportCheck.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <zip.h>

namespace importers
{
extern const Reader kShotViewXlsxReader;
}

namespace
{

QString partName(qsizetype index)
{
    switch (index) {
    case 0:
        return QStringLiteral("xl/workbook.xml");
    case 1:
        return QStringLiteral("xl/_rels/workbook.xml.rels");
    case 2:
        return QStringLiteral("xl/sharedStrings.xml");
    default:
        return QStringLiteral("xl/worksheets/sheet%1.xml").arg(index - 2);
    }
}

// The parts packed into a zip file (in memory where /dev/shm is there).
QByteArray packed(const QList<QByteArray> &parts)
{
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/fuzz_xlsx-XXXXXX")
                                 : QString());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("book.xlsx")));
    zipFile zip = zipOpen(path.constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        zipOpenNewFileInZip(zip, partName(i).toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0,
                            nullptr, 0, 0); // stored: fast to pack
        zipWriteInFileInZip(zip, parts[i].constData(), unsigned(parts[i].size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || !(data[0] & 1)) {
        fuzzcheck::checkReader(importers::kShotViewXlsxReader, data, size);
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    const QList<QByteArray> parts = rest.split('\xFF');
    if (parts.size() > 64)
        return 0;
    const QByteArray file = packed(parts);
    fuzzcheck::checkReader(importers::kShotViewXlsxReader,
                           reinterpret_cast<const uint8_t *>(file.constData()),
                           size_t(file.size()));
    return 0;
}
