#include "app/AnalyzeCommand.h"

#include "analysis/AnalysisReport.h"
#include "analysis/DownloadCsv.h"
#include "app/CommandLine.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace commandline
{

namespace
{

const char kAnalyzeUsage[] =
    "Usage: Quorvel analyze FILE.csv [--grains N] [--fps V] [--json]\n"
    "       Quorvel analyze BFM.csv --arrow GRAINS:FPS... [--predict GRAINS] [--json]\n"
    "\n"
    "Prints the figures of a shot CSV file or a bow force CSV file that a download\n"
    "wrote: per string the shots, mean, standard deviation, extreme spread, minimum\n"
    "and maximum velocity; for a bow the peak and holding weight, let-off and stored\n"
    "energy. --grains gives the projectile's weight (every string's bullet or arrow)\n"
    "for energy, momentum and power factor; with --fps too, a bow's arrow energy and\n"
    "dynamic efficiency. --json prints one JSON object with unrounded numbers.\n"
    "A bow's storage factor and hysteresis come with every bow force file. --arrow,\n"
    "given for two or more arrows shot from the bow, fits the limbs' virtual mass\n"
    "and gives each arrow's dynamic efficiency; --predict then gives the speed of\n"
    "an arrow of that weight. One --arrow is the same as --grains with --fps.\n";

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

bool positiveNumber(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value) && value > 0.0;
}

// "GRAINS:FPS", both above 0.
std::optional<analysis::ArrowShot> arrowOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    analysis::ArrowShot arrow;
    if (parts.size() != 2 || !positiveNumber(parts[0], arrow.grains) ||
        !positiveNumber(parts[1], arrow.fps))
        return std::nullopt;
    return arrow;
}

// The arrows and the prediction make sense for a bow and a fit only.
QString arrowsProblem(const analysis::DownloadCsv &file, const analysis::ProjectileInput &input)
{
    if (input.arrows.isEmpty() && !input.predictGrains)
        return QString();
    if (file.kind != analysis::CsvKind::Bfm)
        return QStringLiteral("--arrow and --predict are for a bow force file");
    if (input.arrows.size() < 2)
        return QStringLiteral("--predict needs two or more arrows (--arrow GRAINS:FPS)");
    const analysis::VirtualMassResult result = analysis::fitVirtualMass(input.arrows);
    if (!result.fit)
        return QStringLiteral("no virtual mass from these arrows: ") + result.refusal;
    return QString();
}

} // namespace

int analyze(const QStringList &arguments)
{
    QString path;
    analysis::ProjectileInput input;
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
        } else if (argument == QLatin1String("--predict")) {
            double value = 0.0;
            if (i + 1 >= arguments.size() || !positiveNumber(arguments.at(i + 1), value))
                return refuse(QStringLiteral("--predict needs an arrow weight in grains above 0"),
                              true);
            ++i;
            input.predictGrains = value;
        } else if (argument.startsWith(QLatin1String("--")) || !path.isEmpty()) {
            return refuse(QStringLiteral("unexpected '%1'").arg(argument), true);
        } else {
            path = argument;
        }
    }
    if (path.isEmpty())
        return refuse(QStringLiteral("analyze needs a CSV file"), true);
    if (!input.arrows.isEmpty() && (input.grains || input.fps))
        return refuse(QStringLiteral("--arrow takes the place of --grains and --fps"), true);
    if (input.arrows.size() == 1) {
        // One arrow: its energy and efficiency, as --grains with --fps give them.
        input.grains = input.arrows.first().grains;
        input.fps = input.arrows.first().fps;
        if (!input.predictGrains)
            input.arrows.clear();
    }

    const analysis::DownloadCsv file = analysis::readDownloadCsv(path);
    if (!file.isValid())
        return refuse(
            QStringLiteral("%1 is not a CSV file written by a download: %2").arg(path, file.error),
            false);
    if (file.kind == analysis::CsvKind::Bfm && file.curve.rows.isEmpty())
        return refuse(QStringLiteral("%1 holds no bow force curve").arg(path), false);
    if (const QString problem = arrowsProblem(file, input); !problem.isEmpty())
        return refuse(problem, false);

    print(stdout,
          json ? analysis::analysisJson(file, input) : analysis::analysisTable(file, input));
    return Complete;
}

} // namespace commandline
