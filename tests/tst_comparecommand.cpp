// "Quorvel compare" and the uncertainty that "Quorvel analyze --json" adds,
// run as the program: the contract's members, unrounded, the same numbers as
// the figures themselves, and exit status 2 for what cannot be compared.

#include "analysis/AnalysisReport.h"
#include "analysis/StringComparison.h"
#include "analysis/Uncertainty.h"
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

Run quorvel(const QStringList &arguments, const QString &workDir)
{
    return testsupport::runProgram(arguments, workDir);
}

QJsonObject jsonOf(const Run &run)
{
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8());
    return document.object();
}

// A radar's misreads among 2770s: 4399 fps (shot 3) and 2011 fps (shot 6).
const QList<double> kRadar = {2771, 2768, 4399, 2774, 2766, 2011, 2770, 2772, 2769, 2775};
const QList<double> kLoadA = {2765, 2772, 2768, 2774, 2770, 2767, 2773, 2769, 2771, 2771};
const QList<double> kLoadB = {2733, 2741, 2728, 2736, 2730, 2739, 2735, 2731, 2738, 2734};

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
    void analyzeAddsUncertainty()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kRadar, {2770.0}, {2770, 2770}}));
        const Run run = quorvel({"analyze", "s.csv", "--json"}, work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QJsonArray strings = jsonOf(run).value("strings").toArray();
        const QJsonObject radar = strings[0].toObject();
        QCOMPARE(radar.value("n").toInt(), 10);
        const analysis::StringFigures figures = analysis::stringFigures(kRadar);
        QCOMPARE(interval(radar.value("mean_ci95")),
                 (QList<double>{figures.meanCi95->low, figures.meanCi95->high}));
        QCOMPARE(interval(radar.value("sd_ci95")),
                 (QList<double>{figures.sdCi95->low, figures.sdCi95->high}));
        QCOMPARE(radar.value("outliers").toArray(), (QJsonArray{3, 6}));
        QCOMPARE(radar.value("excluded").toArray(), QJsonArray());
        // One shot: no intervals; no spread: no SD interval.
        QVERIFY(strings[1].toObject().value("mean_ci95").isNull());
        QVERIFY(strings[1].toObject().value("sd_ci95").isNull());
        QCOMPARE(interval(strings[2].toObject().value("mean_ci95")),
                 (QList<double>{2770.0, 2770.0}));
        QVERIFY(strings[2].toObject().value("sd_ci95").isNull());
    }

    void analyzeExcludes()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kLoadA, kRadar}));
        const Run run = quorvel({"analyze", "s.csv", "--exclude", "2:6", "--json", "--exclude",
                                 "2:3", "--exclude", "2:3"},
                                work.path());
        QCOMPARE(run.status, 0);
        const QJsonArray strings = jsonOf(run).value("strings").toArray();
        QCOMPARE(strings[0].toObject().value("excluded").toArray(), QJsonArray());
        const QJsonObject radar = strings[1].toObject();
        QCOMPARE(radar.value("excluded").toArray(), (QJsonArray{3, 6}));
        QCOMPARE(radar.value("outliers").toArray(), QJsonArray());
        QCOMPARE(radar.value("n").toInt(), 8);
        QCOMPARE(radar.value("mean").toDouble(), 2770.625);
        QCOMPARE(radar.value("max").toDouble(), 2775.0);

        const Run table = quorvel({"analyze", "s.csv", "--exclude", "2:6"}, work.path());
        QCOMPARE(table.status, 0);
        QVERIFY2(table.out.contains("String 2: outliers by Grubbs' test (5 %), kept in the "
                                    "figures: shot 3\n"),
                 qPrintable(table.out));
        QVERIFY(table.out.contains("String 2: left out of the figures: shot 6"));
    }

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
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    // B against A, every number as the figures give it, unrounded.
    void compareJson()
    {
        ScopedWorkDir work;
        work.writeFile("a.csv", shotCsv({kRadar, kLoadA}));
        work.writeFile("b.csv", shotCsv({{2700, 2710}, kLoadB}));
        const Run run = quorvel({"compare", "a.csv:2", "b.csv:2", "--json"}, work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QJsonObject root = jsonOf(run);
        // In this order.
        const QStringList keys = {"mean_diff", "mean_diff_ci95", "p_mean",
                                  "sd_ratio",  "sd_ratio_ci95",  "p_sd"};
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
        QVERIFY(root.value("mean_diff").toDouble() < -30);

        // Without :S, string 1 of each.
        const Run first = quorvel({"compare", "a.csv", "b.csv", "--json"}, work.path());
        QCOMPARE(jsonOf(first).value("mean_diff").toDouble(),
                 analysis::compareStrings(kRadar, {2700, 2710})->meanDiff);

        const Run words = quorvel({"compare", "a.csv:2", "b.csv:2"}, work.path());
        QCOMPARE(words.status, 0);
        QVERIFY2(
            words.out.contains(QStringLiteral("In words: the second load is 35.5 fps slower (")),
            qPrintable(words.out));
    }

    void compareRefuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no string 3") << QStringList{"a.csv:3", "b.csv"} << "a.csv has no string 3";
        QTest::newRow("one shot") << QStringList{"a.csv:2", "b.csv"} << "has 1 shot(s)";
        QTest::newRow("no shots") << QStringList{"a.csv", "b.csv:2"} << "has 0 shot(s)";
        QTest::newRow("missing file") << QStringList{"a.csv", "nowhere.csv"} << "nowhere.csv";
        QTest::newRow("one file") << QStringList{"a.csv"} << "two files";
        QTest::newRow("three files") << QStringList{"a.csv", "b.csv", "a.csv"} << "unexpected";
        QTest::newRow("string 0") << QStringList{"a.csv:0", "b.csv"} << "counted from 1";
    }
    void compareRefuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        ScopedWorkDir work;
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
