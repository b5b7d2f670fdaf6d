/*
 * Answers the plan command: the arguments are read into a request, checked to form exactly one of
 * the two usage forms, and passed to the matching shot planner. Refusals go to standard error with
 * UsageError, with the usage text only when the command line itself is at fault. A plan goes to
 * standard output as a sentence or as one JSON line.
 */
#include "app/PlanCommand.h"

#include "analysis/NumberText.h"
#include "analysis/ShotPlanning.h"
#include "app/AnalyzeCommand.h"
#include "app/CommandLine.h"

#include <optional>

namespace commandline
{

namespace
{

const char kPlanUsage[] =
    "Usage: Quorvel plan --sd S --within H [--json]\n"
    "       Quorvel plan --sd S --detect D [--power P] [--json]\n"
    "\n"
    "How many shots a load test needs, for loads whose SD is expected to be S fps.\n"
    "--within H: the shots that give the mean within +/-H fps at 95 % (the least\n"
    "n with t(0.975, n - 1) * S / sqrt(n) <= H). --detect D: the shots per load\n"
    "that tell two loads D fps apart with a two-sided t test at 5 %, with power P\n"
    "(0.8 when not given; the chance of finding a difference that is there), the\n"
    "same shots and SD in both. --json prints {\"shots\": n}, or\n"
    "{\"shots_per_load\": n, \"power\": p} with the power reached, unrounded. No\n"
    "plan is made for more than 100000 shots.\n";

// Prefixes the program's name to the problem and returns UsageError, so each caller can return its
// result straight as the exit status.
int refuse(const QString &problem, bool withUsage)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    if (withUsage)
        std::fputs(kPlanUsage, stderr);
    return UsageError;
}

// Each option stays empty until given; a repeated option keeps its last value.
struct PlanRequest {
    std::optional<double> sd;
    std::optional<double> within;
    std::optional<double> detect;
    std::optional<double> power;
    bool json = false;
};

// Writes the text's UTF-8 bytes and flushes at once, then gives Complete so a finished plan
// returns straight through it.
int print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
    return Complete;
}

} // namespace

const char *planHelp()
{
    return kPlanUsage;
}

int plan(const QStringList &arguments)
{
    PlanRequest request;
    // The velocities (S, H, D) in fps, in the range of any velocity.
    struct VelocityOption {
        const char *name;
        // A reference into the request, so storing through the matched entry fills the request's
        // own field.
        std::optional<double> &into;
        const char *needs;
    };
    const VelocityOption velocities[] = {
        {"--sd", request.sd, "--sd needs the SD in fps, above 0"},
        {"--within", request.within, "--within needs the half-width in fps, above 0"},
        {"--detect", request.detect, "--detect needs the difference in fps, above 0"},
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        const QString value = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        if (argument == QLatin1String("--json")) {
            request.json = true;
            continue;
        }
        if (argument == QLatin1String("--power")) {
            bool ok = false;
            const double power = value.trimmed().toDouble(&ok);
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // is refused too; 0 and 1 themselves are out.
            if (!ok || !(power > 0.0 && power < 1.0))
                return refuse(QStringLiteral("--power needs a number between 0 and 1, such as 0.8"),
                              true);
            request.power = power;
            ++i;
            continue;
        }
        const VelocityOption *option = nullptr;
        for (const VelocityOption &known : velocities) {
            if (argument == QLatin1String(known.name))
                option = &known;
        }
        if (!option)
            return refuse(QStringLiteral("unexpected '%1'").arg(argument), true);
        QString problem;
        option->into = quantityOf(value, analysis::Quantity::Velocity, problem);
        // With no problem text from quantityOf, the option's own sentence is shown with the usage;
        // with one, the option's name and that problem are shown without it.
        if (!option->into)
            return refuse(problem.isEmpty()
                              ? QLatin1String(option->needs)
                              : QLatin1String(option->name) + QStringLiteral(": ") + problem,
                          problem.isEmpty());
        ++i;
    }
    if (!request.sd)
        return refuse(QStringLiteral("plan needs --sd"), true);
    // Exactly one of the two: equal presence means both or neither, so '--sd 12 --within 2
    // --detect 5' is refused here.
    if (request.within.has_value() == request.detect.has_value())
        return refuse(QStringLiteral("plan needs --within or --detect, one of them"), true);
    // --power only shapes the detection plan, so beside --within it is refused rather than
    // ignored.
    if (request.power && request.within)
        return refuse(QStringLiteral("--power goes with --detect"), true);

    QString refusal;
    if (request.within) {
        const std::optional<analysis::PrecisionPlan> planned =
            analysis::planForPrecision(*request.sd, *request.within, refusal);
        // A planner's refusal, such as a plan beyond the shot limit, is shown without the usage
        // text, since the command line was well formed.
        if (!planned)
            return refuse(refusal, false);
        return print(request.json
                         ? QStringLiteral("{\"shots\": %1}\n").arg(planned->shots)
                         : analysis::precisionSentence(*planned, *request.sd, *request.within) +
                               QLatin1Char('\n'));
    }
    const double power = request.power.value_or(analysis::kDefaultPlannedPower);
    const std::optional<analysis::DetectionPlan> planned =
        analysis::planForDetection(*request.sd, *request.detect, power, refusal);
    if (!planned)
        return refuse(refusal, false);
    return print(request.json
                     ? QStringLiteral("{\"shots_per_load\": %1, \"power\": %2}\n")
                           .arg(planned->shotsPerLoad)
                           .arg(analysis::exactNumber(planned->power))
                     : analysis::detectionSentence(*planned, *request.sd, *request.detect, power) +
                           QLatin1Char('\n'));
}

} // namespace commandline
