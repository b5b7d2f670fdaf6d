#pragma once

// "Quorvel history [--json]": the downloads kept in the archive, newest
// first, with what each brought in; damaged folders with the reason.

#include <QStringList>

namespace commandline
{

// The arguments after "history". Exit status 0 (an empty archive too), or 2
// for a wrong command line.
int history(const QStringList &arguments);
// What "history --help" prints.
const char *historyHelp();

} // namespace commandline
