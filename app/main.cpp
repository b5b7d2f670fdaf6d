#include "app/CommandLine.h"
#include "app/DocumentsFolder.h"
#include "app/DownloadApp.h"
#include "app/ProgramIcon.h"
#include "export/ExportSetup.h"
#include "platform/Interruption.h"

#include <QApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>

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
} // namespace

int main(int argc, char *argv[])
{
    // Ctrl+C, SIGTERM and SIGHUP end a download as a vanished line does, so
    // that the port is closed and the files say how they end.
    platform::installInterruptHandlers();
    // The unit is spoken to with 1 ms pauses and waits of a few hundred ms;
    // the kernel's default 50 us of slack on every sleep would add up.
    ::prctl(PR_SET_TIMERSLACK, 1UL);

    const bool inDocuments = commandline::isDocumentsWindowRequest(argc, argv);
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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setWindowIcon(ProgramIcon());
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));

#if QT_CONFIG(sessionmanager)
    // The session is ending: a download ends and the window closes as on
    // the SIGTERM that would follow.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager &) { platform::requestInterrupt(SIGTERM); });
#endif

    // From the menu: a folder of its own; where that fails the user is told
    // and the window works where it was started.
    if (inDocuments)
        EnterDocumentsWorkFolder();

    CDownloadApp theApp;
    theApp.InitInstance();
    if (const int signalNumber = platform::interruptSignal())
        return commandline::InterruptedBase + signalNumber;
    // Spreadsheet windows and report viewers that the export opened belong to
    // the user now, as programs started for them would: they stay until closed.
    if (SpreadsheetWindowsOpen() || ReportViewersOpen())
        app.exec();
    return EXIT_SUCCESS;
}
