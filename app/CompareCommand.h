#pragma once

// "Quorvel compare A[:S] B[:S] [--json]": whether string S of file B differs
// from string S of file A, in its mean and in its SD, with the 95 % intervals
// and p values, and in plain words.

#include <QStringList>

namespace commandline
{

// The arguments after "compare". Exit status 0, or 2 for a wrong command
// line, a file that cannot be read, a string that does not exist or one of
// fewer than 2 shots.
int compare(const QStringList &arguments);

} // namespace commandline
