#pragma once

// The window's entry point in the window module (libquorvel-window.so), which
// the program loads only to show the window: the command line so starts
// without widgets, fonts or the window system (see CMakeLists.txt).

// The name main() looks up in the module.
#define QUORVEL_WINDOW_ENTRY "quorvel_window_main"

extern "C" {
// Runs the window until it closes; returns the program's exit status.
int quorvel_window_main(int argc, char *argv[]);
using QuorvelWindowMain = int (*)(int argc, char *argv[]);
}
