#include "importers/Reader.h"

#include <QFile>
#include <QFileInfo>

namespace importers
{

// The registration list: each reader's file defines its Reader.
extern const Reader kQuorvelCsvReader;
extern const Reader kShotViewCsvReader;
extern const Reader kLabRadarReader;
extern const Reader kMagnetoSpeedReader;
extern const Reader kShotMarkerReader;
extern const Reader kPlainListReader;
// The workbook and FIT readers join here:
// extern const Reader kShotViewXlsxReader;
// extern const Reader kShotViewXlsReader;
// extern const Reader kXeroFitReader;

const QList<const Reader *> &readers()
{
    static const QList<const Reader *> all = {
        &kQuorvelCsvReader, &kShotViewCsvReader, &kLabRadarReader, &kMagnetoSpeedReader,
        &kShotMarkerReader,
        // &kShotViewXlsxReader, &kShotViewXlsReader, &kXeroFitReader,
        // The list last: it only takes files of nothing but numbers.
        &kPlainListReader};
    return all;
}

ImportedFile importBytes(const QByteArray &content, const QString &fileName)
{
    const Reader *best = nullptr;
    int bestScore = 0;
    QStringList tried;
    for (const Reader *reader : readers()) {
        tried << QString::fromUtf8(reader->title);
        const int score = reader->match(content);
        if (score > bestScore) {
            best = reader;
            bestScore = score;
        }
    }
    if (!best) {
        ImportedFile refused;
        refused.error = QStringLiteral("%1 is none of the formats Quorvel reads (tried: %2)")
                            .arg(fileName, tried.join(QStringLiteral(", ")));
        return refused;
    }
    ImportedFile file = best->read(content);
    file.format = QString::fromUtf8(best->name);
    file.formatTitle = QString::fromUtf8(best->title);
    if (!file.isValid())
        file.error = QStringLiteral("%1 starts as a %2 but cannot be read: %3")
                         .arg(fileName, file.formatTitle, file.error);
    return file;
}

namespace
{

// Larger than any chronograph's export (a million-shot list is 7 MB).
constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;

// The file's bytes, or why there are none. The one place a file is read, so
// that a bounded, interruptible read can take its place.
QByteArray readBytes(const QString &path, QString &error)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("%1 does not exist").arg(path);
        return {};
    }
    if (!info.isFile()) {
        error = QStringLiteral("%1 is not a file").arg(path);
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return {};
    }
    if (file.size() > kMaxFileBytes) {
        error = QStringLiteral("%1 is larger than any chronograph's file").arg(path);
        return {};
    }
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        error = QStringLiteral("%1 is larger than any chronograph's file").arg(path);
        return {};
    }
    return bytes;
}

} // namespace

ImportedFile importFile(const QString &path)
{
    QString error;
    const QByteArray bytes = readBytes(path, error);
    if (!error.isEmpty()) {
        ImportedFile refused;
        refused.error = error;
        return refused;
    }
    return importBytes(bytes, path);
}

} // namespace importers
