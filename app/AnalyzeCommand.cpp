#include "app/AnalyzeCommand.h"

#include "analysis/AnalysisReport.h"
#include "app/CommandLine.h"
#include "importers/Reader.h"
#include "platform/Interruption.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace commandline
{

namespace
{

const char kAnalyzeUsage[] =
    "Usage: Quorvel analyze FILE... [--grains N] [--fps V] [--exclude S:N]... [--json]\n"
    "       Quorvel analyze BFM.csv --arrow GRAINS:FPS... [--predict GRAINS] [--json]\n"
    "\n"
    "Prints the figures of shot CSV files and bow force CSV files that a download\n"
    "wrote, and of other chronographs' files (ShotView, LabRadar, MagnetoSpeed,\n"
    "ShotMarker, a plain list of velocities): per string the shots, mean, standard\n"
    "deviation, extreme spread, minimum and maximum velocity, with what the file\n"
    "states itself; for a bow the peak and holding weight, let-off and stored\n"
    "energy. --grains gives the projectile's weight (every string's bullet or arrow)\n"
    "for energy, momentum and power factor; with --fps too, a bow's arrow energy and\n"
    "dynamic efficiency (--fps applies to a bow force file only). --json prints one\n"
    "JSON object per file with unrounded numbers, several files as an array in\n"
    "their order. Only regular files up to 64 MiB are read.\n"
    "A bow's storage factor and hysteresis come with every bow force file. --arrow,\n"
    "given for two or more arrows shot from the bow, fits the limbs' virtual mass\n"
    "and gives each arrow's dynamic efficiency; --predict then gives the speed of\n"
    "an arrow of that weight. One --arrow is the same as --grains with --fps.\n"
    "\n"
    "Every string also gets the 95 % intervals of its mean and SD and the shots that\n"
    "Grubbs' test (two-sided, 5 %, repeated) flags as outliers; they stay in the\n"
    "figures. --exclude S:N takes shot N of string S (both counted from 1 in the\n"
    "file's order) out of the string's figures; it can be given more than once,\n"
    "for one file.\n";

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fflush(stream);
}

int refuse(const QString &problem, bool withUsage)
{
    print(stderr, QStringLiteral("Quorvel: ") + problem);
    if (withUsage)
        std::fputs(kAnalyzeUsage, stderr);
    return UsageError;
}

// An option that has no meaning for the file: --fps is a bow's arrow speed,
// and a bow's arrow energy needs both the weight and the speed.
QString optionsThatDoNotApply(const importers::ImportedFile &file, const QString &path,
                              const analysis::ProjectileInput &input)
{
    if (!file.curve && input.fps)
        return QStringLiteral("--fps is the arrow speed for a bow force file; %1 is a shot "
                              "file, whose speeds are its own")
            .arg(path);
    if (file.curve && input.grains.has_value() != input.fps.has_value())
        return QStringLiteral("the arrow's energy needs both its weight and its speed: "
                              "give --grains and --fps together for %1")
            .arg(path);
    return QString();
}

// The arrows and the prediction make sense for a bow and a fit only.
QString arrowsProblem(const importers::ImportedFile &file, const analysis::ProjectileInput &input)
{
    if (input.arrows.isEmpty() && !input.predictGrains)
        return QString();
    if (!file.curve)
        return QStringLiteral("--arrow and --predict are for a bow force file");
    if (input.arrows.size() < 2)
        return QStringLiteral("--predict needs two or more arrows (--arrow GRAINS:FPS)");
    const analysis::VirtualMassResult result = analysis::fitVirtualMass(input.arrows);
    if (!result.fit)
        return QStringLiteral("no virtual mass from these arrows: ") + result.refusal;
    return QString();
}

// "S:N", both counted from 1.
bool shotReference(const QString &text, int &string, int &shot)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool stringOk = false, shotOk = false;
    if (parts.size() == 2) {
        string = parts.at(0).toInt(&stringOk);
        shot = parts.at(1).toInt(&shotOk);
    }
    return stringOk && shotOk && string >= 1 && shot >= 1;
}

// Every excluded shot must be one the file holds.
QString missingShot(const analysis::ReportedFile &file, const analysis::ExcludedShots &excluded)
{
    for (auto it = excluded.cbegin(); it != excluded.cend(); ++it) {
        if (file.kind != analysis::CsvKind::Shots || it.key() > file.strings.size())
            return QStringLiteral("the file has no string %1").arg(it.key());
        const qsizetype shots = file.strings.at(it.key() - 1).velocities.size();
        for (int shot : it.value()) {
            if (shot > shots)
                return QStringLiteral("string %1 has no shot %2 (it has %3)")
                    .arg(it.key())
                    .arg(shot)
                    .arg(shots);
        }
    }
    return QString();
}

} // namespace

bool positiveNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value) && value > 0.0;
}

std::optional<analysis::ArrowShot> arrowOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    analysis::ArrowShot arrow;
    if (parts.size() != 2 || !positiveNumber(parts[0], arrow.grains) ||
        !positiveNumber(parts[1], arrow.fps))
        return std::nullopt;
    return arrow;
}

int analyze(const QStringList &arguments)
{
    QStringList paths;
    analysis::ProjectileInput input;
    analysis::ExcludedShots excluded;
    bool json = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        if (argument == QLatin1String("--json")) {
            json = true;
        } else if (argument == QLatin1String("--grains") || argument == QLatin1String("--fps")) {
            double value = 0.0;
            if (i + 1 >= arguments.size() || !positiveNumber(arguments.at(i + 1), value))
                return refuse(QStringLiteral("%1 needs a number above 0").arg(argument), true);
            ++i;
            (argument == QLatin1String("--grains") ? input.grains : input.fps) = value;
        } else if (argument == QLatin1String("--arrow")) {
            const std::optional<analysis::ArrowShot> arrow =
                i + 1 < arguments.size() ? arrowOf(arguments.at(++i)) : std::nullopt;
            if (!arrow)
                return refuse(
                    QStringLiteral(
                        "--arrow needs GRAINS:FPS, two numbers above 0 (--arrow 400:285)"),
                    true);
            input.arrows.append(*arrow);
        } else if (argument == QLatin1String("--exclude")) {
            int string = 0, shot = 0;
            if (i + 1 >= arguments.size() || !shotReference(arguments.at(i + 1), string, shot))
                return refuse(QStringLiteral("--exclude needs STRING:SHOT, both from 1"), true);
            ++i;
            excluded[string].append(shot);
        } else if (argument == QLatin1String("--predict")) {
            double value = 0.0;
            if (i + 1 >= arguments.size() || !positiveNumber(arguments.at(i + 1), value))
                return refuse(QStringLiteral("--predict needs an arrow weight in grains above 0"),
                              true);
            ++i;
            input.predictGrains = value;
        } else if (argument.startsWith(QLatin1String("--"))) {
            return refuse(QStringLiteral("unexpected '%1'").arg(argument), true);
        } else {
            paths.append(argument);
        }
    }
    if (paths.isEmpty())
        return refuse(QStringLiteral("analyze needs a file"), true);
    if (!excluded.isEmpty() && paths.size() > 1)
        return refuse(QStringLiteral("--exclude names the strings of one file"), true);
    if (!input.arrows.isEmpty() && (input.grains || input.fps))
        return refuse(QStringLiteral("--arrow takes the place of --grains and --fps"), true);
    if (input.arrows.size() == 1) {
        // One arrow: its energy and efficiency, as --grains with --fps give them.
        input.grains = input.arrows.first().grains;
        input.fps = input.arrows.first().fps;
        if (!input.predictGrains)
            input.arrows.clear();
    }

    // Every file is read before anything is printed: a refused file is said
    // for each, and no partial answer stands for all of them. Ctrl+C, SIGTERM
    // and SIGHUP end a long read at once; main() then ends with 128 + N.
    QList<analysis::ReportedFile> files;
    QStringList problems;
    for (const QString &path : paths) {
        const importers::ImportedFile file =
            importers::importFile(path, [] { return platform::interruptSignal() != 0; });
        if (file.interrupted || platform::interruptSignal() != 0) {
            print(stderr, QStringLiteral("Quorvel: analysis interrupted by ") +
                              QLatin1String(platform::signalName(platform::interruptSignal())));
            return InterruptedBase + platform::interruptSignal();
        }
        if (!file.isValid())
            problems.append(file.error);
        else if (file.curve && file.curve->rows.isEmpty())
            problems.append(QStringLiteral("%1 holds no bow force curve").arg(path));
        else if (const QString arrows = arrowsProblem(file, input); !arrows.isEmpty())
            problems.append(arrows);
        else if (const QString wrong = optionsThatDoNotApply(file, path, input); !wrong.isEmpty())
            problems.append(wrong);
        else
            files.append(importers::reportedFile(file, path));
    }
    if (!problems.isEmpty())
        return refuse(problems.join(QStringLiteral("\nQuorvel: ")), false);
    if (const QString problem = files.isEmpty() ? QString() : missingShot(files.first(), excluded);
        !problem.isEmpty())
        return refuse(QStringLiteral("%1: --exclude: %2").arg(paths.first(), problem), false);

    // A figure that cannot be real: the table says so in its place; the JSON
    // has null there, and the reason goes to standard error.
    if (json) {
        for (const analysis::ReportedFile &file : files)
            for (const QString &problem : analysis::analysisProblems(file, input))
                print(stderr, QStringLiteral("Quorvel: ") + problem);
    }

    print(stdout, json ? analysis::reportJson(files, input, excluded)
                       : analysis::reportTable(files, input, excluded));
    return Complete;
}

} // namespace commandline
