// "Quorvel compare" and the uncertainty that "Quorvel analyze --json" adds,
// run as the program: the contract's members, unrounded, the same numbers as
// the figures themselves, and exit status 2 for what cannot be compared.

#include "analysis/StringComparison.h"
#include "analysis/Uncertainty.h"
#include "notebook/Notebook.h"
#include "shots/ShotFile.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using testsupport::ScopedWorkDir;
using testsupport::shotCsv;

namespace
{

using Run = testsupport::ProgramRun;

// Runs the program itself in a scratch working directory, writes shot files with shotCsv, and
// checks what "analyze" and "compare" print against figures the analysis library computes from the
// same lists. JSON output is parsed by jsonOf, and two-member arrays are read as intervals by
// interval, so exact QCOMPARE checks show that nothing is rounded on the way out. Every case
// checks the exit status together with stdout or stderr, and refused input must give status 2, an
// empty stdout and a message on stderr. Notes saved to a notebook under a file's content key feed
// the shots that compare leaves out.
Run quorvel(const QStringList &arguments, const QString &workDir)
{
    return testsupport::runProgram(arguments, workDir);
}

// If stdout is not a JSON object, QJsonDocument::object() returns an empty object, so later
// lookups give undefined values and the comparisons fail instead of crashing.
QJsonObject jsonOf(const Run &run)
{
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8());
    return document.object();
}

// A radar's misreads among 2770s: 4399 fps (shot 3) and 2011 fps (shot 6).
const QList<double> kRadar = {2771, 2768, 4399, 2774, 2766, 2011, 2770, 2772, 2769, 2775};
// Ten shots with mean 27700 / 10 = 2770; kLoadB sums to 27345 for a mean of 2734.5, so B - A is
// -35.5 fps, the figure the text and JSON checks below expect.
const QList<double> kLoadA = {2765, 2772, 2768, 2774, 2770, 2767, 2773, 2769, 2771, 2771};
const QList<double> kLoadB = {2733, 2741, 2728, 2736, 2730, 2739, 2735, 2731, 2738, 2734};

// Only a two-member array yields bounds; null or any other shape gives an empty list, which never
// equals a two-value expectation.
QList<double> interval(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    return array.size() == 2 ? QList<double>{array[0].toDouble(), array[1].toDouble()}
                             : QList<double>{};
}

} // namespace

class TestCompareCommand : public QObject
{
    Q_OBJECT

private slots:
    // Three strings: the radar string, a single shot, and two equal shots, each giving a different
    // case for the intervals.
    void analyzeAddsUncertainty()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kRadar, {2770.0}, {2770, 2770}}));
        const Run run = quorvel({"analyze", "s.csv", "--json"}, work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QJsonArray strings = jsonOf(run).value("strings").toArray();
        const QJsonObject radar = strings[0].toObject();
        // No shots are excluded here, so n counts all ten, misreads included.
        QCOMPARE(radar.value("n").toInt(), 10);
        const analysis::StringFigures figures = analysis::stringFigures(kRadar);
        QCOMPARE(interval(radar.value("mean_ci95")),
                 (QList<double>{figures.meanCi95->low, figures.meanCi95->high}));
        QCOMPARE(interval(radar.value("sd_ci95")),
                 (QList<double>{figures.sdCi95->low, figures.sdCi95->high}));
        // Outliers are 1-based shot numbers: 4399 and 2011 sit at zero-based indices 2 and 5.
        QCOMPARE(radar.value("outliers").toArray(), (QJsonArray{3, 6}));
        QCOMPARE(radar.value("excluded").toArray(), QJsonArray());
        // One shot: no intervals; no spread: no SD interval.
        QVERIFY(strings[1].toObject().value("mean_ci95").isNull());
        QVERIFY(strings[1].toObject().value("sd_ci95").isNull());
        // Two equal shots have zero spread, so the mean interval collapses to a single point,
        // while the SD interval stays null.
        QCOMPARE(interval(strings[2].toObject().value("mean_ci95")),
                 (QList<double>{2770.0, 2770.0}));
        QVERIFY(strings[2].toObject().value("sd_ci95").isNull());
    }

    void analyzeExcludes()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kLoadA, kRadar}));
        // The duplicate 2:3 and the --json placed between the --exclude options must still give
        // each shot once, in ascending order.
        const Run run = quorvel({"analyze", "s.csv", "--exclude", "2:6", "--json", "--exclude",
                                 "2:3", "--exclude", "2:3"},
                                work.path());
        QCOMPARE(run.status, 0);
        const QJsonArray strings = jsonOf(run).value("strings").toArray();
        QCOMPARE(strings[0].toObject().value("excluded").toArray(), QJsonArray());
        const QJsonObject radar = strings[1].toObject();
        QCOMPARE(radar.value("excluded").toArray(), (QJsonArray{3, 6}));
        // With both misreads left out, Grubbs' test flags nothing among the eight shots that
        // remain.
        QCOMPARE(radar.value("outliers").toArray(), QJsonArray());
        QCOMPARE(radar.value("n").toInt(), 8);
        // The eight shots left sum to 22165, and 22165 / 8 = 2770.625; the largest is 2775.
        QCOMPARE(radar.value("mean").toDouble(), 2770.625);
        QCOMPARE(radar.value("max").toDouble(), 2775.0);

        // Only shot 6 is left out here, so shot 3 stays in the figures and is reported as an
        // outlier, while shot 6 is listed as left out.
        const Run table = quorvel({"analyze", "s.csv", "--exclude", "2:6"}, work.path());
        QCOMPARE(table.status, 0);
        QVERIFY2(table.out.contains("String 2: outliers by Grubbs' test (5 %), kept in the "
                                    "figures: shot 3\n"),
                 qPrintable(table.out));
        QVERIFY(table.out.contains("String 2: left out of the figures: shot 6"));
    }

    // The file below has two strings of ten shots, so string 3 and shot 11 do not exist; shot 0, a
    // missing value and non-numbers fail the STRING:SHOT form.
    void badExclusions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no string 3") << QStringList{"--exclude", "3:1"} << "has no string 3";
        QTest::newRow("no shot 11") << QStringList{"--exclude", "1:11"} << "has no shot 11";
        QTest::newRow("shot 0") << QStringList{"--exclude", "1:0"} << "STRING:SHOT";
        QTest::newRow("no value") << QStringList{"--exclude"} << "STRING:SHOT";
        QTest::newRow("not numbers") << QStringList{"--exclude", "a:b"} << "STRING:SHOT";
    }
    void badExclusions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kLoadA, kRadar}));
        const Run run = quorvel(QStringList{"analyze", "s.csv"} + arguments, work.path());
        // Refusal leaves stdout empty, so a script reading the JSON gets nothing partial.
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    // B against A, every number as the figures give it, unrounded.
    void compareJson()
    {
        ScopedWorkDir work;
        // a.csv:2 and b.csv:2 select the second strings, kLoadA and kLoadB.
        work.writeFile("a.csv", shotCsv({kRadar, kLoadA}));
        work.writeFile("b.csv", shotCsv({{2700, 2710}, kLoadB}));
        const Run run = quorvel({"compare", "a.csv:2", "b.csv:2", "--json"}, work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QJsonObject root = jsonOf(run);
        // In this order.
        const QStringList keys = {"mean_diff",     "mean_diff_ci95", "p_mean", "sd_ratio",
                                  "sd_ratio_ci95", "p_sd",           "a",      "b"};
        // QJsonObject keeps its keys sorted, so the order is checked in the raw output text, where
        // each key must appear after the one before it.
        QCOMPARE(root.keys().size(), keys.size());
        for (int i = 1; i < keys.size(); ++i)
            QVERIFY(run.out.indexOf('"' + keys.at(i - 1) + '"') <
                    run.out.indexOf('"' + keys.at(i) + '"'));
        const analysis::StringComparison expected = *analysis::compareStrings(kLoadA, kLoadB);
        QCOMPARE(root.value("mean_diff").toDouble(), expected.meanDiff);
        QCOMPARE(interval(root.value("mean_diff_ci95")),
                 (QList<double>{expected.meanDiffCi95->low, expected.meanDiffCi95->high}));
        QCOMPARE(root.value("p_mean").toDouble(), *expected.pMean);
        QCOMPARE(root.value("sd_ratio").toDouble(), *expected.sdRatio);
        QCOMPARE(interval(root.value("sd_ratio_ci95")),
                 (QList<double>{expected.sdRatioCi95->low, expected.sdRatioCi95->high}));
        QCOMPARE(root.value("p_sd").toDouble(), *expected.pSd);
        // A sanity bound on -35.5 (2734.5 - 2770), independent of the library's own numbers.
        QVERIFY(root.value("mean_diff").toDouble() < -30);

        // Without :S, string 1 of each.
        const Run first = quorvel({"compare", "a.csv", "b.csv", "--json"}, work.path());
        // Without :S, string 1 of each file is used, here kRadar against the two-shot string.
        QCOMPARE(jsonOf(first).value("mean_diff").toDouble(),
                 analysis::compareStrings(kRadar, {2700, 2710})->meanDiff);

        const Run words = quorvel({"compare", "a.csv:2", "b.csv:2"}, work.path());
        QCOMPARE(words.status, 0);
        QVERIFY2(words.out.contains(QStringLiteral("\nIn words: The second load is 35.5 fps slower "
                                                   "(95 % interval ")),
                 qPrintable(words.out));
    }

    // A figure that is not defined (no spread: no interval, no p, no ratio
    // to an SD of 0) is the blank the window and the report leave, an en
    // dash, never a hyphen that reads as a minus sign.
    void compareTableLeavesTheBlankForWhatIsNotDefined()
    {
        ScopedWorkDir work;
        // Each file has two equal shots, so both SDs are 0: the difference of -10.0 (2760 - 2770)
        // is defined, but no interval, p or ratio is.
        work.writeFile("a.csv", shotCsv({{2770, 2770}}));
        work.writeFile("b.csv", shotCsv({{2760, 2760}}));
        const Run run = quorvel({"compare", "a.csv", "b.csv"}, work.path());
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QStringLiteral("Difference of means (B - A)  -10.0 fps  "
                                                 "95 %: \u2013  p \u2013\n"
                                                 "Ratio of SDs (B / A)         \u2013  "
                                                 "95 %: \u2013  p \u2013\n")),
                 qPrintable(run.out));
    }

    // The window's Compare leaves out the shots the notebook leaves out;
    // compare does the same unless --no-notes is given, --exclude adding to
    // them, and says which and why.
    void compareUsesTheNotebook_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<int>>("leftOutOfA");
        QTest::addColumn<QList<int>>("leftOutOfB");
        QTest::addColumn<QString>("linesAB"); // the text's first two lines
        // The notebook row leaves out shots 3 and 6 of A with the reasons it stores, and shows the
        // string's name from the notebook.
        QTest::newRow("notebook")
            << QStringList{} << QList<int>{3, 6} << QList<int>{}
            << "A  a.csv, string 1 (radar): 8 of 10 shots; left out of the figures: shot 3 "
               "(misread), shot 6 (flyer)\n"
               "B  b.csv, string 2 (STRING 02): 10 shots";
        // Side letters are accepted in either case; "a:6" repeats a shot the notebook already
        // leaves out, so A still lists two shots and keeps the reason "flyer", while "B:2" adds
        // shot 2 with "(--exclude)" as its reason.
        QTest::newRow("notebook and --exclude")
            << QStringList{"--exclude", "B:2", "--exclude", "a:6"} << QList<int>{3, 6}
            << QList<int>{2}
            << "A  a.csv, string 1 (radar): 8 of 10 shots; left out of the figures: shot 3 "
               "(misread), shot 6 (flyer)\n"
               "B  b.csv, string 2 (STRING 02): 9 of 10 shots; left out of the figures: shot 2 "
               "(--exclude)";
        // --no-notes ignores the notebook, so the default name STRING 01 appears and nothing is
        // left out.
        QTest::newRow("--no-notes") << QStringList{"--no-notes"} << QList<int>{} << QList<int>{}
                                    << "A  a.csv, string 1 (STRING 01): 10 shots\n"
                                       "B  b.csv, string 2 (STRING 02): 10 shots";
    }
    void compareUsesTheNotebook()
    {
        QFETCH(QStringList, options);
        QFETCH(QList<int>, leftOutOfA);
        QFETCH(QList<int>, leftOutOfB);
        QFETCH(QString, linesAB);
        ScopedWorkDir work;
        const QByteArray a = shotCsv({kRadar});
        work.writeFile("a.csv", a);
        work.writeFile("b.csv", shotCsv({kLoadA, kLoadB}));
        notebook::Notebook book;
        // The notes are keyed by the content of a.csv and the 1-based string number, with the name
        // "radar" and reasons for shots 3 and 6.
        book.setNotes(
            shots::contentKey(a), 1,
            {QStringLiteral("radar"), std::nullopt, QString(), {{3, "misread"}, {6, "flyer"}}});
        // Saved before the program runs, because the program reads the notebook itself.
        QVERIFY(book.save());

        const Run json =
            quorvel(QStringList{"compare", "a.csv", "b.csv:2", "--json"} + options, work.path());
        QCOMPARE(json.err, QString());
        QCOMPARE(json.status, 0);
        const QJsonObject root = jsonOf(json);
        // The expected figures come from keptShots on each side, the same lists the program should
        // compare after leaving shots out.
        const analysis::StringComparison expected = *analysis::compareStrings(
            analysis::keptShots(kRadar, leftOutOfA), analysis::keptShots(kLoadB, leftOutOfB));
        QCOMPARE(root.value("mean_diff").toDouble(), expected.meanDiff);
        QCOMPARE(root.value("sd_ratio").toDouble(), *expected.sdRatio);
        const QJsonObject sideA = root.value("a").toObject();
        QCOMPARE(sideA.value("file").toString(), QStringLiteral("a.csv"));
        QCOMPARE(sideA.value("string").toInt(), 1);
        // Each string starts with ten shots, so n is ten minus the shots left out.
        QCOMPARE(sideA.value("n").toInt(), 10 - leftOutOfA.size());
        QCOMPARE(sideA.value("excluded").toArray().size(), leftOutOfA.size());
        QCOMPARE(root.value("b").toObject().value("excluded").toArray().size(), leftOutOfB.size());
        if (!leftOutOfA.isEmpty())
            QCOMPARE(sideA.value("excluded_reasons").toArray(), (QJsonArray{"misread", "flyer"}));

        const Run text = quorvel(QStringList{"compare", "a.csv", "b.csv:2"} + options, work.path());
        QCOMPARE(text.status, 0);
        // section(0, 1) keeps the first two lines, the A and B descriptions.
        QCOMPARE(text.out.section(QLatin1Char('\n'), 0, 1), linesAB);
        QVERIFY(text.out.contains(QStringLiteral("In words: ") +
                                  analysis::comparisonSentence(expected) + QLatin1Char('\n')));
    }

    void compareRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // With the files below, a.csv:2 holds one shot, b.csv:2 none, and neither file has a
        // string 3.
        QTest::newRow("no string 3") << QStringList{"a.csv:3", "b.csv"} << "a.csv has no string 3";
        QTest::newRow("one shot") << QStringList{"a.csv:2", "b.csv"} << "has 1 shot(s)";
        QTest::newRow("no shots") << QStringList{"a.csv", "b.csv:2"} << "has 0 shot(s)";
        QTest::newRow("missing file") << QStringList{"a.csv", "nowhere.csv"} << "nowhere.csv";
        QTest::newRow("one file") << QStringList{"a.csv"} << "two files";
        QTest::newRow("three files") << QStringList{"a.csv", "b.csv", "a.csv"} << "unexpected";
        QTest::newRow("string 0") << QStringList{"a.csv:0", "b.csv"} << "counted from 1";
        // --exclude accepts only the sides A and B, so C is refused with that form in the message.
        QTest::newRow("--exclude of a third string")
            << QStringList{"a.csv", "b.csv", "--exclude", "C:1"} << "A:SHOT or B:SHOT";
        QTest::newRow("--exclude of a shot not there")
            << QStringList{"a.csv", "b.csv", "--exclude", "A:11"} << "has no shot 11";
        // Leaving out nine of B's ten shots leaves one shot, which is refused like a one-shot
        // string, with the counts in the message.
        QTest::newRow("all but one shot left out")
            << QStringList{"a.csv",     "b.csv",     "--exclude", "B:1",       "--exclude",
                           "B:2",       "--exclude", "B:3",       "--exclude", "B:4",
                           "--exclude", "B:5",       "--exclude", "B:6",       "--exclude",
                           "B:7",       "--exclude", "B:8",       "--exclude", "B:9"}
            << "string 1 of b.csv has 10 shot(s), 9 of them left out";
    }
    void compareRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        ScopedWorkDir work;
        // a.csv: kLoadA then a single shot; b.csv: kLoadB then an empty string, giving each
        // refusal row its case.
        work.writeFile("a.csv", shotCsv({kLoadA, {2770.0}}));
        work.writeFile("b.csv", shotCsv({kLoadB, {}}));
        const Run run = quorvel(QStringList{"compare"} + arguments, work.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestCompareCommand)
#include "tst_comparecommand.moc"
