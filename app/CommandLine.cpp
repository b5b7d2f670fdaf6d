#include "app/CommandLine.h"

#include "app/AnalyzeCommand.h"
#include "app/CompareCommand.h"
#include "app/ConsoleHost.h"
#include "app/DownloadArchiving.h"
#include "app/HistoryCommand.h"
#include "app/PlanCommand.h"
#include "app/PortList.h"
#include "app/ReprocessCommand.h"
#include "download/DownloadFiles.h"
#include "download/DownloadSession.h"
#include "platform/Interruption.h"
#include "platform/RecordingModalHost.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace commandline
{

void printLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void printBoxes(platform::RecordingModalHost &host)
{
    host.onMessageBox = [](const platform::MessageBoxRequest &box) {
        // Each line of the box on a line of its own, captioned, so that every
        // line of standard error says where it comes from.
        const QStringList lines =
            box.text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            printLine(stderr, box.caption + QStringLiteral(": ") + line);
        if (lines.isEmpty())
            printLine(stderr, box.caption + QStringLiteral(": "));
    };
}

namespace
{

// What --help says after the commands and their options.
const char kHelpTail[] =
    "The downloads write the report (shots.txt or bfm.txt) and the log to the\n"
    "working directory and read Quorvel.ini from it. The report's lines are\n"
    "printed on standard output and every message on standard error.\n"
    "\n"
    "Exit status: 0 when the download completed, also when the unit holds no\n"
    "data (the message says so); 1 when it ended early or data is missing;\n"
    "2 for usage errors; 128 + N when signal N (Ctrl+C, SIGTERM, SIGHUP) ended\n"
    "it, after the port was closed.\n";

struct DownloadRequest {
    int mode = MODE_NONE;
    QString port;
    QString csv;
    bool debugData = false;
    bool overwrite = false;
    bool fastRead = false;
};

void printHelp(std::FILE *stream);

int usageError(const QString &problem)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    printHelp(stderr);
    return UsageError;
}

int listPorts()
{
    platform::RecordingModalHost host;
    printBoxes(host);
    platform::setModalHost(&host);
    const QStringList entries = SerialPortEntries();
    const int status = entries.isEmpty() ? Incomplete : Complete;
    for (const QString &entry : entries)
        printLine(stdout, entry);
    if (status != Complete)
        printLine(stderr, QStringLiteral("Quorvel: No COM Ports found"));
    platform::setModalHost(nullptr);
    return status;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The download's own files in the working directory, which the CSV file must
// not be: the log is written while the CSV file is, the report after it.
QStringList ownFiles(int mode)
{
    return {logFileName(mode), reportFileName(mode)};
}

// The download's own file that the CSV path names, by identity when the CSV
// file exists (a hard link or symbolic link counts), else by resolved path.
QString ownFileNamedBy(const QString &csvPath, const struct stat *existing, int mode)
{
    for (const QString &name : ownFiles(mode)) {
        const QString ownPath = QDir::current().absoluteFilePath(name);
        struct stat own;
        if (existing) {
            if (::stat(QFile::encodeName(ownPath).constData(), &own) == 0 &&
                own.st_dev == existing->st_dev && own.st_ino == existing->st_ino)
                return name;
        } else if (resolvedPath(QFile::encodeName(csvPath).toStdString()) ==
                   resolvedPath(QFile::encodeName(ownPath).toStdString())) {
            return name;
        }
    }
    return QString();
}

// Refuses, before the unit is contacted, a path that the download could not
// write (the CSV file, the report or the log): what the system says about it
// is shown, rather than the box the download gives for a file that another
// program holds, after the unit has already answered.
int refusePath(const QString &path, const QString &reason)
{
    printLine(
        stderr,
        QStringLiteral("Quorvel: cannot write %1: %2; nothing was downloaded.").arg(path, reason));
    return UsageError;
}

int download(const DownloadRequest &request)
{
    const QString csvPath = QFileInfo(request.csv).absoluteFilePath();
    if (QFileInfo(csvPath).isDir())
        return usageError(QStringLiteral("%1 is a directory").arg(csvPath));
    struct stat info;
    const bool exists = ::stat(QFile::encodeName(csvPath).constData(), &info) == 0;
    const int statError = exists ? 0 : errno;
    if (exists && !S_ISREG(info.st_mode)) {
        return refusePath(csvPath, S_ISFIFO(info.st_mode)
                                       ? QStringLiteral("not a regular file but a named pipe")
                                       : QStringLiteral("not a regular file"));
    }
    const QString ownFile = ownFileNamedBy(csvPath, exists ? &info : nullptr, request.mode);
    if (!ownFile.isEmpty()) {
        return refusePath(
            csvPath,
            QStringLiteral("it is the download's own %1 in the working directory").arg(ownFile));
    }
    if (exists && !request.overwrite) {
        printLine(stderr, QStringLiteral("Quorvel: %1 already exists; nothing was downloaded. "
                                         "Add --overwrite to replace it.")
                              .arg(csvPath));
        return UsageError;
    }
    if (!exists && statError != ENOENT)
        return refusePath(csvPath, errorText(statError));
    if (const QString problem = writeProblem(csvPath); !problem.isEmpty())
        return refusePath(csvPath, problem);
    // The report and the log go to the working directory.
    if (const QString problem = workingDirectoryProblem(request.mode); !problem.isEmpty()) {
        printLine(stderr,
                  QStringLiteral("Quorvel: cannot write %1; nothing was downloaded.").arg(problem));
        return UsageError;
    }

    platform::RecordingModalHost host;
    printBoxes(host);
    host.queueSaveAnswer(csvPath);
    platform::setModalHost(&host);
    bool complete = false;
    {
        CConsoleHost console(request.port, [](const QString &line) { printLine(stdout, line); });
        DownloadSession session(console);
        session.m_nMode = request.mode;
        session.m_bDebugData = request.debugData ? 1 : 0;
        session.m_bFastReadForced = request.fastRead;
        CDownloadArchiving archiving(session);
        // An error that escapes the download is reported as the window's
        // stop box reports it.
        try {
            session.RunDownload();
        } catch (const std::exception &error) {
            platform::AfxMessageBox(QString::fromUtf8(error.what()), platform::MB_ICONHAND);
        }
        complete = session.m_bLastDownloadComplete;
        archiving.Finish(request.port);
    }
    platform::setModalHost(nullptr);
    if (const int signalNumber = platform::interruptSignal()) {
        printLine(stderr, QStringLiteral("Quorvel: Download interrupted by ") +
                              QLatin1String(platform::signalName(signalNumber)));
        return InterruptedBase + signalNumber;
    }
    return complete ? Complete : Incomplete;
}

int showHelp(const QStringList &)
{
    printHelp(stdout);
    return Complete;
}

int showVersion(const QStringList &)
{
    printLine(stdout, QStringLiteral("Quorvel " QUORVEL_VERSION));
    return Complete;
}

int listPortsCommand(const QStringList &options)
{
    if (!options.isEmpty())
        return usageError(QStringLiteral("'ports' takes no options"));
    return listPorts();
}

int downloadCommand(int mode, const QStringList &arguments)
{
    DownloadRequest request;
    request.mode = mode;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString option = arguments.at(i);
        auto value = [&](QString &into) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return false;
            into = arguments.at(++i);
            return true;
        };
        if (option == QLatin1String("--port")) {
            if (!value(request.port))
                return usageError(QStringLiteral("--port needs a device"));
        } else if (option == QLatin1String("--csv")) {
            if (!value(request.csv))
                return usageError(QStringLiteral("--csv needs a file name"));
        } else if (option == QLatin1String("--overwrite")) {
            request.overwrite = true;
        } else if (option == QLatin1String("--fast")) {
            request.fastRead = true;
        } else if (option == QLatin1String("--debug-data") && request.mode == MODE_BFM) {
            request.debugData = true;
        } else {
            return usageError(QStringLiteral("unknown option '%1'").arg(option));
        }
    }
    if (request.port.isEmpty())
        return usageError(QStringLiteral("--port is required"));
    if (request.csv.isEmpty())
        return usageError(QStringLiteral("--csv is required"));
    // The port list's entries end their device name at the first colon.
    if (request.port.contains(QLatin1Char(':')))
        return usageError(QStringLiteral("a device name cannot contain ':'"));
    return download(request);
}

int shotsCommand(const QStringList &options)
{
    return downloadCommand(MODE_SHOTS, options);
}

int bfmCommand(const QStringList &options)
{
    return downloadCommand(MODE_BFM, options);
}

// Every form the command line knows, by its first word, with its help: the
// usage line, what it does in one line, and one line per option ("OPTION\t
// what it does"). A form without a usage line is another name of the one
// before it; one without a function is taken before the command line runs.
// Anything else is a usage error.
struct Command {
    const char *name;
    int (*run)(const QStringList &options);
    const char *usage; // after "Quorvel "
    const char *summary;
    const char *options;
};
constexpr Command kCommands[] = {
    {"shots", shotsCommand, "shots --port DEVICE --csv FILE [--overwrite] [--fast]",
     "downloads the shot strings into FILE, shots.txt, shots.log",
     "--port DEVICE\tthe unit's serial line, such as /dev/ttyUSB0\n"
     "--csv FILE\tthe CSV file; checked before the unit is contacted\n"
     "--overwrite\treplaces FILE when it exists\n"
     "--fast\treads each answer once it is whole (FastRead=1)\n"},
    {"bfm", bfmCommand, "bfm   --port DEVICE --csv FILE [--debug-data] [--overwrite] [--fast]",
     "downloads the bow force curve into FILE, bfm.txt, bfm.log",
     "--port, --csv, --overwrite, --fast\tas for shots\n"
     "--debug-data\tadds the unit's raw words to the report\n"},
    {"ports", listPortsCommand, "ports", "prints the serial ports the window would list", ""},
    {"analyze", analyze,
     "analyze FILE... [--grains N] [--fps V] [--exclude S:N]... [--no-notes] [--json]",
     "prints the figures of downloads' CSV files and other chronographs' files",
     "--grains N\tprojectile or arrow weight: energy, momentum, power factor\n"
     "--fps V\ta bow's arrow speed: arrow energy, dynamic efficiency\n"
     "--exclude S:N\ttakes shot N of string S out of its figures (repeatable)\n"
     "--no-notes\twithout the notebook's labels and shots left out\n"
     "--json\tone JSON object per file, the numbers unrounded\n"},
    {"analyze", analyze, "analyze BFM.csv --arrow GRAINS:FPS... [--predict GRAINS] [--json]",
     "fits a bow's virtual mass from two or more arrows",
     "--arrow G:F\tan arrow of G grains shot at F fps (repeat for each arrow)\n"
     "--predict G\tthe speed of an arrow of G grains from the fit\n"},
    {"compare", compare, "compare A[:S] B[:S] [--exclude A:N|B:N]... [--no-notes] [--json]",
     "compares string S (default 1) of file A with string S of file B",
     "--exclude A:N\ttakes shot N of the first string (B:N the second's) out\n"
     "--no-notes\twithout the notebook's labels and shots left out\n"
     "--json\tone JSON object, the numbers unrounded\n"},
    {"plan", plan, "plan --sd S --within H | --detect D [--power P] [--json]",
     "how many shots a load test needs, for loads of SD S fps",
     "--sd S\tthe SD in fps the loads are expected to have\n"
     "--within H\tthe shots that give the mean within +/-H fps at 95 %\n"
     "--detect D\tthe shots per load that tell two loads D fps apart\n"
     "--power P\tthe power for --detect, between 0 and 1 (0.8 when not given)\n"
     "--json\t{\"shots\": n} or {\"shots_per_load\": n, \"power\": p}\n"},
    {"report", nullptr,
     "report FILE... -o OUT.pdf|OUT.png [--overwrite] [--metric] [--no-notes] [--grains N] "
     "[--fps V] [--arrow G:F]...",
     "writes a printable report of the files' strings and curves",
     "-o OUT\ta PDF file, or the first page as a PNG image\n"
     "--overwrite\treplaces OUT when it exists\n"
     "--metric\tm/s, kg, cm, g and J instead of the unit's own units\n"
     "--no-notes\tleaves the notebook's labels, notes and excluded shots out\n"
     "--grains, --fps, --arrow\tprojectile and arrows, as for analyze\n"},
    {"history", history, "history [--json]", "lists the downloads in the archive, newest first",
     "--json\ta JSON array, one object per download\n"},
    {"reprocess", reprocess, "reprocess ARCHIVE_FOLDER --into FOLDER [--overwrite]",
     "writes an archived download's files again, byte for byte",
     "--into FOLDER\twhere they go; made when missing\n"
     "--overwrite\treplaces files of the same names in FOLDER\n"},
    {"--help", showHelp, "--help | --version | COMMAND --help",
     "prints this help, the version, or the command's own help", ""},
    {"-h", showHelp, nullptr, nullptr, nullptr},
    {"--version", showVersion, nullptr, nullptr, nullptr},
    {kInDocumentsOption, nullptr, "--in-documents", "the window, working in ~/Documents/Quorvel",
     ""},
};

// A name and what it does, in columns at least two blanks apart.
QString helpLine(int indent, const QString &name, int width, const QString &text)
{
    return QString(indent, QLatin1Char(' ')) + name +
           QString(qMax(2, width - int(name.size())), QLatin1Char(' ')) + text + QLatin1Char('\n');
}

void printHelp(std::FILE *stream)
{
    QString help = QStringLiteral("Usage:\n");
    for (const Command &command : kCommands) {
        if (command.usage)
            help += QStringLiteral("  Quorvel %1\n").arg(QLatin1String(command.usage));
    }
    help += QStringLiteral("\nCommands:\n");
    for (const Command &command : kCommands) {
        if (!command.usage)
            continue;
        const QString name = QString::fromLatin1(command.usage).section(QLatin1Char(' '), 0, 0);
        help += helpLine(2, name, 16, QLatin1String(command.summary));
        const QStringList options =
            QString::fromLatin1(command.options).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &option : options) {
            help += helpLine(4, option.section(QLatin1Char('\t'), 0, 0), 18,
                             option.section(QLatin1Char('\t'), 1));
        }
    }
    help += QLatin1Char('\n') + QLatin1String(kHelpTail);
    const QByteArray bytes = help.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// The command's own help, where it has more to say than its lines in the
// general help; null where it has not.
const char *ownHelp(const QString &name)
{
    const std::pair<const char *, const char *(*)()> helps[] = {
        {"analyze", analyzeHelp}, {"compare", compareHelp},     {"plan", planHelp},
        {"history", historyHelp}, {"reprocess", reprocessHelp},
    };
    for (const auto &[command, help] : helps) {
        if (name == QLatin1String(command))
            return help();
    }
    return nullptr;
}

// The command's help on standard output: its own, else its usage lines,
// what it does and its options from the table above.
int printCommandHelp(const QString &name)
{
    if (const char *help = ownHelp(name))
        return printHelpText(help);
    QString usage, summary, options;
    for (const Command &command : kCommands) {
        if (name != QLatin1String(command.name) || !command.usage)
            continue;
        usage += QStringLiteral("%1 Quorvel %2\n")
                     .arg(usage.isEmpty() ? QStringLiteral("Usage:") : QStringLiteral("      "),
                          QString::fromLatin1(command.usage).simplified());
        summary = QLatin1String(command.summary);
        for (const QString &option :
             QString::fromLatin1(command.options).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            options += helpLine(2, option.section(QLatin1Char('\t'), 0, 0), 18,
                                option.section(QLatin1Char('\t'), 1));
    }
    if (usage.isEmpty())
        return usageError(QStringLiteral("no help on '%1': it is no command").arg(name));
    summary[0] = summary[0].toUpper();
    QString help = usage + QLatin1Char('\n') + summary + QStringLiteral(".\n");
    if (!options.isEmpty())
        help += QStringLiteral("\nOptions:\n") + options;
    if (name == QLatin1String("shots") || name == QLatin1String("bfm"))
        help += QLatin1Char('\n') + QLatin1String(kHelpTail);
    return printHelpText(help.toUtf8().constData());
}

// The edits (a letter added, left out, changed, or two swapped) that make one
// word of the other, letters compared without their case.
int editDistance(const QString &a, const QString &b)
{
    const QString x = a.toLower(), y = b.toLower();
    QList<QList<int>> d(x.size() + 1, QList<int>(y.size() + 1));
    for (qsizetype i = 0; i <= x.size(); ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= y.size(); ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int change = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

// The command the mistyped name most likely meant: within one edit for
// every three letters; empty when none is that near.
QString nearestCommand(const QString &name)
{
    QString nearest;
    int best = std::max<int>(1, int(name.size()) / 3) + 1;
    for (const Command &command : kCommands) {
        const int distance = editDistance(name, QLatin1String(command.name));
        if (distance < best) {
            best = distance;
            nearest = QLatin1String(command.name);
        }
    }
    return nearest;
}

} // namespace

bool asksForHelp(const QStringList &options)
{
    return options.contains(QLatin1String("--help")) || options.contains(QLatin1String("-h"));
}

int printHelpText(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
    return Complete;
}

bool isDocumentsWindowRequest(int argc, char *argv[])
{
    return argc == 2 && std::strcmp(argv[1], kInDocumentsOption) == 0;
}

bool isCommandLineRequest(int argc, char *argv[])
{
    // The window takes no arguments but the one the menu gives. Whatever
    // else is given is for the command line, which refuses what it does not
    // know: a mistyped command must not open a window that, on a machine
    // without a screen, nobody would see.
    return argc > 1 && !isDocumentsWindowRequest(argc, argv);
}

int run(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return usageError(QStringLiteral("no command given"));
    const QString name = arguments.at(1);
    const QStringList options = arguments.mid(2);
    for (const Command &command : kCommands) {
        if (!command.run || name != QLatin1String(command.name))
            continue;
        // Every command's --help (or -h), wherever it stands, is its help.
        if (command.run != showHelp && asksForHelp(options))
            return printCommandHelp(name);
        return command.run(options);
    }
    const QString nearest = nearestCommand(name);
    return usageError(
        QStringLiteral("unknown command '%1'").arg(name) +
        (nearest.isEmpty() ? QString() : QStringLiteral("; did you mean '%1'?").arg(nearest)));
}

} // namespace commandline
