#include "app/CommandLine.h"
#include "app/DownloadApp.h"

#include <QApplication>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const bool commandLine = commandline::isCommandLineRequest(argc, argv);
    // The command line needs no display and shows no window.
    if (commandLine && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel-64.png")));

    if (commandLine)
        return commandline::run(QApplication::arguments());

    CDownloadApp theApp;
    theApp.InitInstance();
    return EXIT_SUCCESS;
}
