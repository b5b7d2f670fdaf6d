/*
 * Runs the report command from the window module: the arguments become a request, the output path
 * is vetted before any file is read, the files are read with the notebook's notes and the command
 * line's projectile and arrow figures, and the report is drawn to PDF or PNG. Each stage returns
 * its exit status at once on failure, and a recorded signal at any stage ends it with nothing
 * written.
 */
#include "app/ReportModule.h"

#include "app/AnalyzeCommand.h"
#include "app/CommandLine.h"
#include "app/StoppableWork.h"
#include "importers/Reader.h"
#include "notebook/Notebook.h"
#include "platform/Interruption.h"
#include "report/ShotReport.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

const char kReportUsage[] =
    "Usage: Quorvel report FILE... -o OUT.pdf|OUT.png [--overwrite] [--metric] [--no-notes]\n"
    "                      [--grains N] [--fps V] [--arrow GRAINS:FPS]...\n"
    "\n"
    "Writes a printable report of the files: per file its strings with n, mean,\n"
    "SD, ES, minimum and maximum, the 95 % intervals of mean and SD, skipped shots,\n"
    "flagged and excluded shots with the reasons, what the file states (date, the\n"
    "device's figures, the projectile and its energy), labels and notes from the\n"
    "notebook, and the velocity chart; a bow file's force curve and figures; the\n"
    "ladder where three strings or more have a ladder value. OUT.png is the first\n"
    "page as an image. An existing OUT is replaced only with --overwrite; a link,\n"
    "a folder, a named pipe or one of the files reported on is never written.\n"
    "--metric shows m/s, kg, cm, g and J; --no-notes leaves the notebook's\n"
    "labels, notes and excluded shots out. --grains gives every string's\n"
    "projectile weight (for its energy) and a bow's arrow weight, --fps that\n"
    "arrow's speed (energy and dynamic efficiency); --arrow, for two or more\n"
    "arrows shot from the bow, also the limbs' virtual mass.\n";

using commandline::printLine;

// Shows the problem on standard error, with the usage text when asked, and returns UsageError as
// the exit status.
int refuse(const QString &problem, bool withUsage)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    if (withUsage)
        std::fputs(kReportUsage, stderr);
    return commandline::UsageError;
}

// The parsed command line: paths in the order given, the output path, the switches, and the
// optional projectile figures, each empty unless given.
struct ReportRequest {
    QStringList paths;
    QString out;
    bool overwrite = false;
    bool metric = false;
    bool withNotes = true;
    std::optional<double> grains;
    std::optional<double> fps;
    QList<analysis::ArrowShot> arrows;
};

// The request, or the problem with the command line.
QString parse(const QStringList &arguments, ReportRequest &request)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        // An empty next argument counts as missing; any other, even one starting with '-', is
        // taken as the value, so '-o --metric' names the output '--metric', which the extension
        // check then refuses.
        const bool hasValue = i + 1 < arguments.size() && !arguments.at(i + 1).isEmpty();
        if (argument == QLatin1String("-o")) {
            if (!hasValue)
                return QStringLiteral("-o needs a file name");
            request.out = arguments.at(++i);
        } else if (argument == QLatin1String("--overwrite")) {
            request.overwrite = true;
        } else if (argument == QLatin1String("--metric")) {
            request.metric = true;
        } else if (argument == QLatin1String("--no-notes")) {
            request.withNotes = false;
        } else if (argument == QLatin1String("--grains") || argument == QLatin1String("--fps")) {
            // Both options share one path; the flag picks the quantity checked (mass for --grains,
            // velocity for --fps) and the field the value goes to.
            const bool grains = argument == QLatin1String("--grains");
            QString problem;
            const std::optional<double> value =
                hasValue
                    ? commandline::quantityOf(
                          arguments.at(i + 1),
                          grains ? analysis::Quantity::Mass : analysis::Quantity::Velocity, problem)
                    : std::nullopt;
            if (!value)
                return problem.isEmpty() ? QStringLiteral("%1 needs a number above 0").arg(argument)
                                         : QStringLiteral("%1: %2").arg(argument, problem);
            ++i;
            (grains ? request.grains : request.fps) = *value;
        } else if (argument == QLatin1String("--arrow")) {
            QString problem;
            const std::optional<analysis::ArrowShot> arrow =
                hasValue ? commandline::arrowOf(arguments.at(++i), problem) : std::nullopt;
            if (!arrow)
                return problem.isEmpty()
                           ? QStringLiteral(
                                 "--arrow needs GRAINS:FPS, two numbers above 0 (--arrow 400:285)")
                           : QStringLiteral("--arrow GRAINS:FPS: ") + problem;
            request.arrows.append(*arrow);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            return QStringLiteral("unexpected '%1'").arg(argument);
        } else {
            request.paths.append(argument);
        }
    }
    if (request.paths.isEmpty())
        return QStringLiteral("report needs a file");
    // The extension decides the format, in any letter case: 'OUT.PNG' passes; with no -o the
    // output is empty and this refusal is given.
    if (!request.out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) &&
        !request.out.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return QStringLiteral("-o OUT.pdf or -o OUT.png is required");
    // These two checks leave four forms: no figures, --arrow alone or repeated, --grains alone, or
    // --grains with --fps.
    if (!request.arrows.isEmpty() && (request.grains || request.fps))
        return QStringLiteral("--arrow takes the place of --grains and --fps");
    if (request.fps && !request.grains)
        return QStringLiteral("the arrow's energy needs both its weight and its speed: give "
                              "--grains and --fps together");
    return QString();
}

// A recorded signal number other than zero means a stop was asked; this serves as the stop
// callback for reading, figures and drawing.
bool interrupted()
{
    return platform::interruptSignal() != 0;
}

// The exit status adds the signal number to InterruptedBase, so signal 15 gives that base plus 15.
int interruptedStatus()
{
    const int signalNumber = platform::interruptSignal();
    printLine(stderr, QStringLiteral("Quorvel: report interrupted by %1; nothing was written.")
                          .arg(QLatin1String(platform::signalName(signalNumber))));
    return commandline::InterruptedBase + signalNumber;
}

// The files read with their notes and figures, or why not.
struct PreparedReport {
    std::optional<report::ReportInput> input;
    QString error; // a file that cannot be read
    bool interrupted = false;
    bool bow = false; // a bow force file is among them
};

// Reads the files and gives them the projectile and the arrows of the
// command line.
PreparedReport prepare(const ReportRequest &request, const notebook::Notebook *book)
{
    PreparedReport prepared;
    QList<report::ReportSource> sources;
    for (const QString &path : request.paths) {
        report::ReportSource source{importers::readShotFile(path, interrupted), {}, {}};
        // The file's own flag covers a stop seen inside the reader; the second test catches a
        // signal that arrived just after it returned.
        if (source.file.interrupted || interrupted()) {
            prepared.interrupted = true;
            return prepared;
        }
        // The first unreadable file ends preparation; files after it are not read.
        if (!source.file.isValid()) {
            prepared.error = source.file.error;
            return prepared;
        }
        if (source.file.isBowForce()) {
            prepared.bow = true;
            // One arrow is the same as --grains with --fps, as for analyze.
            if (request.arrows.size() == 1)
                source.arrows.arrow = request.arrows.first();
            else
                source.arrows.fitArrows = request.arrows;
            // Since parse keeps --arrow apart from --grains and --fps, this assignment and the
            // single-arrow one never both apply.
            if (request.grains && request.fps)
                source.arrows.arrow = analysis::ArrowShot{*request.grains, *request.fps};
        }
        // --grains sets the projectile weight of every string of every file, replacing any weight
        // the file gave.
        for (shots::ShotString &string : source.file.strings) {
            if (request.grains)
                string.projectileGrains = request.grains;
        }
        sources.append(std::move(source));
    }
    // The notebook pointer, null under --no-notes, goes to notesIn as it is, and the ladder axis
    // falls back to a default one.
    prepared.input =
        report::reportInput(std::move(sources), report::notesIn(book),
                            book ? book->ladderAxis() : notebook::LadderAxis(), interrupted);
    prepared.interrupted = !prepared.input;
    return prepared;
}

// Reading a file asks for a stop between its chunks and the figures between
// strings, but parsing one long file or working out one long string's
// figures cannot stop part way and takes seconds near the size limit: a
// signal ends the program at once while they run (nothing is written yet).
PreparedReport prepareUnlessInterrupted(const ReportRequest &request,
                                        const notebook::Notebook *book)
{
    PreparedReport prepared;
    commandline::runUnlessInterrupted([&] { prepared = prepare(request, book); },
                                      interruptedStatus);
    return prepared;
}

int writeReport(const QStringList &arguments)
{
    ReportRequest request;
    if (const QString problem = parse(arguments, request); !problem.isEmpty())
        return refuse(problem, true);

    // The output is checked before anything is read: a long report must not
    // end in a refusal that could have been said at once.
    if (const QString problem = report::outputProblem(request.out, request.paths);
        !problem.isEmpty())
        return refuse(problem + QStringLiteral("; nothing was written."), false);
    // An existing output is refused before any reading unless --overwrite is given.
    if (QFileInfo::exists(request.out) && !request.overwrite)
        return refuse(QStringLiteral("%1 already exists; nothing was written. Add --overwrite "
                                     "to replace it.")
                          .arg(request.out),
                      false);

    std::unique_ptr<notebook::Notebook> book;
    // The notebook is opened only when notes are wanted; a message from it is printed as a warning
    // and the report goes on.
    if (request.withNotes) {
        book = std::make_unique<notebook::Notebook>();
        if (!book->message().isEmpty())
            printLine(stderr, QStringLiteral("Quorvel: ") + book->message());
    }
    // Ctrl+C, SIGTERM and SIGHUP end the reading, the figures and the
    // drawing at once; nothing is written then (main() leaves the handlers
    // that record them installed).
    const PreparedReport prepared = prepareUnlessInterrupted(request, book.get());
    if (prepared.interrupted)
        return interruptedStatus();
    if (!prepared.error.isEmpty())
        return refuse(prepared.error, false);
    // Whether a bow file is among the inputs is known only after reading, so this refusal comes
    // last of the command-line checks.
    if (!prepared.bow && (request.fps || !request.arrows.isEmpty()))
        return refuse(QStringLiteral("--fps and --arrow are for a bow force file, and none is "
                                     "given"),
                      false);

    report::ReportOptions options;
    options.units = request.metric ? analysis::UnitSystem::Metric : analysis::UnitSystem::Unit;
    options.withNotes = request.withNotes;
    options.replace = request.overwrite;
    // The drawing polls the same recorded signal and reports Stopped when it sees one.
    options.stop = interrupted;
    QString error;
    const report::ReportOutcome outcome =
        report::writeReport(*prepared.input, request.out, options, error);
    // Stopped maps to the interrupted status, Failed to Incomplete with the writer's message, and
    // any other outcome to Complete.
    if (outcome == report::ReportOutcome::Stopped)
        return interruptedStatus();
    if (outcome == report::ReportOutcome::Failed) {
        printLine(stderr, QStringLiteral("Quorvel: ") + error);
        return commandline::Incomplete;
    }
    return commandline::Complete;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int quorvel_report_main(int argc, char *argv[])
{
    QStringList options;
    // Starts at 2 to skip the program's path and the word 'report'.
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
    // Qt's own decoded arguments, again without the first two, are what the report is made from;
    // the local list above serves only the help check.
    return writeReport(QGuiApplication::arguments().mid(2));
}
