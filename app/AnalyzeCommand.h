#pragma once

// "Quorvel analyze FILE.csv [--grains N] [--fps V] [--json]": the figures of a
// CSV file that a download wrote, printed as a table or as one JSON object.

#include "analysis/VirtualMass.h"

#include <QStringList>
#include <optional>

namespace commandline
{

// A number above 0, as --grains, --fps and --predict take it.
bool positiveNumber(const QString &text, double &value);
// "GRAINS:FPS", both above 0, as --arrow takes it.
std::optional<analysis::ArrowShot> arrowOf(const QString &text);

// The arguments after "analyze". Exit status 0, or 2 for a wrong command line
// or a file that is not a download's CSV (or holds no data).
int analyze(const QStringList &arguments);

} // namespace commandline
