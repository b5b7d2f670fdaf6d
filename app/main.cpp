#include "app/CommandLine.h"
#include "app/ReportModule.h"
#include "app/WindowModule.h"
#include "app/WindowModulePath.h"
#include "platform/Interruption.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace
{
// On the command line, standard error carries one line per message box, which
// scripts read. Qt's own diagnostics (such as a missing XDG_RUNTIME_DIR on a
// server) would mix into it, so they are shown only when QUORVEL_DEBUG is set.
void quietQtDiagnostics(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg || qEnvironmentVariableIsSet("QUORVEL_DEBUG"))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}
// An entry point of the window module: the module next to the program file (a
// build tree), else the installed one; only from where the program file is
// or, when that cannot be read, from where the build installs it. Null, with
// the reasons printed, when none loads. RTLD_NOW: a symbol missing from the
// program shows here and not in the middle of a download.
QuorvelWindowMain loadWindowModule(const char *entryName)
{
    std::string unknownProgram;
    const std::string program = windowmodule::programFile(&unknownProgram);
    std::string reasons = program.empty() ? "\n  " + unknownProgram : std::string();
    const std::vector<std::string> candidates = windowmodule::candidates(
        program, QUORVEL_WINDOW_MODULE, QUORVEL_MODULE_FROM_PROGRAM, QUORVEL_INSTALLED_MODULE);
    for (const std::string &path : candidates) {
        if (void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void *entry = ::dlsym(module, entryName))
                return reinterpret_cast<QuorvelWindowMain>(entry);
        }
        const char *reason = ::dlerror();
        reasons += "\n  " + (reason ? std::string(reason) : path + ": no " + entryName);
    }
    if (candidates.empty())
        reasons += "\n  the program's own folder is unknown and no module path is built in";
    std::fprintf(stderr, "Quorvel: cannot open the window: its module does not load:%s\n",
                 reasons.c_str());
    return nullptr;
}
} // namespace

int main(int argc, char *argv[])
{
    // Ctrl+C, SIGTERM and SIGHUP end a download as a vanished line does, so
    // that the port is closed and the files say how they end.
    platform::installInterruptHandlers();
    // The unit is spoken to with 1 ms pauses and waits of a few hundred ms;
    // the kernel's default 50 us of slack on every sleep would add up.
    ::prctl(PR_SET_TIMERSLACK, 1UL);

    // The report draws with Qt's painter, which only the window module holds.
    if (isReportRequest(argc, argv)) {
        qInstallMessageHandler(quietQtDiagnostics);
        const QuorvelWindowMain reportMain = loadWindowModule(QUORVEL_REPORT_ENTRY);
        return reportMain ? reportMain(argc, argv) : EXIT_FAILURE;
    }

    // The command line needs no display and makes no window: it runs on a
    // core application, without the window system, fonts or widgets.
    if (commandline::isCommandLineRequest(argc, argv)) {
        qInstallMessageHandler(quietQtDiagnostics);
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
        // Each command says how its work ended: a download or an analysis
        // that a signal stopped ends with 128 + N, and one whose answer was
        // printed whole ends as it says, also when a signal came after.
        return commandline::run(QCoreApplication::arguments());
    }

    // The window lives in a module of its own, loaded only now.
    const QuorvelWindowMain windowMain = loadWindowModule(QUORVEL_WINDOW_ENTRY);
    return windowMain ? windowMain(argc, argv) : EXIT_FAILURE;
}
