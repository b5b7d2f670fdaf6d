#include "app/ReportModule.h"

#include "app/CommandLine.h"
#include "notebook/Notebook.h"
#include "report/ShotReport.h"

#include <QGuiApplication>
#include <cstdio>

namespace
{

const char kReportUsage[] =
    "Usage: Quorvel report FILE.csv... -o OUT.pdf|OUT.png\n"
    "\n"
    "Writes a printable report of the files: per file its strings with n, mean and\n"
    "SD with their 95 % intervals, ES, skipped shots, flagged and excluded shots with\n"
    "the reasons, labels and notes from the notebook, and the velocity chart; a bow\n"
    "file's force curve and figures; the ladder where three strings or more have a\n"
    "ladder value. OUT.png is the first page as an image.\n";

int refuse(const QString &problem, bool withUsage)
{
    commandline::printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    if (withUsage)
        std::fputs(kReportUsage, stderr);
    return commandline::UsageError;
}

int writeReport(const QStringList &arguments)
{
    QStringList paths;
    QString out;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        if (argument == QLatin1String("-o")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return refuse(QStringLiteral("-o needs a file name"), true);
            out = arguments.at(++i);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            return refuse(QStringLiteral("unexpected '%1'").arg(argument), true);
        } else {
            paths.append(argument);
        }
    }
    if (paths.isEmpty())
        return refuse(QStringLiteral("report needs a file"), true);
    if (!out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
        !out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return refuse(QStringLiteral("-o OUT.pdf or -o OUT.png is required"), true);

    const notebook::Notebook book;
    if (!book.message().isEmpty())
        commandline::printLine(stderr, QStringLiteral("Quorvel: ") + book.message());
    QList<report::ReportFile> files;
    for (const QString &path : paths) {
        QString error;
        files.append(report::reportFile(path, book, error));
        if (!error.isEmpty())
            return refuse(error, false);
    }
    QString error;
    if (!report::writeReport(files, book.ladderAxis(), out, error)) {
        commandline::printLine(stderr, QStringLiteral("Quorvel: ") + error);
        return commandline::Incomplete;
    }
    return commandline::Complete;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int quorvel_report_main(int argc, char *argv[])
{
    QStringList options;
    for (int i = 2; i < argc; ++i)
        options.append(QString::fromLocal8Bit(argv[i]));
    if (commandline::asksForHelp(options))
        return commandline::printHelpText(kReportUsage);
    // Drawn off screen: the report needs fonts, not a display, and is made
    // on machines that have none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quorvel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    return writeReport(QGuiApplication::arguments().mid(2));
}
