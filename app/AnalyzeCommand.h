#pragma once

// "Quorvel analyze FILE... [--grains N] [--fps V] [--exclude S:N]...
// [--no-notes] [--json]": the figures of downloads' CSV files and other
// chronographs' files, with the notebook's labels and exclusions, printed as a
// table or as JSON.

#include "analysis/Units.h"
#include "analysis/VirtualMass.h"
#include "notebook/Notebook.h"

#include <QStringList>
#include <optional>

namespace commandline
{

// The number given to --grains, --fps or --predict: within the quantity's
// stated range (analysis/ValueRanges.h); nothing otherwise, with `problem`
// set when it is a number out of range ("1e+300 gr is not a weight (0.1 to
// 10000 gr)") and left empty when it is no number.
std::optional<double> quantityOf(const QString &text, analysis::Quantity quantity,
                                 QString &problem);
// "GRAINS:FPS" as --arrow takes it, each within its range; `problem` as above.
std::optional<analysis::ArrowShot> arrowOf(const QString &text, QString &problem);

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
