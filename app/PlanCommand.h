#pragma once

// "Quorvel plan --sd S --within H [--json]" and "Quorvel plan --sd S --detect
// D [--power P] [--json]": how many shots a load test needs, before it is
// shot (analysis/ShotPlanning.h).

#include <QStringList>

namespace commandline
{

// The arguments after "plan". Exit status 0, 2 for a wrong command line or
// a plan that would take more shots than any is made for.
int plan(const QStringList &arguments);
// What "plan --help" prints.
const char *planHelp();

} // namespace commandline
