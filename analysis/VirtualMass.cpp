/*
 * Fits the limbs' virtual mass K and the shared energy E from arrows of known weight and speed,
 * then predicts an arrow's speed from the fit. fitVirtualMass first refuses data the model cannot
 * hold, then regresses grains·fps² on fps². predictedFps converts E back to grain·fps² units
 * before taking the root.
 */
#include "analysis/VirtualMass.h"

#include "analysis/ShotStatistics.h"

#include <cmath>

namespace analysis
{

namespace
{

// ft·lb per grain·fps², so that E reads in ft·lb as the arrows' energies do.
double ftLbPerGrainFps2()
{
    return kineticEnergyFtLb(1.0, 1.0);
}

VirtualMassResult refused(const QString &why)
{
    return VirtualMassResult{std::nullopt, why};
}

} // namespace

double VirtualMassFit::predictedFps(double grains) const
{
    // Example: E 80 ft·lb, K 100 gr and a 400 gr arrow give 80 · 450240 / 500 ≈ 72038, whose root
    // is about 268 fps.
    return std::sqrt(energyFtLb / ftLbPerGrainFps2() / (grains + virtualMassGr));
}

VirtualMassResult fitVirtualMass(const QList<ArrowShot> &arrows)
{
    bool twoWeights = false;
    for (const ArrowShot &a : arrows) {
        for (const ArrowShot &b : arrows) {
            if (a.grains != b.grains)
                twoWeights = true;
            // Every ordered pair is compared, so each lighter arrow must be strictly faster than
            // each heavier one.
            if (a.grains < b.grains && !(a.fps > b.fps))
                return refused(QStringLiteral("the %1 grain arrow is not faster than the %2 grain "
                                              "arrow: speeds must fall as the weight rises")
                                   .arg(a.grains)
                                   .arg(b.grains));
        }
    }
    if (!twoWeights)
        return refused(QStringLiteral("the virtual mass needs arrows of at least two weights"));

    // Least squares of y = m·v² on x = v²: y = E − K·x.
    const double n = double(arrows.size());
    double meanX = 0.0, meanY = 0.0;
    for (const ArrowShot &a : arrows) {
        meanX += a.fps * a.fps / n;
        meanY += a.grains * a.fps * a.fps / n;
    }
    double sxy = 0.0, sxx = 0.0;
    for (const ArrowShot &a : arrows) {
        const double dx = a.fps * a.fps - meanX;
        sxy += dx * (a.grains * a.fps * a.fps - meanY);
        sxx += dx * dx;
    }
    // The slope of y on x is sxy / sxx, and it equals −K.
    const double k = -sxy / sxx;
    if (!(k >= 0.0))
        return refused(QStringLiteral("the heavier arrows carry less energy than the lighter "
                                      "ones: no virtual mass fits them"));
    VirtualMassFit fit;
    fit.virtualMassGr = k;
    // E is the intercept, mean y + K · mean x, converted from grain·fps² to ft·lb.
    fit.energyFtLb = (meanY + k * meanX) * ftLbPerGrainFps2();
    return VirtualMassResult{fit, QString()};
}

} // namespace analysis
