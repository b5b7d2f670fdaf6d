#pragma once

// "Quorvel analyze FILE... [--grains N] [--fps V] [--exclude S:N]...
// [--no-notes] [--json]": the figures of downloads' CSV files and other
// chronographs' files, with the notebook's labels and exclusions, printed as a
// table or as JSON.

#include "notebook/Notebook.h"

#include <QStringList>
#include <optional>

namespace commandline
{

// The arguments after "analyze". Exit status 0, 2 for a wrong command line
// or a file that cannot be read or holds no data, 128 + N on signal N.
int analyze(const QStringList &arguments);
// What "analyze --help" prints.
const char *analyzeHelp();

// The user's notebook, whose labels and exclusions the command line applies
// as the window does (analyze and compare); what is wrong with it, when it
// cannot be used, is added to messages.
std::optional<notebook::Notebook> openNotebook(QStringList &messages);

} // namespace commandline
