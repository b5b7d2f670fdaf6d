#include "app/WindowModule.h"

#include "app/CommandLine.h"
#include "app/DocumentsFolder.h"
#include "app/DownloadApp.h"
#include "app/ProgramIcon.h"
#include "export/ExportSetup.h"
#include "platform/DesktopServices.h"
#include "platform/Interruption.h"

#include <QApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif
#include <csignal>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int quorvel_window_main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setWindowIcon(ProgramIcon());
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));
    platform::installDesktopServices();

#if QT_CONFIG(sessionmanager)
    // The session is ending: a download ends and the window closes as on
    // the SIGTERM that would follow.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager &) { platform::requestInterrupt(SIGTERM); });
#endif

    // From the menu: a folder of its own; where that fails the user is told
    // and the window works where it was started.
    if (commandline::isDocumentsWindowRequest(argc, argv))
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
