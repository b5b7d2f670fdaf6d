#include "importers/Reader.h"

#include "importers/Readings.h"
#include "importers/TextInput.h"
#include "platform/SafeFile.h"

namespace importers
{

// The registration list: each reader's file defines its Reader.
extern const Reader kQuorvelCsvReader;
extern const Reader kShotViewCsvReader;
extern const Reader kShotViewXlsxReader;
extern const Reader kShotViewXlsReader;
extern const Reader kXeroFitReader;
extern const Reader kLabRadarReader;
extern const Reader kMagnetoSpeedReader;
extern const Reader kShotMarkerReader;
extern const Reader kPlainListReader;

namespace
{

// Blanks, line ends, NUL bytes and byte-order marks only, as a text reader
// decodes them.
bool isBlank(const QByteArray &content)
{
    // Most files show a byte of something else at once, without decoding.
    for (const char byte : content) {
        if (!QByteArrayView("\t\n\v\f\r \0\xEF\xBB\xBF\xFE\xFF", 12).contains(byte))
            return false;
    }
    for (const QChar c : decodeText(content)) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

const QList<const Reader *> &readers()
{
    static const QList<const Reader *> all = {
        &kQuorvelCsvReader, &kShotViewCsvReader, &kShotViewXlsxReader, &kShotViewXlsReader,
        &kXeroFitReader, &kLabRadarReader, &kMagnetoSpeedReader, &kShotMarkerReader,
        // The list last: it only takes files of nothing but numbers.
        &kPlainListReader};
    return all;
}

namespace
{

shots::ShotFile readWithSurestReader(const QByteArray &content, const QString &fileName)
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
        QString why = QStringLiteral("%1 is none of the formats Quorvel reads").arg(fileName);
        if (content.isEmpty())
            why += QStringLiteral(": the file is empty");
        else if (isBlank(content))
            why += QStringLiteral(": the file holds nothing but blanks");
        else
            why += QStringLiteral(" (tried: %1)").arg(tried.join(QStringLiteral(", ")));
        return refused(why);
    }
    shots::ShotFile file = best->read(content);
    file.format = QString::fromUtf8(best->name);
    file.formatTitle = QString::fromUtf8(best->title);
    if (!file.isValid())
        file.error = QStringLiteral("%1 starts as a %2 but cannot be read: %3")
                         .arg(fileName, file.formatTitle, file.error);
    // A reader whose format does not number its strings leaves them at 0:
    // they are numbered by their place in the file.
    for (qsizetype i = 0; i < file.strings.size(); ++i) {
        if (file.strings[i].number == 0)
            file.strings[i].number = int(i) + 1;
    }
    return file;
}

} // namespace

shots::ShotFile readShotBytes(const QByteArray &content, const QString &fileName)
{
    shots::ShotFile file = readWithSurestReader(content, fileName);
    file.contentKey = shots::contentKey(content);
    return file;
}

shots::ShotFile readShotFile(const QString &path, const std::function<bool()> &stop)
{
    const platform::FileContent input = platform::readRegularFile(path, kMaxInputFileBytes, stop);
    if (!input.error.isEmpty()) {
        shots::ShotFile file =
            refused(QStringLiteral("%1 cannot be read: %2").arg(path, input.error));
        file.interrupted = input.interrupted;
        file.path = path;
        return file;
    }
    shots::ShotFile file = readShotBytes(input.bytes, path);
    file.path = path;
    return file;
}

} // namespace importers
