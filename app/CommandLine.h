#pragma once

// The headless command line: the same downloads as the window's buttons, for
// scripts and machines without a screen.
//
//   Quorvel shots --port DEVICE --csv FILE [--overwrite]
//   Quorvel bfm   --port DEVICE --csv FILE [--debug-data] [--overwrite]
//   Quorvel ports
//   Quorvel analyze ..., compare ..., plan ..., report ..., history, reprocess ...
//   Quorvel COMMAND --help          (that command's help)
//   Quorvel --help | --version
//   Quorvel --in-documents          (the window, in ~/Documents/Quorvel)
//
// Record list lines go to standard output, message boxes to standard error
// as "CAPTION: TEXT". Exit status: 0 complete (a unit that holds no data
// included), 1 ended early or data missing, 2 usage errors, 128 + N ended
// by signal N.

#include <QStringList>
#include <cstdio>

namespace platform
{
class RecordingModalHost;
}

namespace commandline
{

enum ExitStatus { Complete = 0, Incomplete = 1, UsageError = 2, InterruptedBase = 128 };

// The one window option: the desktop menu's entry starts the window with it,
// to work in the user's documents folder (app/DocumentsFolder.h).
inline constexpr char kInDocumentsOption[] = "--in-documents";

// True when the arguments are that option alone.
bool isDocumentsWindowRequest(int argc, char *argv[]);
// True when the arguments ask for the command line rather than the window:
// whenever there are any, but for the window option alone.
bool isCommandLineRequest(int argc, char *argv[]);
// One line of text (UTF-8) on the stream, flushed.
void printLine(std::FILE *stream, const QString &text);
// Makes the host print every box the window would show as one line on
// standard error: "CAPTION: TEXT".
void printBoxes(platform::RecordingModalHost &host);

// True when a command's options ask for its help (--help or -h).
bool asksForHelp(const QStringList &options);
// Prints a command's help on standard output; returns the status for it (0).
int printHelpText(const char *text);

// Runs the request; a QCoreApplication must exist (no window is made).
int run(const QStringList &arguments);

} // namespace commandline
