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
    "Usage: Quorvel analyze FILE.csv [--grains N] [--fps V] [--exclude S:N]... [--json]\n"
    "\n"
    "Prints the figures of a shot CSV file or a bow force CSV file that a download\n"
    "wrote: per string the shots, mean, standard deviation, extreme spread, minimum\n"
    "and maximum velocity; for a bow the peak and holding weight, let-off and stored\n"
    "energy. --grains gives the projectile's weight (every string's bullet or arrow)\n"
    "for energy, momentum and power factor; with --fps too, a bow's arrow energy and\n"
    "dynamic efficiency. --json prints one JSON object with unrounded numbers.\n"
    "\n"
    "Every string also gets the 95 % intervals of its mean and SD and the shots that\n"
    "Grubbs' test (two-sided, 5 %, repeated) flags as outliers; they stay in the\n"
    "figures. --exclude S:N takes shot N of string S (both counted from 1 in the\n"
    "file's order) out of the string's figures; it can be given more than once.\n";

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
QString missingShot(const analysis::DownloadCsv &file, const analysis::ExcludedShots &excluded)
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
        } else if (argument == QLatin1String("--exclude")) {
            int string = 0, shot = 0;
            if (i + 1 >= arguments.size() || !shotReference(arguments.at(i + 1), string, shot))
                return refuse(QStringLiteral("--exclude needs STRING:SHOT, both from 1"), true);
            ++i;
            excluded[string].append(shot);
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

    if (const QString problem = missingShot(file, excluded); !problem.isEmpty())
        return refuse(QStringLiteral("%1: --exclude: %2").arg(path, problem), false);

    print(stdout, json ? analysis::analysisJson(file, input, excluded)
                       : analysis::analysisTable(file, input, excluded));
    return Complete;
}

} // namespace commandline
