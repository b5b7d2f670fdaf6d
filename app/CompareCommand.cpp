#include "app/CompareCommand.h"

#include "analysis/AnalysisReport.h"
#include "analysis/StringComparison.h"
#include "app/AnalyzeCommand.h"
#include "app/CommandLine.h"
#include "app/StoppableWork.h"
#include "importers/Reader.h"
#include "notebook/AppliedNotes.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

namespace commandline
{

namespace
{

const char kCompareUsage[] =
    "Usage: Quorvel compare A[:S] B[:S] [--exclude A:N|B:N]... [--no-notes] [--json]\n"
    "\n"
    "Compares string S (counted from 1 in the file's order; 1 when not given) of\n"
    "file B with string S of file A: the difference of the means (B - A) with its\n"
    "95 % interval and the two-sided p of Welch's test, the ratio of the SDs (B / A)\n"
    "with its 95 % interval and the two-sided p of the F test, and a sentence that\n"
    "says whether they differ measurably. The shots the notebook leaves out (made\n"
    "in the analysis window) are left out here too, as in the window's Compare,\n"
    "and its labels name the strings, unless --no-notes is given; --exclude A:N\n"
    "(or B:N) leaves shot N of the first (or second) string out as well. The\n"
    "output names every shot left out, with the notebook's reason or\n"
    "\"--exclude\". --json prints one JSON object with unrounded numbers. Each\n"
    "string needs 2 shots or more kept.\n";

} // namespace

const char *compareHelp()
{
    return kCompareUsage;
}

namespace
{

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
    QList<int> excluded; // --exclude A:N or B:N
};

// "FILE" or "FILE:S"; a file whose own name ends in ":digits" is taken whole.
std::optional<StringReference> stringReference(const QString &argument)
{
    static const QRegularExpression withString(QStringLiteral("^(.+):([0-9]+)$"));
    const QRegularExpressionMatch match = withString.match(argument);
    if (!match.hasMatch() || QFileInfo::exists(argument))
        return StringReference{argument, 1, {}};
    const int string = match.captured(2).toInt();
    if (string < 1)
        return std::nullopt;
    return StringReference{match.captured(1), string, {}};
}

// The string the reference names as the reports show it, with the shots the
// notebook (when given) and --exclude leave out; the problem set when there
// is none to compare.
analysis::ComparedString readString(const StringReference &reference,
                                    const notebook::Notebook *book,
                                    const analysis::StopRequest &stop, QString &problem)
{
    analysis::ComparedString compared{reference.path, reference.string, {}};
    QString key;
    const importers::ImportedFile file = importers::importFile(reference.path, stop, &key);
    if (!file.isValid()) {
        problem = file.error;
        return compared;
    }
    if (file.curve) {
        problem =
            QStringLiteral("%1 holds a bow force curve, not shot strings").arg(reference.path);
        return compared;
    }
    if (reference.string > file.strings.size()) {
        problem = QStringLiteral("%1 has no string %2 (it has %3)")
                      .arg(reference.path)
                      .arg(reference.string)
                      .arg(file.strings.size());
        return compared;
    }
    analysis::ReportedFile reported = importers::reportedFile(file, reference.path);
    if (book)
        notebook::applyNotes(*book, key, reported);
    compared.string = reported.strings.at(reference.string - 1);
    analysis::ReportedString &string = compared.string;
    for (int shot : reference.excluded) {
        if (shot > string.velocities.size()) {
            problem = QStringLiteral("--exclude: string %1 of %2 has no shot %3 (it has %4)")
                          .arg(reference.string)
                          .arg(reference.path)
                          .arg(shot)
                          .arg(string.velocities.size());
            return compared;
        }
        analysis::excludeShot(string, shot, QStringLiteral("--exclude"));
    }
    const qsizetype kept = string.velocities.size() - string.excluded.size();
    if (kept < 2) {
        problem = QStringLiteral("string %1 of %2 has %3 shot(s)%4; a comparison needs 2 or more")
                      .arg(reference.string)
                      .arg(reference.path)
                      .arg(string.velocities.size())
                      .arg(string.excluded.isEmpty()
                               ? QString()
                               : QStringLiteral(", %1 of them left out (%2)")
                                     .arg(string.excluded.size())
                                     .arg(analysis::exclusionsText(string.excluded)));
    }
    return compared;
}

QString fixed(std::optional<double> value, int decimals)
{
    return value ? QString::number(*value, 'f', decimals) : QStringLiteral("-");
}

// "A  a.csv, string 2 (STRING 02): 8 of 10 shots; left out of the figures:
// shot 3 (flyer), shot 6 (--exclude)".
QString sideLine(const QString &letter, const analysis::ComparedString &side)
{
    const analysis::ReportedString &string = side.string;
    QString line = QStringLiteral("%1  %2, string %3").arg(letter, side.file).arg(side.position);
    if (string.label)
        line += QStringLiteral(" (%1)").arg(*string.label);
    const qsizetype shots = string.velocities.size();
    if (string.excluded.isEmpty())
        return line + QStringLiteral(": %1 shots").arg(shots);
    return line + QStringLiteral(": %1 of %2 shots; left out of the figures: %3")
                      .arg(shots - string.excluded.size())
                      .arg(shots)
                      .arg(analysis::exclusionsText(string.excluded));
}

QString table(const analysis::StringComparison &c, const analysis::ComparedString &a,
              const analysis::ComparedString &b)
{
    auto interval = [](const std::optional<analysis::Interval> &range, int decimals) {
        return range ? QStringLiteral("%1 to %2")
                           .arg(fixed(range->low, decimals), fixed(range->high, decimals))
                     : QStringLiteral("-");
    };
    auto p = [](std::optional<double> value) {
        return value ? QString::number(*value, 'g', 3) : QStringLiteral("-");
    };
    return sideLine(QStringLiteral("A"), a) + QLatin1Char('\n') + sideLine(QStringLiteral("B"), b) +
           QLatin1Char('\n') +
           QStringLiteral("Difference of means (B - A)  %1 fps  95 %: %2  p %3\n"
                          "Ratio of SDs (B / A)         %4  95 %: %5  p %6\n"
                          "In words: %7\n")
               .arg(fixed(c.meanDiff, 1), interval(c.meanDiffCi95, 1), p(c.pMean),
                    fixed(c.sdRatio, 2), interval(c.sdRatioCi95, 2), p(c.pSd),
                    analysis::comparisonSentence(c));
}

struct CompareRequest {
    QList<StringReference> references;
    bool json = false;
    bool notes = true;
};

CommandOutput compareStrings(const CompareRequest &request, const analysis::StopRequest &stop)
{
    CommandOutput result;
    std::optional<notebook::Notebook> book;
    if (request.notes)
        book = openNotebook(result.messages);
    analysis::ComparedString sides[2];
    for (int i = 0; i < 2; ++i) {
        QString problem;
        sides[i] = readString(request.references.at(i), book ? &*book : nullptr, stop, problem);
        if (stop())
            return result; // the signal is said by the caller
        if (!problem.isEmpty()) {
            result.messages.append(problem);
            result.status = UsageError;
            return result;
        }
    }
    QList<double> kept[2];
    for (int i = 0; i < 2; ++i)
        kept[i] = analysis::keptShots(sides[i].string.velocities, sides[i].string.excludedShots());
    const analysis::StringComparison comparison = *analysis::compareStrings(kept[0], kept[1]);
    result.out =
        (request.json ? analysis::comparisonJson(comparison, sides[0], sides[1]) + QLatin1Char('\n')
                      : table(comparison, sides[0], sides[1]))
            .toUtf8();
    result.status = Complete;
    return result;
}

} // namespace

int compare(const QStringList &arguments)
{
    CompareRequest request;
    QList<std::pair<QChar, int>> excluded;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        if (argument == QLatin1String("--json")) {
            request.json = true;
        } else if (argument == QLatin1String("--no-notes")) {
            request.notes = false;
        } else if (argument == QLatin1String("--exclude")) {
            // "A:N" or "B:N": shot N of the first or the second string.
            static const QRegularExpression side(QStringLiteral("^([AaBb]):([0-9]{1,9})$"));
            const QRegularExpressionMatch match =
                side.match(i + 1 < arguments.size() ? arguments.at(i + 1) : QString());
            if (!match.hasMatch() || match.captured(2).toInt() < 1)
                return refuse(QStringLiteral("--exclude needs A:SHOT or B:SHOT, the shot "
                                             "counted from 1"),
                              true);
            excluded.append({match.captured(1).at(0).toUpper(), match.captured(2).toInt()});
            ++i;
        } else if (argument.startsWith(QLatin1String("--")) || request.references.size() == 2) {
            return refuse(QStringLiteral("unexpected '%1'").arg(argument), true);
        } else if (const std::optional<StringReference> reference = stringReference(argument)) {
            request.references.append(*reference);
        } else {
            return refuse(QStringLiteral("'%1': strings are counted from 1").arg(argument), true);
        }
    }
    if (request.references.size() != 2)
        return refuse(QStringLiteral("compare needs two files"), true);
    for (const auto &[letter, shot] : excluded)
        request.references[letter == QLatin1Char('A') ? 0 : 1].excluded.append(shot);
    return runPrinting(QStringLiteral("comparison"), [&request](const analysis::StopRequest &stop) {
        return compareStrings(request, stop);
    });
}

} // namespace commandline
