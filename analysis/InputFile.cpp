#include "analysis/InputFile.h"

#include "platform/SafeFile.h"

#include <QCryptographicHash>

namespace analysis
{

QString sizeText(qint64 bytes)
{
    return platform::sizeText(bytes);
}

InputFile readInputFile(const QString &path, const std::function<bool()> &stop)
{
    platform::FileContent file = platform::readRegularFile(path, kInputFileLimit, stop);
    return {std::move(file.bytes), file.error, file.interrupted};
}

QString contentKey(const QByteArray &content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

} // namespace analysis
