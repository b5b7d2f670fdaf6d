#pragma once

// "Quorvel report FILE... -o OUT.pdf|OUT.png": the printable report, drawn
// with Qt's painter (QtGui), so it lives in the window module and main()
// loads the module for it as it does for the window; the rest of the command
// line stays without QtGui.

#include <cstring>

// The name main() looks up in the module.
#define QUORVEL_REPORT_ENTRY "quorvel_report_main"

// True when the arguments ask for the report.
inline bool isReportRequest(int argc, char *argv[])
{
    return argc > 1 && std::strcmp(argv[1], "report") == 0;
}

extern "C" {
// Writes the report the arguments ask for; returns the program's exit status
// (0 written, 1 not written, 2 a wrong command line, a file not readable or
// an output refused, 128 + N ended by signal N with nothing written).
int quorvel_report_main(int argc, char *argv[]);
}
