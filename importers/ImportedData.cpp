#include "importers/ImportedData.h"

namespace importers
{

double toFps(double speed, SpeedUnit unit)
{
    return unit == SpeedUnit::Mps ? speed / kMetresPerFoot : speed;
}

QList<double> ImportedString::velocitiesFps() const
{
    QList<double> fps;
    fps.reserve(velocities.size());
    for (double speed : velocities)
        fps.append(toFps(speed, unit));
    return fps;
}

} // namespace importers
