/*
 * Carries the callers' shell-style launch calls over to the desktop. A program name ("notepad" or
 * "excel") is looked up in a small table, the default application for its MIME type is found, and
 * that application is started with the files as separate, absolute arguments. When there is no
 * such application, or it fails to start, the files go to an in-process fallback. Each fallback is
 * kept in a function-local static and is set through setSpreadsheetFallback or
 * setTextEditorFallback. Every failure is printed as one line on standard error, and ShellExecuteA
 * first splits its parameter string with splitCommandLineArguments.
 */
#include "platform/ShellLaunch.h"

#include "platform/DesktopApplications.h"
#include "platform/ModalHost.h"
#include "platform/PathSplit.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <filesystem>

namespace platform
{

namespace
{

struct KnownProgram {
    const char *name;     // as the callers name it, without ".exe"
    const char *mimeType; // the type whose default application stands in
    const char *role;     // for messages
    bool spreadsheet;     // may fall back to the built-in spreadsheet window
};

// These are the only names recognised: any other program makes ShellExecuteWithArguments return
// SE_ERR_FNF before a file is looked at.
const KnownProgram kPrograms[] = {
    {"notepad", "text/plain", "the text editor", false},
    {"excel", "text/csv", "the spreadsheet application", true},
};

// A function-local static exists from its first use whatever the order of static initialisation.
// It stays empty, so that handToFallback declines, until a setter fills it.
std::function<void(const QString &)> &spreadsheetFallback()
{
    static std::function<void(const QString &)> fallback;
    return fallback;
}

std::function<void(const QString &)> &textEditorFallback()
{
    static std::function<void(const QString &)> fallback;
    return fallback;
}

const KnownProgram *knownProgram(std::string_view file)
{
    // One ".exe" is stripped, in any case, only when something stands before it: "EXCEL.EXE"
    // matches "excel", while ".exe" alone stays and matches nothing.
    if (file.size() > 4 && equalsIgnoringAsciiCase(file.substr(file.size() - 4), ".exe"))
        file.remove_suffix(4);
    for (const KnownProgram &program : kPrograms) {
        if (equalsIgnoringAsciiCase(file, program.name))
            return &program;
    }
    return nullptr;
}

std::string oneLine(std::string text)
{
    // Line breaks in a file name or in the system's text become blanks, so that each failure stays
    // one line of standard error.
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

void reportFailure(const std::string &what, const std::string &why)
{
    std::fprintf(stderr, "%s: cannot %s: %s\n", applicationTitle().toLocal8Bit().constData(),
                 oneLine(what).c_str(), oneLine(why).c_str());
}

std::string quotedList(const std::vector<std::string> &files)
{
    std::string text;
    for (const std::string &file : files)
        text += (text.empty() ? "\"" : ", \"") + file + '"';
    return text;
}

std::string absolutePath(const std::string &name, const std::filesystem::path &base)
{
    const std::filesystem::path path(name);
    // An absolute name is kept exactly as given; any other name is joined under base.
    return path.is_absolute() ? name : (base / path).string();
}

std::vector<std::string> filesToOpen(const std::vector<std::string> &arguments,
                                     const char *directory)
{
    std::error_code error;
    // If the working directory cannot be read, error is set and base stays empty, so relative
    // names stay relative.
    std::filesystem::path base = std::filesystem::current_path(error);
    if (directory && directory[0])
        base = std::filesystem::path(directory).is_absolute() ? directory : base / directory;
    std::vector<std::string> files;
    for (const std::string &argument : arguments) {
        // Empty arguments are dropped, so "" passes no file at all.
        if (!argument.empty())
            files.push_back(absolutePath(argument, base));
    }
    return files;
}

// Hands the files to the program's stand-in of our own, when one is set:
// the spreadsheet window takes each CSV file, the report viewer each text
// file (or nothing, called once with an empty path). False when there is
// none to take them.
bool handToFallback(const KnownProgram &program, const std::vector<std::string> &files)
{
    const std::function<void(const QString &)> &fallback =
        program.spreadsheet ? spreadsheetFallback() : textEditorFallback();
    // The spreadsheet window needs a file: with none it declines, and the caller reports the
    // failure. The text fallback without files is called once with an empty path.
    if (!fallback || (program.spreadsheet && files.empty()))
        return false;
    if (files.empty())
        fallback(QString());
    for (const std::string &path : files)
        fallback(QFile::decodeName(path.c_str()));
    return true;
}

} // namespace

std::intptr_t ShellExecuteA(void *owner, const char *operation, const char *file,
                            const char *parameters, const char *directory, int showCommand)
{
    return ShellExecuteWithArguments(owner, operation, file,
                                     splitCommandLineArguments(parameters ? parameters : ""),
                                     directory, showCommand);
}

std::intptr_t ShellExecuteWithArguments(void * /*owner*/, const char *operation, const char *file,
                                        const std::vector<std::string> &arguments,
                                        const char *directory, int /*showCommand*/)
{
    const std::string fileName = file ? file : "";
    // A null operation counts as "open".
    if (operation && !equalsIgnoringAsciiCase(operation, "open")) {
        reportFailure(std::string(operation) + " \"" + fileName + '"', "only opening is supported");
        return SE_ERR_NOASSOC;
    }
    const KnownProgram *program = knownProgram(fileName);
    if (!program) {
        reportFailure("start \"" + fileName + '"', "no such program on this system");
        return SE_ERR_FNF;
    }
    // Files are resolved before any lookup, so that the failure message and both fallbacks see the
    // same absolute paths.
    const std::vector<std::string> files = filesToOpen(arguments, directory);
    const std::string what = "start " + std::string(program->role) +
                             (files.empty() ? std::string() : " for " + quotedList(files));

    const AppInfoPtr app = defaultApplicationFor(program->mimeType);
    if (!app) {
        if (handToFallback(*program, files))
            return SHELL_LAUNCH_STARTED;
        reportFailure(what, std::string("the desktop has no application for ") + program->mimeType);
        return SE_ERR_NOASSOC;
    }
    std::string error;
    if (!launchApplication(app.get(), files, &error)) {
        // Said even when our own stand-in opens instead: it tells why.
        reportFailure(what + " (" + applicationName(app.get()) + ')', error);
        // The failure to launch is already reported above; the fallback only changes the result
        // code.
        return handToFallback(*program, files) ? SHELL_LAUNCH_STARTED : SE_ERR_ACCESSDENIED;
    }
    return SHELL_LAUNCH_STARTED;
}

std::vector<std::string> splitCommandLineArguments(const std::string &commandLine)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    int backslashes = 0; // directly before the current character
    int quotes = 0;      // 1 inside a quoted part; counts a run of quotes up to 3
    std::size_t i = 0;
    while (i < commandLine.size()) {
        const char c = commandLine[i];
        // A blank ends an argument only outside quotes. inArgument lets a quoted empty string ("")
        // still give an empty argument, because the quote sets it though nothing is added.
        if ((c == ' ' || c == '\t') && quotes == 0) {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
            backslashes = 0;
            ++i;
        } else if (c == '\\') {
            current += c;
            inArgument = true;
            ++backslashes;
            ++i;
        } else if (c == '"') {
            inArgument = true;
            // Half of the backslashes before a quote stay; an odd one out
            // makes the quote a literal one.
            current.resize(current.size() - backslashes / 2);
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                // An odd count leaves at least one backslash in current, so back() exists here.
                current.back() = '"';
            }
            backslashes = 0;
            // In a run of quotes every third one is a literal quote ("" inside
            // a quoted part gives one quote and stays inside).
            for (++i; i < commandLine.size() && commandLine[i] == '"'; ++i) {
                if (++quotes == 3) {
                    current += '"';
                    quotes = 0;
                }
            }
            // A run that ends at 2 is an opening and a closing quote, so the text is outside
            // quotes again.
            if (quotes == 2)
                quotes = 0;
        } else {
            current += c;
            inArgument = true;
            backslashes = 0;
            ++i;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

void setSpreadsheetFallback(std::function<void(const QString &csvPath)> fallback)
{
    // The previous fallback is replaced; later launches use the new one.
    spreadsheetFallback() = std::move(fallback);
}

void setTextEditorFallback(std::function<void(const QString &path)> fallback)
{
    textEditorFallback() = std::move(fallback);
}

bool openWithDefaultApplication(const QString &mimeType, const QStringList &files, QString *error)
{
    // Unlike ShellExecuteWithArguments, no fallback is tried here: a missing application or a
    // failed launch is only reported through error.
    const AppInfoPtr app = defaultApplicationFor(mimeType.toUtf8().constData());
    if (!app) {
        if (error)
            *error = QStringLiteral("The desktop has no application for %1.").arg(mimeType);
        return false;
    }
    std::vector<std::string> paths;
    for (const QString &file : files)
        paths.push_back(QFile::encodeName(QFileInfo(file).absoluteFilePath()).toStdString());
    std::string reason;
    if (!launchApplication(app.get(), paths, &reason)) {
        if (error)
            *error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

} // namespace platform
