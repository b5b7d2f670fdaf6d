#include "app/AnalyzeCommand.h"

#include "analysis/AnalysisReport.h"
#include "analysis/DownloadCsv.h"
#include "app/CommandLine.h"
#include "platform/Interruption.h"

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
    "dynamic efficiency (--fps applies to a bow force file only). --json prints one\n"
    "JSON object with unrounded numbers. Only regular files up to 64 MiB are read.\n";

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

    // Ctrl+C, SIGTERM and SIGHUP end a long read or parse at once; main()
    // then ends with 128 + the signal.
    const analysis::DownloadCsv file =
        analysis::readDownloadCsv(path, [] { return platform::interruptSignal() != 0; });
    if (file.interrupted) {
        print(stderr, QStringLiteral("Quorvel: analysis interrupted by ") +
                          QLatin1String(platform::signalName(platform::interruptSignal())));
        return InterruptedBase + platform::interruptSignal();
    }
    if (file.unreadable)
        return refuse(QStringLiteral("%1 cannot be read: %2").arg(path, file.error), false);
    if (!file.isValid())
        return refuse(
            QStringLiteral("%1 is not a CSV file written by a download: %2").arg(path, file.error),
            false);
    if (file.kind == analysis::CsvKind::Bfm && file.curve.rows.isEmpty())
        return refuse(QStringLiteral("%1 holds no bow force curve").arg(path), false);
    if (file.kind == analysis::CsvKind::Shots && input.fps)
        return refuse(QStringLiteral("--fps is the arrow speed for a bow force file; %1 is a shot "
                                     "file, whose speeds are its own")
                          .arg(path),
                      false);
    if (file.kind == analysis::CsvKind::Bfm && input.grains.has_value() != input.fps.has_value())
        return refuse(QStringLiteral("the arrow's energy needs both its weight and its speed: "
                                     "give --grains and --fps together for %1")
                          .arg(path),
                      false);

    // A figure that cannot be real: the table says so in its place; the JSON
    // has null there, and the reason goes to standard error.
    if (json) {
        for (const QString &problem : analysis::analysisProblems(file, input))
            print(stderr, QStringLiteral("Quorvel: ") + problem);
    }

    print(stdout,
          json ? analysis::analysisJson(file, input) : analysis::analysisTable(file, input));
    return Complete;
}

} // namespace commandline
