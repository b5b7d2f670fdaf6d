/*
 * Runs the "compare" command. compare parses the arguments into a CompareRequest holding two
 * string references, then hands compareStrings to runPrinting, which supplies the stop request.
 * compareStrings opens the notebook unless --no-notes is given. It then reads each side through
 * readString, which imports the file, applies the notebook's notes, then applies the --exclude
 * shots, and checks that at least two shots are kept. It builds the comparison from the kept
 * velocities and prints it as a table or as JSON. Every command-line mistake ends in refuse, with
 * exit status 2.
 */
#include "app/CompareCommand.h"

#include "analysis/NumberText.h"
#include "analysis/StringComparison.h"
#include "app/AnalysisOutput.h"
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

// Shared by compareHelp for "compare --help" and by refuse, which prints it after a command-line
// mistake.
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

// Prints the problem on standard error, prefixed "Quorvel: ", adding the usage text when asked,
// and returns UsageError (2).
int refuse(const QString &problem, bool withUsage)
{
    printLine(stderr, QStringLiteral("Quorvel: ") + problem);
    if (withUsage)
        std::fputs(kCompareUsage, stderr);
    return UsageError;
}

// One side of the comparison: the file, the 1-based position of its string, and the 1-based shots
// --exclude names for it.
struct StringReference {
    QString path;
    int string = 1;
    QList<int> excluded; // --exclude A:N or B:N
};

// "FILE" or "FILE:S"; a file whose own name ends in ":digits" is taken whole.
std::optional<StringReference> stringReference(const QString &argument)
{
    // The greedy (.+) splits at the last colon, so "a:b:3" is file "a:b", string 3. A path that
    // exists as given is taken whole with string 1, even when it ends in ":digits".
    static const QRegularExpression withString(QStringLiteral("^(.+):([0-9]+)$"));
    const QRegularExpressionMatch match = withString.match(argument);
    if (!match.hasMatch() || QFileInfo::exists(argument))
        return StringReference{argument, 1, {}};
    // toInt gives 0 for "0" and also for a digit run too long for an int, so both end in nullopt.
    const int string = match.captured(2).toInt();
    if (string < 1)
        return std::nullopt;
    return StringReference{match.captured(1), string, {}};
}

// The string the reference names, with the notebook's label (when a
// notebook is given) and the shots the notebook and --exclude leave out; the
// problem set when there is none to compare.
ComparedString readString(const StringReference &reference, const notebook::Notebook *book,
                          const StopRequest &stop, QString &problem)
{
    // Returned even when a problem is set; the caller looks only at problem in that case.
    ComparedString compared{reference.path, reference.string, {}};
    shots::ShotFile file = importers::readShotFile(reference.path, stop);
    if (!file.isValid()) {
        problem = file.error;
        return compared;
    }
    if (file.curve) {
        problem =
            QStringLiteral("%1 holds a bow force curve, not shot strings").arg(reference.path);
        return compared;
    }
    // Positions are 1-based: in a file with 3 strings, S=4 gives "has no string 4 (it has 3)".
    if (reference.string > file.strings.size()) {
        problem = QStringLiteral("%1 has no string %2 (it has %3)")
                      .arg(reference.path)
                      .arg(reference.string)
                      .arg(file.strings.size());
        return compared;
    }
    shots::ShotString &string = file.strings[reference.string - 1];
    // The notebook's exclusions come first, keyed by the file's content and the string's position,
    // so the count below includes both kinds of exclusion.
    if (book)
        notebook::applyNotes(book->notes(file.contentKey, reference.string), string);
    // Only the upper bound is checked here; compare has already refused any shot below 1.
    for (int shot : reference.excluded) {
        if (shot > string.shots.size()) {
            problem = QStringLiteral("--exclude: string %1 of %2 has no shot %3 (it has %4)")
                          .arg(reference.string)
                          .arg(reference.path)
                          .arg(shot)
                          .arg(string.shots.size());
            return compared;
        }
        string.excludeShot(shot, QStringLiteral("--exclude"));
    }
    const qsizetype excluded = string.excludedShots().size();
    // With 3 shots and 2 excluded, this reads "has 3 shot(s), 2 of them left out (...)". The
    // string is still moved into compared below.
    if (string.shots.size() - excluded < 2) {
        problem = QStringLiteral("string %1 of %2 has %3 shot(s)%4; a comparison needs 2 or more")
                      .arg(reference.string)
                      .arg(reference.path)
                      .arg(string.shots.size())
                      .arg(excluded == 0 ? QString()
                                         : QStringLiteral(", %1 of them left out (%2)")
                                               .arg(excluded)
                                               .arg(string.exclusionsText()));
    }
    compared.string = std::move(string);
    return compared;
}

// "A  a.csv, string 2 (STRING 02): 8 of 10 shots; left out of the figures:
// shot 3 (flyer), shot 6 (--exclude)".
QString sideLine(const QString &letter, const ComparedString &side)
{
    const shots::ShotString &string = side.string;
    // The label in parentheses appears only when shownLabel is non-empty.
    QString line = QStringLiteral("%1  %2, string %3").arg(letter, side.file).arg(side.position);
    if (const QString label = string.shownLabel(); !label.isEmpty())
        line += QStringLiteral(" (%1)").arg(label);
    const qsizetype shots = string.shots.size();
    const qsizetype excluded = string.excludedShots().size();
    // With 10 shots and 2 left out, this gives "8 of 10 shots; left out of the figures: ...".
    if (excluded == 0)
        return line + QStringLiteral(": %1 shots").arg(shots);
    return line + QStringLiteral(": %1 of %2 shots; left out of the figures: %3")
                      .arg(shots - excluded)
                      .arg(shots)
                      .arg(string.exclusionsText());
}

// The mean difference is printed to 1 decimal, the SD ratio to 2 decimals, and p to 3 significant
// digits. An interval that is absent prints kNoFigure.
QString table(const analysis::StringComparison &c, const ComparedString &a, const ComparedString &b)
{
    using analysis::fixedOrBlank;
    auto interval = [](const std::optional<analysis::Interval> &range, int decimals) {
        return range ? QStringLiteral("%1 to %2")
                           .arg(fixedOrBlank(range->low, decimals),
                                fixedOrBlank(range->high, decimals))
                     : analysis::kNoFigure;
    };
    auto p = [](std::optional<double> value) { return analysis::significantOrBlank(value, 3); };
    return sideLine(QStringLiteral("A"), a) + QLatin1Char('\n') + sideLine(QStringLiteral("B"), b) +
           QLatin1Char('\n') +
           QStringLiteral("Difference of means (B - A)  %1 fps  95 %: %2  p %3\n"
                          "Ratio of SDs (B / A)         %4  95 %: %5  p %6\n"
                          "In words: %7\n")
               .arg(fixedOrBlank(c.meanDiff, 1), interval(c.meanDiffCi95, 1), p(c.pMean),
                    fixedOrBlank(c.sdRatio, 2), interval(c.sdRatioCi95, 2), p(c.pSd),
                    analysis::comparisonSentence(c));
}

// Filled by compare; notes is cleared by --no-notes.
struct CompareRequest {
    QList<StringReference> references;
    bool json = false;
    bool notes = true;
};

// Problems from opening the notebook are added to the messages, and the comparison still goes
// ahead.
CommandOutput compareStrings(const CompareRequest &request, const StopRequest &stop)
{
    CommandOutput result;
    std::optional<notebook::Notebook> book;
    if (request.notes)
        book = openNotebook(result.messages);
    ComparedString sides[2];
    // A is read before B, so a problem with A is reported and B is never read.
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
    // Each side's velocities, minus the shots that the notebook or --exclude left out.
    QList<double> kept[2];
    for (int i = 0; i < 2; ++i)
        kept[i] =
            analysis::keptShots(sides[i].string.velocitiesFps(), sides[i].string.excludedShots());
    // readString has already required at least two kept shots on each side before this point.
    const analysis::StringComparison comparison = *analysis::compareStrings(kept[0], kept[1]);
    result.out = (request.json ? comparisonJson(comparison, sides[0], sides[1]) + QLatin1Char('\n')
                               : table(comparison, sides[0], sides[1]))
                     .toUtf8();
    result.status = Complete;
    return result;
}

} // namespace

int compare(const QStringList &arguments)
{
    CompareRequest request;
    // Collected as (side, shot) pairs and assigned after the loop, because --exclude may come
    // before the file arguments.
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
            // The {1,9} digit limit keeps toInt within int range; 0 passes the pattern but is
            // refused by the < 1 check. A missing next argument matches nothing.
            const QRegularExpressionMatch match =
                side.match(i + 1 < arguments.size() ? arguments.at(i + 1) : QString());
            if (!match.hasMatch() || match.captured(2).toInt() < 1)
                return refuse(QStringLiteral("--exclude needs A:SHOT or B:SHOT, the shot "
                                             "counted from 1"),
                              true);
            // Lowercase a or b is accepted and stored upper-cased, so "a:3" and "A:3" both name
            // the first string.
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
    // Zero, one, or (through the check above) three files all stop here.
    if (request.references.size() != 2)
        return refuse(QStringLiteral("compare needs two files"), true);
    for (const auto &[letter, shot] : excluded)
        request.references[letter == QLatin1Char('A') ? 0 : 1].excluded.append(shot);
    // The request is captured by reference and is used only while runPrinting runs.
    return runPrinting(QStringLiteral("comparison"), [&request](const StopRequest &stop) {
        return compareStrings(request, stop);
    });
}

} // namespace commandline
