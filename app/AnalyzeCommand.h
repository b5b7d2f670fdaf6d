#pragma once

// "Quorvel analyze FILE.csv [--grains N] [--fps V] [--json]": the figures of a
// CSV file that a download wrote, printed as a table or as one JSON object.

#include <QStringList>

namespace commandline
{

// The arguments after "analyze". Exit status 0, or 2 for a wrong command line
// or a file that is not a download's CSV (or holds no data).
int analyze(const QStringList &arguments);

} // namespace commandline
