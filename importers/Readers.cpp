#include "importers/Reader.h"

namespace importers
{

// The registration list: each reader's file defines its Reader.
// extern const Reader kQuorvelCsvReader; ...
extern const Reader kShotViewXlsxReader;
extern const Reader kShotViewXlsReader;
extern const Reader kXeroFitReader;

const QList<const Reader *> &readers()
{
    static const QList<const Reader *> all = {&kShotViewXlsxReader, &kShotViewXlsReader,
                                              &kXeroFitReader};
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
    return file;
}

} // namespace importers
