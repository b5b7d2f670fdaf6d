#pragma once

// The command line's long work that only reads (files, their figures, the
// text to print), run so that Ctrl+C, SIGTERM or SIGHUP ends it within a
// moment whatever it is doing (a reader's parsing, a million shots' figures),
// and so that nothing of an unfinished answer is printed.

#include <QByteArray>
#include <QStringList>
#include <functional>

namespace commandline
{

// Asked now and then during long work; true ends it early.
using StopRequest = std::function<bool()>;

// What a command prints once its work is done, and its exit status.
struct CommandOutput {
    int status = 0;
    QStringList messages; // for standard error, each after "Quorvel: "
    QByteArray out;       // for standard output, as it is
};

// Runs `work` on a thread of its own while this one waits for it or for a
// signal, and returns once it is done. A signal that comes first ends the
// program there and then with the status `interrupted` gives (it says so
// on standard error): the work, which only reads and has written nothing,
// is left behind. Work that cannot ask for a stop part way (a reader's
// parsing, one long string's figures) is thus ended within a moment.
void runUnlessInterrupted(const std::function<void()> &work,
                          const std::function<int()> &interrupted);

// runUnlessInterrupted for a command that prints its answer: `work` is given a stop request that
// turns true with the signal. Once it is done and no signal came: prints its messages, then its
// output in blocks, each only while no signal has come, and returns its status. On a signal nothing
// more is printed but "Quorvel: WHAT interrupted by SIGTERM" (or the signal's name) and the status
// is 128 + N; a signal that comes before the work is done ends the program there and then, leaving
// the work, which only reads, behind.
int runPrinting(const QString &what, const std::function<CommandOutput(const StopRequest &)> &work);

} // namespace commandline
