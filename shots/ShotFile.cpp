#include "shots/ShotFile.h"

#include <QCryptographicHash>

namespace shots
{

double toFps(double speed, SpeedUnit unit)
{
    return unit == SpeedUnit::Mps ? speed / kMetresPerFoot : speed;
}

StatedFigures StatedFigures::inFps(SpeedUnit unit) const
{
    const auto fps = [unit](std::optional<double> value) {
        return value ? std::optional<double>(toFps(*value, unit)) : std::nullopt;
    };
    return StatedFigures{fps(mean), fps(sd), fps(es), sdIsPopulation};
}

Shot &ShotString::addShot(double velocity)
{
    shots.append(Shot());
    shots.last().velocity = velocity;
    return shots.last();
}

QList<double> ShotString::velocitiesFps() const
{
    QList<double> fps;
    fps.reserve(shots.size());
    for (const Shot &shot : shots)
        fps.append(toFps(shot.velocity, unit));
    return fps;
}

QList<int> ShotString::excludedShots() const
{
    QList<int> excluded;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        if (shots[i].isExcluded())
            excluded.append(int(i) + 1);
    }
    return excluded;
}

void ShotString::excludeShot(int shot, const QString &reason)
{
    if (shot < 1 || shot > shots.size())
        return;
    Shot &taken = shots[shot - 1];
    if (!taken.isExcluded())
        taken.excluded = reason;
}

QString ShotString::exclusionsText() const
{
    QStringList parts;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        if (shots[i].isExcluded())
            parts.append(QStringLiteral("shot %1 (%2)").arg(i + 1).arg(*shots[i].excluded));
    }
    return parts.join(QStringLiteral(", "));
}

QString contentKey(const QByteArray &content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

} // namespace shots
