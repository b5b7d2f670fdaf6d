/*
 * Thin wrappers that shape the platform file reader's result and a SHA-256 hash into the analysis
 * types.
 */
#include "analysis/InputFile.h"

#include "platform/SafeFile.h"

#include <QCryptographicHash>

#include <algorithm>

namespace analysis
{

QString sizeText(qint64 bytes)
{
    return platform::sizeText(bytes);
}

InputFile readInputFile(const QString &path, const std::function<bool()> &stop, qint64 limit)
{
    // A caller's limit can only lower the cap, never raise it above kInputFileLimit.
    platform::FileContent file =
        platform::readRegularFile(path, std::min(limit, kInputFileLimit), stop);
    return {std::move(file.bytes), file.error, file.interrupted};
}

QString contentKey(const QByteArray &content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

} // namespace analysis
