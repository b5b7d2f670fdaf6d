#pragma once

// Starting the editor and the spreadsheet program on a file. The callers name
// them "notepad.exe" and "excel.exe"; on this desktop they are the default
// applications for plain text and for CSV files, found and started through
// GIO. File names reach the program as arguments of their
// own, never through a shell, so no name can change what is run.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform
{

constexpr int SW_SHOWNORMAL = 1;

// Results as the shell gives them: above 32 the program was started.
enum : std::intptr_t {
    SE_ERR_FNF = 2,           // no such program
    SE_ERR_ACCESSDENIED = 5,  // the program could not be started
    SE_ERR_NOASSOC = 31,      // no application for the file type, or no such operation
    SHELL_LAUNCH_STARTED = 42 // any value above 32 means success
};

// Opens: operation "open" (any case, or null); file "notepad.exe" (the
// desktop's application for text/plain) or "excel.exe" (for text/csv), any
// case, ".exe" optional; parameters split as SplitParameters splits them,
// each a file name, resolved against the directory (the working directory
// when empty). Empty parameters start the program without a file. When the
// desktop has no application for CSV files, or it cannot be started (one
// that needs a terminal where none is installed), "excel.exe" hands each file
// to the spreadsheet fallback if one is set, and likewise "notepad.exe" for
// plain text to the text editor fallback. The owner and the show command are
// accepted for the callers' sake and have no effect. A failure to start is
// written to standard error as one line saying what could not be started and
// why, also when a fallback then opens the file.
std::intptr_t ShellExecuteA(void *owner, const char *operation, const char *file,
                            const char *parameters, const char *directory, int showCommand);

// As ShellExecuteA, with the files given one by one and taken as they stand:
// nothing is split or unquoted, so that any file name the system allows
// (quotes, backslashes and blanks included) reaches the program unchanged.
std::intptr_t ShellExecuteWithArguments(void *owner, const char *operation, const char *file,
                                        const std::vector<std::string> &arguments,
                                        const char *directory, int showCommand);

// Splits a parameter string into arguments, so that a path with blanks can be
// passed in quotes and a path written with backslashes keeps them: blanks
// and tabs separate outside quotes; quotes group
// and are removed; 2n backslashes before a quote give n backslashes, 2n+1
// give n and a literal quote; other backslashes stay as they are.
std::vector<std::string> splitCommandLineArguments(const std::string &commandLine);

// Where "excel.exe" sends a CSV file (absolute path) when the desktop has no
// application for CSV files, or it cannot be started: the built-in
// spreadsheet window. An empty
// function removes it.
void setSpreadsheetFallback(std::function<void(const QString &csvPath)> fallback);

// Where "notepad.exe" sends each file (absolute path) when the desktop has no
// application for plain text, or it cannot be started: a viewer of the
// program's own. Without files
// it is called once with an empty path. An empty function removes it.
void setTextEditorFallback(std::function<void(const QString &path)> fallback);

// Opens the files (absolute, or relative to the working directory) in the
// desktop's default application for the MIME type. False, with the reason if
// asked, when there is no such application or it could not be started.
bool openWithDefaultApplication(const QString &mimeType, const QStringList &files,
                                QString *error = nullptr);

} // namespace platform
