/*
 * Runs "Quorvel analyze": analyze() turns the arguments into an AnalyzeRequest and refuses bad or
 * clashing options at once, then runPrinting calls analyzeFiles with a stop check. analyzeFiles
 * reads every file, checks each against the options, applies the notebook's notes, and only then
 * applies --exclude to the one file allowed. Nothing is printed until all files pass; a single
 * problem in any file turns the whole run into a usage error. The figures go as JSON or a table
 * into an in-memory buffer that the caller prints.
 */
#include "app/AnalyzeCommand.h"

#include "analysis/ValueRanges.h"
#include "app/AnalysisOutput.h"
#include "app/CommandLine.h"
#include "app/StoppableWork.h"
#include "importers/Reader.h"
#include "notebook/AppliedNotes.h"

#include <QBuffer>
#include <cstdio>
#include <optional>

namespace commandline
{

namespace
{

const char kAnalyzeUsage[] =
    "Usage: Quorvel analyze FILE... [--grains N] [--fps V] [--exclude S:N]... [--no-notes]\n"
    "                       [--json]\n"
    "       Quorvel analyze BFM.csv --arrow GRAINS:FPS... [--predict GRAINS] [--json]\n"
    "\n"
    "Prints the figures of shot CSV files and bow force CSV files that a download\n"
    "wrote, and of other chronographs' files (ShotView, LabRadar, MagnetoSpeed,\n"
    "ShotMarker, a plain list of velocities): per string the shots, mean, standard\n"
    "deviation, extreme spread, minimum and maximum velocity, with what the file\n"
    "states itself; for a bow the peak and holding weight, let-off and stored\n"
    "energy. --grains gives the projectile's weight (every string's bullet or arrow)\n"
    "for energy, momentum and power factor; with --fps too, a bow's arrow energy and\n"
    "dynamic efficiency (--fps applies to a bow force file only). Weights are\n"
    "taken from 0.1 to 10000 grains, speeds from 0.1 to 10000 fps. --json prints\n"
    "one JSON object per file with unrounded numbers, several files as an array in\n"
    "their order. Only regular files up to 64 MiB are read.\n"
    "A bow's storage factor and hysteresis come with every bow force file. --arrow,\n"
    "given for two or more arrows shot from the bow, fits the limbs' virtual mass\n"
    "and gives each arrow's dynamic efficiency; --predict then gives the speed of\n"
    "an arrow of that weight. One --arrow is the same as --grains with --fps.\n"
    "\n"
    "Every string also gets the 95 % intervals of its mean and SD and the shots that\n"
    "Grubbs' test (two-sided, 5 %, repeated) flags as outliers; they stay in the\n"
    "figures. The labels and the shots left out that the notebook keeps (made in\n"
    "the analysis window) apply as they do in the window and the report, unless\n"
    "--no-notes is given. --exclude S:N leaves shot N of string S (both counted\n"
    "from 1 in the file's order) out of the string's figures too; it can be given\n"
    "more than once, for one file. The output names every shot left out, with the\n"
    "notebook's reason or \"--exclude\".\n"
    "\n"
    "Ctrl+C, SIGTERM and SIGHUP end the analysis at once with status 128 + N and\n"
    "nothing printed on standard output.\n";

} // namespace

const char *analyzeHelp()
{
    return kAnalyzeUsage;
}

namespace
{

// Prints "Quorvel: " and the problem on standard error, with the usage text when the mistake is in
// how the command was written, and returns UsageError so analyze() can return it as the exit
// status.
int refuse(const QString &problem, bool withUsage)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    if (withUsage)
        std::fputs(kAnalyzeUsage, stderr);
    return UsageError;
}

// An option that has no meaning for the file: --fps is a bow's arrow speed,
// and a bow's arrow energy needs both the weight and the speed.
QString optionsThatDoNotApply(const shots::ShotFile &file, const QString &path,
                              const analysis::ProjectileInput &input)
{
    // --grains alone is fine for a shot file (energy, momentum, power factor); only --fps has no
    // meaning there.
    if (!file.curve && input.fps)
        return QStringLiteral("--fps is the arrow speed for a bow force file; %1 is a shot "
                              "file, whose speeds are its own")
            .arg(path);
    // For a bow both or neither: --grains 400 without --fps is refused, as is --fps 285 without
    // --grains.
    if (file.curve && input.grains.has_value() != input.fps.has_value())
        return QStringLiteral("the arrow's energy needs both its weight and its speed: "
                              "give --grains and --fps together for %1")
            .arg(path);
    return QString();
}

// The arrows and the prediction make sense for a bow and a fit only.
QString arrowsProblem(const shots::ShotFile &file, const analysis::ProjectileInput &input)
{
    // analyze() clears a single --arrow given without --predict, so arrows are empty here then;
    // one arrow with --predict stays and is refused below for needing two.
    if (input.arrows.isEmpty() && !input.predictGrains)
        return QString();
    if (!file.curve)
        return QStringLiteral("--arrow and --predict are for a bow force file");
    if (input.arrows.size() < 2)
        return QStringLiteral("--predict needs two or more arrows (--arrow GRAINS:FPS)");
    // The fit is made here only to learn whether it can be made, so a refusal stops the run before
    // anything is printed; the output writers are left to make it again.
    const analysis::VirtualMassResult result = analysis::fitVirtualMass(input.arrows);
    if (!result.fit)
        return QStringLiteral("no virtual mass from these arrows: ") + result.refusal;
    return QString();
}

// "S:N", both counted from 1.
bool shotReference(const QString &text, int &string, int &shot)
{
    // "2:5" gives string 2, shot 5; "2:0", "x:3" and "1:2:3" are refused. `string` and `shot` may
    // be set even when the answer is false.
    const QStringList parts = text.split(QLatin1Char(':'));
    bool stringOk = false, shotOk = false;
    if (parts.size() == 2) {
        string = parts.at(0).toInt(&stringOk);
        shot = parts.at(1).toInt(&shotOk);
    }
    return stringOk && shotOk && string >= 1 && shot >= 1;
}

struct ShotReference {
    int string = 0;
    int shot = 0;
};

// Everything the arguments ask for, gathered before any file is read.
struct AnalyzeRequest {
    QStringList paths;
    analysis::ProjectileInput input;
    QList<ShotReference> excluded; // --exclude, in the order given
    bool json = false;
    bool notes = true;
};

// Leaves the shots of --exclude out, after the notebook's; a shot the file
// does not hold is a problem.
QString excludeGiven(shots::ShotFile &file, const QList<ShotReference> &excluded)
{
    // shotReference() keeps both numbers at 1 or more, so the index below cannot be negative. A
    // bow force file has no strings, so any reference is refused for it. The first bad reference
    // ends the loop with the earlier ones already applied, but then the run is refused and nothing
    // is printed.
    for (const ShotReference &reference : excluded) {
        if (file.isBowForce() || reference.string > file.strings.size())
            return QStringLiteral("the file has no string %1").arg(reference.string);
        shots::ShotString &string = file.strings[reference.string - 1];
        if (reference.shot > string.shots.size())
            return QStringLiteral("string %1 has no shot %2 (it has %3)")
                .arg(reference.string)
                .arg(reference.shot)
                .arg(string.shots.size());
        string.excludeShot(reference.shot, QStringLiteral("--exclude"));
    }
    return QString();
}

// Reads every file before anything is printed: a refused file is said for
// each, and no partial answer stands for all of them.
CommandOutput analyzeFiles(const AnalyzeRequest &request, const StopRequest &stop)
{
    CommandOutput result;
    // Opened only when notes are wanted; openNotebook() may add a message saying the notes could
    // not be used.
    std::optional<notebook::Notebook> book;
    if (request.notes)
        book = openNotebook(result.messages);
    QList<shots::ShotFile> files;
    QStringList problems;
    for (const QString &path : request.paths) {
        shots::ShotFile file = importers::readShotFile(path, stop);
        // Checked after each file, so a stop ends the run before the next file is read.
        if (stop())
            return result; // the signal is said by the caller
        // The checks run in this order and the first one that fails is the file's only problem, so
        // each refused file is named once.
        if (!file.isValid())
            problems.append(file.error);
        else if (file.curve && file.curve->rows.isEmpty())
            problems.append(QStringLiteral("%1 holds no bow force curve").arg(path));
        else if (const QString arrows = arrowsProblem(file, request.input); !arrows.isEmpty())
            problems.append(arrows);
        else if (const QString wrong = optionsThatDoNotApply(file, path, request.input);
                 !wrong.isEmpty())
            problems.append(wrong);
        else {
            // Notes are matched by the file's content, not its path; they go in before --exclude
            // is applied.
            if (book)
                notebook::applyNotes(*book, file.contentKey, file);
            files.append(std::move(file));
        }
    }
    // analyze() allows --exclude with a single path only, so the first file is the one it names.
    if (problems.isEmpty() && !files.isEmpty()) {
        if (const QString problem = excludeGiven(files.first(), request.excluded);
            !problem.isEmpty())
            problems.append(
                QStringLiteral("%1: --exclude: %2").arg(request.paths.first(), problem));
    }
    // Every problem is reported, and nothing goes to standard output.
    if (!problems.isEmpty()) {
        result.status = UsageError;
        result.messages += problems;
        return result;
    }

    // A figure that cannot be real: the table says so in its place; the JSON
    // has null there, and the reason goes to standard error.
    if (request.json) {
        // Only for JSON: there an impossible figure is null, so its reason is told on standard
        // error instead.
        for (const shots::ShotFile &file : files)
            result.messages += analysisProblems(file, request.input);
    }
    // The writer also gets `stop`, so a long output can end part way.
    QBuffer out(&result.out);
    out.open(QIODevice::WriteOnly);
    if (request.json)
        writeAnalysisJson(out, files, request.input, stop);
    else
        writeAnalysisTable(out, files, request.input, stop);
    result.status = Complete;
    return result;
}

} // namespace

// Accepts surrounding spaces. Text that is not a number, including the empty text of a missing
// value, gives no value and leaves `problem` empty. A number out of range gives no value and sets
// `problem` from outOfRangeReason. Callers print the usage text only in the first case.
std::optional<double> quantityOf(const QString &text, analysis::Quantity quantity, QString &problem)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    problem = analysis::outOfRangeReason(quantity, value);
    return problem.isEmpty() ? std::optional(value) : std::nullopt;
}

// "400:285" gives 400 grains at 285 fps. The weight is checked first, so when both halves are bad
// `problem` speaks of the weight.
std::optional<analysis::ArrowShot> arrowOf(const QString &text, QString &problem)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<double> grains = quantityOf(parts.at(0), analysis::Quantity::Mass, problem);
    if (!grains)
        return std::nullopt;
    const std::optional<double> fps =
        quantityOf(parts.at(1), analysis::Quantity::Velocity, problem);
    if (!fps)
        return std::nullopt;
    return analysis::ArrowShot{*grains, *fps};
}

std::optional<notebook::Notebook> openNotebook(QStringList &messages)
{
    // The notebook is always made and returned, even when it has a message. The message is passed
    // on only when a data folder exists, since without one no notes were ever kept.
    std::optional<notebook::Notebook> book(std::in_place);
    // Without a data folder there is no notebook to apply, and none was kept.
    if (!book->message().isEmpty() && !book->path().isEmpty())
        messages.append(book->message() +
                        QStringLiteral(" The figures are without its labels and exclusions."));
    return book;
}

int analyze(const QStringList &arguments)
{
    AnalyzeRequest request;
    analysis::ProjectileInput &input = request.input;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        // When an option that takes a value is last, `value` is empty: quantityOf() then fails
        // with no problem, and the refusal comes with the usage text.
        const bool hasValue = i + 1 < arguments.size();
        const QString value = hasValue ? arguments.at(i + 1) : QString();
        QString problem;
        if (argument == QLatin1String("--json")) {
            request.json = true;
        } else if (argument == QLatin1String("--no-notes")) {
            request.notes = false;
        } else if (argument == QLatin1String("--grains")) {
            // Each option that takes a value uses up the next argument (++i below). A repeated
            // --grains, --fps or --predict replaces the earlier value, while --arrow and --exclude
            // add to their lists.
            input.grains = quantityOf(value, analysis::Quantity::Mass, problem);
            if (!input.grains)
                return refuse(problem.isEmpty()
                                  ? QStringLiteral("--grains needs a weight in grains above 0")
                                  : QStringLiteral("--grains: ") + problem,
                              problem.isEmpty());
            ++i;
        } else if (argument == QLatin1String("--fps")) {
            input.fps = quantityOf(value, analysis::Quantity::Velocity, problem);
            if (!input.fps)
                return refuse(problem.isEmpty()
                                  ? QStringLiteral("--fps needs a speed in fps above 0")
                                  : QStringLiteral("--fps: ") + problem,
                              problem.isEmpty());
            ++i;
        } else if (argument == QLatin1String("--arrow")) {
            // Checked here because an empty text would split into one part and fail anyway, but
            // without this the intent is hidden.
            const std::optional<analysis::ArrowShot> arrow =
                hasValue ? arrowOf(value, problem) : std::nullopt;
            if (!arrow)
                return refuse(problem.isEmpty()
                                  ? QStringLiteral("--arrow needs GRAINS:FPS, two numbers above "
                                                   "0 (--arrow 400:285)")
                                  : QStringLiteral("--arrow GRAINS:FPS: ") + problem,
                              problem.isEmpty());
            input.arrows.append(*arrow);
            ++i;
        } else if (argument == QLatin1String("--exclude")) {
            ShotReference reference;
            if (!hasValue || !shotReference(value, reference.string, reference.shot))
                return refuse(QStringLiteral("--exclude needs STRING:SHOT, both from 1"), true);
            request.excluded.append(reference);
            ++i;
        } else if (argument == QLatin1String("--predict")) {
            input.predictGrains = quantityOf(value, analysis::Quantity::Mass, problem);
            if (!input.predictGrains)
                return refuse(problem.isEmpty()
                                  ? QStringLiteral("--predict needs an arrow weight in grains "
                                                   "above 0")
                                  : QStringLiteral("--predict: ") + problem,
                              problem.isEmpty());
            ++i;
        } else if (argument.startsWith(QLatin1String("--"))) {
            return refuse(QStringLiteral("unexpected '%1'").arg(argument), true);
        } else {
            request.paths.append(argument);
        }
    }
    if (request.paths.isEmpty())
        return refuse(QStringLiteral("analyze needs a file"), true);
    if (!request.excluded.isEmpty() && request.paths.size() > 1)
        return refuse(QStringLiteral("--exclude names the strings of one file"), true);
    // Checked before a single arrow is turned into --grains and --fps below, so the two forms
    // cannot be mixed.
    if (!input.arrows.isEmpty() && (input.grains || input.fps))
        return refuse(QStringLiteral("--arrow takes the place of --grains and --fps"), true);
    // --arrow 400:285 alone becomes --grains 400 --fps 285. The arrow stays in the list only with
    // --predict, which arrowsProblem() then refuses for needing two arrows.
    if (input.arrows.size() == 1) {
        // One arrow: its energy and efficiency, as --grains with --fps give them.
        input.grains = input.arrows.first().grains;
        input.fps = input.arrows.first().fps;
        if (!input.predictGrains)
            input.arrows.clear();
    }
    return runPrinting(QStringLiteral("analysis"),
                       [&request](const StopRequest &stop) { return analyzeFiles(request, stop); });
}

} // namespace commandline
