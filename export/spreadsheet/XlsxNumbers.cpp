/*
 * Rewrites a finished .xlsx in place. readEntries loads every zip entry into memory with its name,
 * dates and attributes. tidyNumbersInXml then rewrites the numbers in the worksheet and chart XML
 * parts, and writeEntries writes all entries, in the order read, to a new archive at the same
 * path. The read must finish before the write starts, because zipOpen with APPEND_STATUS_CREATE
 * creates the file anew over the old one. A number changes only when its text is exactly what
 * writerText prints for the value it parses to.
 */
#include "export/spreadsheet/XlsxNumbers.h"

#include <QFile>
#include <QRegularExpression>
#include <charconv>
#include <unzip.h>
#include <vector>
#include <zip.h>

namespace spreadsheet
{

namespace
{

// How the writer prints a number (its "%.16G"), whatever the process locale.
QByteArray writerText(double value)
{
    char text[40];
    // Precision 16 in general format matches printf's %.16G apart from case: the double nearest
    // 8.2 prints as 8.199999999999999, and 1e-07 becomes 1E-07 after toUpper.
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    return QByteArray(text, result.ptr - text).toUpper();
}

// The parts that hold numbers: worksheets and the charts' caches.
bool holdsNumbers(const QByteArray &name)
{
    // Relationship parts such as xl/worksheets/_rels/sheet1.xml.rels end in .rels and are skipped,
    // while xl/worksheets/sheet1.xml and xl/charts/chart1.xml are tidied.
    return (name.startsWith("xl/worksheets/") || name.startsWith("xl/charts/")) &&
           name.endsWith(".xml");
}

struct Entry {
    QByteArray name;
    // Kept so that the rewrite can carry over each entry's date and external attributes.
    unz_file_info info{};
    QByteArray data;
};

bool readEntries(const QByteArray &path, std::vector<Entry> *entries)
{
    unzFile in = unzOpen(path.constData());
    if (!in)
        return false;
    bool ok = unzGoToFirstFile(in) == UNZ_OK;
    while (ok) {
        Entry entry;
        char name[1024];
        ok = unzGetCurrentFileInfo(in, &entry.info, name, sizeof name, nullptr, 0, nullptr, 0) ==
                 UNZ_OK &&
             unzOpenCurrentFile(in) == UNZ_OK;
        if (!ok)
            break;
        entry.name = name;
        // The buffer is sized from the entry's stated uncompressed size, and the read counts only
        // if it fills that buffer exactly; an empty entry is not read at all.
        entry.data.resize(qsizetype(entry.info.uncompressed_size));
        const int read = entry.data.isEmpty() ? 0
                                              : unzReadCurrentFile(in, entry.data.data(),
                                                                   unsigned(entry.data.size()));
        ok = unzCloseCurrentFile(in) == UNZ_OK && read == entry.data.size();
        if (ok)
            entries->push_back(std::move(entry));
        // After a failure next stays UNZ_OK, so the loop does not break here; ok is already false
        // and ends the loop, and the caller gets false with the entries read so far.
        const int next = ok ? unzGoToNextFile(in) : UNZ_OK;
        if (next == UNZ_END_OF_LIST_OF_FILE)
            break;
        ok = ok && next == UNZ_OK;
    }
    unzClose(in);
    return ok;
}

bool writeEntries(const QByteArray &path, const std::vector<Entry> &entries)
{
    zipFile out = zipOpen(path.constData(), APPEND_STATUS_CREATE);
    if (!out)
        return false;
    bool ok = true;
    for (const Entry &entry : entries) {
        zip_fileinfo info{};
        info.dosDate = entry.info.dosDate;
        // The date is copied field by field because minizip's read and write date structs are
        // different types.
        info.tmz_date.tm_sec = entry.info.tmu_date.tm_sec;
        info.tmz_date.tm_min = entry.info.tmu_date.tm_min;
        info.tmz_date.tm_hour = entry.info.tmu_date.tm_hour;
        info.tmz_date.tm_mday = entry.info.tmu_date.tm_mday;
        info.tmz_date.tm_mon = entry.info.tmu_date.tm_mon;
        info.tmz_date.tm_year = entry.info.tmu_date.tm_year;
        info.external_fa = entry.info.external_fa;
        // Every entry is recompressed with deflate at the default level, with no extra field or
        // comment.
        ok = zipOpenNewFileInZip(out, entry.name.constData(), &info, nullptr, 0, nullptr, 0,
                                 nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK &&
             zipWriteInFileInZip(out, entry.data.constData(), unsigned(entry.data.size())) ==
                 ZIP_OK &&
             zipCloseFileInZip(out) == ZIP_OK;
        if (!ok)
            break;
    }
    // zipClose runs even after a failed entry so that the handle is released; either failure makes
    // the result false.
    return zipClose(out, nullptr) == ZIP_OK && ok;
}

} // namespace

QByteArray shortestNumberText(double value)
{
    if (value == 0.0)
        return QByteArrayLiteral("0"); // also for -0.0, as the writer prints it
    char text[40];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, so
    // 8.199999999999999 from the file comes out as 8.2.
    const auto result = std::to_chars(text, text + sizeof text, value);
    QByteArray shortest(text, result.ptr - text);
    return shortest.replace('e', 'E');
}

QByteArray tidyNumbersInXml(const QByteArray &xml)
{
    // Group 2 is the text between <v> and </v> or between <c:v> and </c:v>. Positions are QString
    // indices, so unchanged spans are cut from the same decoded text and encoded back to UTF-8.
    static const QRegularExpression value(QStringLiteral("(<(?:c:)?v>)([^<]+)(</(?:c:)?v>)"));
    const QString text = QString::fromUtf8(xml);
    QByteArray result;
    result.reserve(xml.size());
    qsizetype done = 0;
    for (const QRegularExpressionMatch &match : value.globalMatch(text)) {
        const QByteArray number = match.captured(2).toLatin1();
        double parsed = 0;
        const char *end = number.constData() + number.size();
        // from_chars must consume the whole text. For example, <v>0.5000</v> parses to 0.5, but
        // writerText gives 0.5, so the text is kept as it is.
        const auto read = std::from_chars(number.constData(), end, parsed);
        // Only a number exactly as the writer prints it; text stays.
        if (read.ec != std::errc() || read.ptr != end || writerText(parsed) != number)
            continue;
        result += text.mid(done, match.capturedStart(2) - done).toUtf8();
        result += shortestNumberText(parsed);
        done = match.capturedEnd(2);
    }
    result += text.mid(done).toUtf8();
    return result;
}

bool tidyXlsxNumbers(const QString &path, QString *error)
{
    // Encoded as the file system expects it, for the C zip API.
    const QByteArray name = QFile::encodeName(path);
    std::vector<Entry> entries;
    if (!readEntries(name, &entries)) {
        if (error)
            *error = QStringLiteral("The written workbook cannot be read back.");
        return false;
    }
    for (Entry &entry : entries) {
        if (holdsNumbers(entry.name))
            entry.data = tidyNumbersInXml(entry.data);
    }
    if (!writeEntries(name, entries)) {
        if (error)
            *error = QStringLiteral("The workbook cannot be written.");
        return false;
    }
    return true;
}

} // namespace spreadsheet
