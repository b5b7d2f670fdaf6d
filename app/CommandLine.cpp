#include "app/CommandLine.h"

#include "app/AnalyzeCommand.h"
#include "app/CompareCommand.h"
#include "app/ConsoleHost.h"
#include "app/DownloadArchiving.h"
#include "app/HistoryCommand.h"
#include "app/PortList.h"
#include "app/ReprocessCommand.h"
#include "download/DownloadSession.h"
#include "platform/Interruption.h"
#include "platform/RecordingModalHost.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
        QString text = box.text;
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        printLine(stderr, box.caption + QStringLiteral(": ") + text);
    };
}

namespace
{

const char kUsage[] =
    "Usage:\n"
    "  Quorvel shots --port DEVICE --csv FILE [--overwrite] [--fast]\n"
    "  Quorvel bfm   --port DEVICE --csv FILE [--debug-data] [--overwrite] [--fast]\n"
    "  Quorvel ports\n"
    "  Quorvel analyze FILE.csv [--grains N] [--fps V] [--exclude S:N]... [--json]\n"
    "  Quorvel compare A.csv[:S] B.csv[:S] [--json]\n"
    "  Quorvel report FILE.csv... -o OUT.pdf|OUT.png\n"
    "  Quorvel history [--json]\n"
    "  Quorvel reprocess ARCHIVE_FOLDER --into FOLDER [--overwrite]\n"
    "  Quorvel --help | --version\n"
    "  Quorvel --in-documents\n"
    "\n"
    "Downloads the shot strings or the bow force curve stored in an Orvane\n"
    "chronograph on DEVICE. The report (shots.txt or bfm.txt) and the log go to\n"
    "the working directory, the CSV file to FILE; Quorvel.ini is read from the\n"
    "working directory. The report's lines are printed on standard output and\n"
    "every message on standard error.\n"
    "\n"
    "--fast reads each answer of the unit as soon as it is whole instead of\n"
    "after the full EE_READ_TIMER wait, as FastRead=1 in [General] does; the\n"
    "unit sees the same exchange and the files are the same, only sooner.\n"
    "\n"
    "history lists the downloads kept in the archive under\n"
    "$XDG_DATA_HOME/quorvel/downloads (~/.local/share/quorvel/downloads), newest\n"
    "first, with what each brought in; --json prints them as a JSON array.\n"
    "\n"
    "--in-documents starts the window, as no arguments do, in the folder Quorvel\n"
    "in the documents folder (~/Documents/Quorvel), made when missing: the\n"
    "desktop menu starts Quorvel so. Without it the window and the commands\n"
    "work in the working directory.\n"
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

int usageError(const QString &problem)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    std::fputs(kUsage, stderr);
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

// The path with every symbolic link in it followed, also one whose target
// does not exist yet (the file that opening the link would create).
std::filesystem::path resolvedPath(std::filesystem::path path)
{
    std::error_code error;
    for (int links = 0; links < 40 && std::filesystem::is_symlink(path, error); ++links) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

// The download's own files in the working directory, which the CSV file must
// not be: the log is written while the CSV file is, the report after it.
QStringList ownFiles(int mode)
{
    if (mode == MODE_BFM)
        return {QStringLiteral("bfm.log"), QStringLiteral("bfm.txt")};
    return {QStringLiteral("shots.log"), QStringLiteral("shots.txt")};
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

// Why a CSV file that does not exist yet could not be created at the path,
// in the system's words; empty when nothing stands in the way.
QString creationProblem(const QString &csvPath)
{
    const std::filesystem::path target = resolvedPath(QFile::encodeName(csvPath).toStdString());
    const std::string folder = target.parent_path().string();
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return errorText(EISDIR);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0)
        return errorText(errno);
    if (!S_ISDIR(info.st_mode))
        return errorText(ENOTDIR);
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if ((nameMax > 0 && name.size() > std::size_t(nameMax)) ||
        target.string().size() >= std::size_t(PATH_MAX))
        return errorText(ENAMETOOLONG);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errorText(errno);
    return QString();
}

// Why an existing CSV file could not be written, in the system's words;
// empty when it can. Opening it for writing changes nothing in it.
QString writeProblem(const QString &csvPath)
{
    const int fd = ::open(QFile::encodeName(csvPath).constData(),
                          O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errorText(errno);
    ::close(fd);
    return QString();
}

// Refuses, before the unit is contacted, a CSV path that the download could
// not write: what the system says about it is shown, rather than the box the
// download gives for a file that another program holds, after the unit has
// already answered.
int refuseCsvPath(const QString &csvPath, const QString &reason)
{
    printLine(stderr, QStringLiteral("Quorvel: cannot write %1: %2; nothing was downloaded.")
                          .arg(csvPath, reason));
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
        return refuseCsvPath(csvPath, S_ISFIFO(info.st_mode)
                                          ? QStringLiteral("not a regular file but a named pipe")
                                          : QStringLiteral("not a regular file"));
    }
    const QString ownFile = ownFileNamedBy(csvPath, exists ? &info : nullptr, request.mode);
    if (!ownFile.isEmpty()) {
        return refuseCsvPath(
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
        return refuseCsvPath(csvPath, errorText(statError));
    if (const QString problem = exists ? writeProblem(csvPath) : creationProblem(csvPath);
        !problem.isEmpty())
        return refuseCsvPath(csvPath, problem);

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
        CDownloadArchiving archiving(session, console);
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
    std::fputs(kUsage, stdout);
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

// Every form the command line knows, by its first word; anything else is a
// usage error.
struct Command {
    const char *name;
    int (*run)(const QStringList &options);
};
constexpr Command kCommands[] = {
    {"shots", shotsCommand},    {"bfm", bfmCommand},  {"ports", listPortsCommand},
    {"analyze", analyze},       {"history", history}, {"reprocess", reprocess},
    {"compare", compare},       {"--help", showHelp}, {"-h", showHelp},
    {"--version", showVersion},
};

} // namespace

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
    for (const Command &command : kCommands) {
        if (name == QLatin1String(command.name))
            return command.run(arguments.mid(2));
    }
    return usageError(QStringLiteral("unknown command '%1'").arg(name));
}

} // namespace commandline
