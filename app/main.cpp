#include "app/CommandLine.h"
#include "app/ReportModule.h"
#include "app/WindowModule.h"
#include "platform/Interruption.h"

#include <QCoreApplication>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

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
// The folder of the program file, with a trailing '/'; empty if unknown.
// Asked of the kernel, so that a start through a link or $PATH finds the
// module next to the real file.
std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string file(path, static_cast<size_t>(length));
    return file.substr(0, file.rfind('/') + 1);
}

// An entry point of the window module: the module next to the program file
// (a build tree), else the installed one. Null, with the reasons printed,
// when neither loads. RTLD_NOW: a symbol missing from the program shows here
// and not in the middle of a download.
QuorvelWindowMain loadWindowModule(const char *entryName)
{
    // Beside the program in the build folder; installed, in the library
    // folder that belongs to the program's prefix, wherever that is.
    const std::string candidates[] = {programFolder() + QUORVEL_WINDOW_MODULE,
                                      programFolder() + QUORVEL_MODULE_FROM_PROGRAM
                                          "/" QUORVEL_WINDOW_MODULE};
    std::string reasons;
    for (const std::string &path : candidates) {
        if (void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void *entry = ::dlsym(module, entryName))
                return reinterpret_cast<QuorvelWindowMain>(entry);
        }
        const char *reason = ::dlerror();
        reasons += "\n  " + (reason ? std::string(reason) : path + ": no " + entryName);
    }
    std::fprintf(stderr, "Quorvel: cannot load the window module:%s\n", reasons.c_str());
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
        const int status = commandline::run(QCoreApplication::arguments());
        const int signalNumber = platform::interruptSignal();
        return signalNumber ? commandline::InterruptedBase + signalNumber : status;
    }

    // The window lives in a module of its own, loaded only now.
    const QuorvelWindowMain windowMain = loadWindowModule(QUORVEL_WINDOW_ENTRY);
    return windowMain ? windowMain(argc, argv) : EXIT_FAILURE;
}
