#include "app/CompareCommand.h"

#include "analysis/AnalysisReport.h"
#include "analysis/StringComparison.h"
#include "app/CommandLine.h"
#include "importers/Reader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace commandline
{

namespace
{

const char kCompareUsage[] =
    "Usage: Quorvel compare A[:S] B[:S] [--json]\n"
    "\n"
    "Compares string S (counted from 1 in the file's order; 1 when not given) of\n"
    "file B with string S of file A: the difference of the means (B - A) with its\n"
    "95 % interval and the two-sided p of Welch's test, the ratio of the SDs (B / A)\n"
    "with its 95 % interval and the two-sided p of the F test, and a sentence that\n"
    "says whether they differ measurably. --json prints one JSON object with\n"
    "unrounded numbers. Each string needs 2 shots or more.\n";

int refuse(const QString &problem, bool withUsage)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    if (withUsage)
        std::fputs(kCompareUsage, stderr);
    return UsageError;
}

struct StringReference {
    QString path;
    int string = 1;
};

// "FILE" or "FILE:S"; a file whose own name ends in ":digits" is taken whole.
std::optional<StringReference> stringReference(const QString &argument)
{
    static const QRegularExpression withString(QStringLiteral("^(.+):([0-9]+)$"));
    const QRegularExpressionMatch match = withString.match(argument);
    if (!match.hasMatch() || QFileInfo::exists(argument))
        return StringReference{argument, 1};
    const int string = match.captured(2).toInt();
    if (string < 1)
        return std::nullopt;
    return StringReference{match.captured(1), string};
}

// The velocities (fps) of the string the reference names; empty with the
// problem set when there is none.
QList<double> readString(const StringReference &reference, QString &problem)
{
    const importers::ImportedFile file = importers::importFile(reference.path);
    if (!file.isValid()) {
        problem = file.error;
    } else if (file.curve) {
        problem =
            QStringLiteral("%1 holds a bow force curve, not shot strings").arg(reference.path);
    } else if (reference.string > file.strings.size()) {
        problem = QStringLiteral("%1 has no string %2 (it has %3)")
                      .arg(reference.path)
                      .arg(reference.string)
                      .arg(file.strings.size());
    } else {
        const QList<double> velocities = file.strings.at(reference.string - 1).velocitiesFps();
        if (velocities.size() >= 2)
            return velocities;
        problem = QStringLiteral("string %1 of %2 has %3 shot(s); a comparison needs 2 or more")
                      .arg(reference.string)
                      .arg(reference.path)
                      .arg(velocities.size());
    }
    return {};
}

QString fixed(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

QString table(const analysis::StringComparison &c)
{
    auto interval = [](const std::optional<analysis::Interval> &range, int decimals) {
        return range ? QStringLiteral("%1 to %2")
                           .arg(fixed(range->low, decimals), fixed(range->high, decimals))
                     : QStringLiteral("-");
    };
    auto p = [](std::optional<double> value) {
        return value ? QString::number(*value, 'g', 3) : QStringLiteral("-");
    };
    return QStringLiteral("Difference of means (B - A)  %1 fps  95 %: %2  p %3\n"
                          "Ratio of SDs (B / A)         %4  95 %: %5  p %6\n"
                          "In words: %7")
        .arg(fixed(c.meanDiff, 1), interval(c.meanDiffCi95, 1), p(c.pMean), fixed(c.sdRatio, 2),
             interval(c.sdRatioCi95, 2), p(c.pSd), analysis::comparisonSentence(c));
}

} // namespace

int compare(const QStringList &arguments)
{
    QList<StringReference> references;
    bool json = false;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--json")) {
            json = true;
        } else if (argument.startsWith(QLatin1String("--")) || references.size() == 2) {
            return refuse(QStringLiteral("unexpected '%1'").arg(argument), true);
        } else if (const std::optional<StringReference> reference = stringReference(argument)) {
            references.append(*reference);
        } else {
            return refuse(QStringLiteral("'%1': strings are counted from 1").arg(argument), true);
        }
    }
    if (references.size() != 2)
        return refuse(QStringLiteral("compare needs two files"), true);

    QList<double> strings[2];
    for (int i = 0; i < 2; ++i) {
        QString problem;
        strings[i] = readString(references.at(i), problem);
        if (!problem.isEmpty())
            return refuse(problem, false);
    }
    const analysis::StringComparison comparison = *analysis::compareStrings(strings[0], strings[1]);
    printLine(stdout, json ? analysis::comparisonJson(comparison) : table(comparison));
    return Complete;
}

} // namespace commandline
