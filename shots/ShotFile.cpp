/*
 * Converts a string's speeds to feet per second, adds and lists its shots and exclusions, and keys
 * a file by the SHA-256 of its bytes in hex.
 */
#include "shots/ShotFile.h"

#include <QCryptographicHash>

namespace shots
{

double toFps(double speed, SpeedUnit unit)
{
    // Metres per second are divided by 0.3048, so 100 m/s gives about 328.08 ft/s; a speed already
    // in feet per second is returned unchanged.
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
    shots.append(Shot(velocity));
    // The reference is to the list's last element, and a later append may move it, so fill the
    // shot in before adding another.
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

void ShotString::excludeShot(int shot, const QString &reason)
{
    // Places run from 1, so 0 and any place past the last shot are ignored.
    if (shot < 1 || shot > shots.size())
        return;
    if (!exclusions.contains(shot))
        exclusions.insert(shot, reason);
}

QString ShotString::exclusionsText() const
{
    QStringList parts;
    // QMap iterates by ascending key, so the text lists the shots in order of place.
    for (auto at = exclusions.cbegin(); at != exclusions.cend(); ++at)
        parts.append(QStringLiteral("shot %1 (%2)").arg(at.key()).arg(at.value()));
    return parts.join(QStringLiteral(", "));
}

QString contentKey(const QByteArray &content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

} // namespace shots
