#pragma once

// The limbs' virtual mass from arrows of different weights shot through a
// chronograph. The bow gives the same energy E to every arrow and its limbs,
// the limbs moving as a mass K at the arrow's speed: m·v² = E − K·v². E and
// K are fitted by least squares over the arrows (m·v² against v²), so that
// the speed of an arrow of any weight follows: √(E / (m + K)).

#include <QList>
#include <QString>
#include <optional>

namespace analysis
{

struct ArrowShot {
    double grains = 0.0;
    double fps = 0.0;
};

struct VirtualMassFit {
    double virtualMassGr = 0.0; // K
    double energyFtLb = 0.0;    // E, the energy shared by arrow and limbs
    // The speed of an arrow of this weight, in fps.
    double predictedFps(double grains) const;
};

struct VirtualMassResult {
    std::optional<VirtualMassFit> fit;
    QString refusal; // why no fit, in a sentence; empty with a fit
};

// Needs arrows of at least two weights whose speeds fall as the weight
// rises, and a virtual mass not below 0 (heavier arrows that carry less
// energy do not fit the model).
VirtualMassResult fitVirtualMass(const QList<ArrowShot> &arrows);

} // namespace analysis
