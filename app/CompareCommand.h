#pragma once

// "Quorvel compare A[:S] B[:S] [--exclude A:N|B:N]... [--no-notes] [--json]":
// whether string S of file B differs from string S of file A, in its mean and
// in its SD, with the 95 % intervals and p values, and in plain words; the
// notebook's exclusions apply as in the window's Compare.

#include <QStringList>

namespace commandline
{

// The arguments after "compare". Exit status 0, 2 for a wrong command line,
// a file that cannot be read, a string that does not exist or one of fewer
// than 2 shots kept, 128 + N on signal N.
int compare(const QStringList &arguments);
// What "compare --help" prints.
const char *compareHelp();

} // namespace commandline
