#include "app/CommandLine.h"
#include "app/DownloadApp.h"
#include "app/ProgramIcon.h"
#include "export/ExportSetup.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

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
    const bool commandLine = commandline::isCommandLineRequest(argc, argv);
    // The command line needs no display and shows no window.
    if (commandLine && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (commandLine)
        qInstallMessageHandler(quietQtDiagnostics);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setWindowIcon(ProgramIcon());

    if (commandLine)
        return commandline::run(QApplication::arguments());

    CDownloadApp theApp;
    theApp.InitInstance();
    // Spreadsheet windows and report viewers that the export opened belong to
    // the user now, as programs started for them would: they stay until closed.
    if (SpreadsheetWindowsOpen() || ReportViewersOpen())
        app.exec();
    return EXIT_SUCCESS;
}
