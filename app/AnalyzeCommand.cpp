#include "app/AnalyzeCommand.h"

#include "analysis/AnalysisReport.h"
#include "analysis/DownloadCsv.h"
#include "app/CommandLine.h"

#include <cmath>
#include <cstdio>

namespace commandline
{

namespace
{

const char kAnalyzeUsage[] =
    "Usage: Quorvel analyze FILE.csv [--grains N] [--fps V] [--json]\n"
    "\n"
    "Prints the figures of a shot CSV file or a bow force CSV file that a download\n"
    "wrote: per string the shots, mean, standard deviation, extreme spread, minimum\n"
    "and maximum velocity; for a bow the peak and holding weight, let-off and stored\n"
    "energy. --grains gives the projectile's weight (every string's bullet or arrow)\n"
    "for energy, momentum and power factor; with --fps too, a bow's arrow energy and\n"
    "dynamic efficiency. --json prints one JSON object with unrounded numbers.\n";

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
        } else if (argument.startsWith(QLatin1String("--")) || !path.isEmpty()) {
            return refuse(QStringLiteral("unexpected '%1'").arg(argument), true);
        } else {
            path = argument;
        }
    }
    if (path.isEmpty())
        return refuse(QStringLiteral("analyze needs a CSV file"), true);

    const analysis::DownloadCsv file = analysis::readDownloadCsv(path);
    if (!file.isValid())
        return refuse(
            QStringLiteral("%1 is not a CSV file written by a download: %2").arg(path, file.error),
            false);
    if (file.kind == analysis::CsvKind::Bfm && file.curve.rows.isEmpty())
        return refuse(QStringLiteral("%1 holds no bow force curve").arg(path), false);

    print(stdout,
          json ? analysis::analysisJson(file, input) : analysis::analysisTable(file, input));
    return Complete;
}

} // namespace commandline
