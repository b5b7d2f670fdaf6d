// How sure a string's figures are, whether two strings differ, and a ladder's
// flat stretches: checked against published tables (Student's t, chi-square,
// F, Grubbs' critical values), a published Welch example, a real export file
// and a radar string with the misreads real ones hold.

#include "analysis/Ladder.h"
#include "analysis/StringComparison.h"
#include "analysis/Uncertainty.h"

#include <QFile>
#include <QtTest>
#include <cmath>

using namespace analysis;

namespace
{

// The shots of tests/data/samples/Shotview_a.csv (ShotView, Android, German;
// m/s with decimal commas), as the file lists them.
const QList<double> kShotviewAMps = {488.3, 425.5, 477.0, 485.1, 476.8,
                                     474.4, 470.7, 474.8, 482.7, 486.0};

QList<double> scaled(const QList<double> &values, double factor)
{
    QList<double> result;
    for (double v : values)
        result.append(v * factor);
    return result;
}

// Ten shots of one load: mean 2770, sample SD √(70/9).
const QList<double> kTen = {2765, 2772, 2768, 2774, 2770, 2767, 2773, 2769, 2771, 2771};

// The same shots spread `factor` times as wide around the same mean.
QList<double> spread(const QList<double> &values, double factor)
{
    double mean = 0;
    for (double v : values)
        mean += v / values.size();
    QList<double> result;
    for (double v : values)
        result.append(mean + (v - mean) * factor);
    return result;
}

} // namespace

class TestUncertainty : public QObject
{
    Q_OBJECT

private slots:
    // Student's t table: t(0.975, 4) = 2.776, t(0.975, 9) = 2.262, t(0.975,
    // 1) = 12.706: the half-width is t · s / √n.
    void meanInterval_data()
    {
        QTest::addColumn<QList<double>>("velocities");
        QTest::addColumn<double>("tTable");
        QTest::newRow("5 shots") << QList<double>{290, 310, 300, 280, 320} << 2.776445;
        QTest::newRow("10 shots") << kTen << 2.262157;
        QTest::newRow("2 shots") << QList<double>{300, 302} << 12.706205;
    }
    void meanInterval()
    {
        QFETCH(QList<double>, velocities);
        QFETCH(double, tTable);
        const StringStatistics stats = stringStatistics(velocities);
        const std::optional<Interval> ci = meanInterval95(velocities);
        QVERIFY(ci);
        const double half = tTable * *stats.sd / std::sqrt(double(stats.n));
        QVERIFY(std::fabs(ci->low - (*stats.mean - half)) < 1e-5 * half);
        QVERIFY(std::fabs(ci->high - (*stats.mean + half)) < 1e-5 * half);
    }

    // Chi-square table, 9 degrees of freedom: χ²(0.025) = 2.700, χ²(0.975) =
    // 19.023: the SD of 10 shots is known to 0.69 .. 1.83 times itself.
    void sdInterval()
    {
        const std::optional<Interval> ci = sdInterval95(kTen);
        QVERIFY(ci);
        const double sd = *stringStatistics(kTen).sd;
        QCOMPARE(qRound(ci->low / sd * 1e4), qRound(std::sqrt(9 / 19.022768) * 1e4));
        QCOMPARE(qRound(ci->high / sd * 1e4), qRound(std::sqrt(9 / 2.700389) * 1e4));
        QCOMPARE(QString::number(ci->low / sd, 'f', 2), QStringLiteral("0.69"));
        QCOMPARE(QString::number(ci->high / sd, 'f', 2), QStringLiteral("1.83"));
    }

    void noIntervalWithoutSpread_data()
    {
        QTest::addColumn<QList<double>>("velocities");
        QTest::addColumn<bool>("hasMeanInterval");
        QTest::newRow("no shots") << QList<double>{} << false;
        QTest::newRow("one shot") << QList<double>{2770} << false;
        // Every shot the same: the mean's interval is the point, the SD none.
        QTest::newRow("SD 0") << QList<double>{2770, 2770, 2770} << true;
    }
    void noIntervalWithoutSpread()
    {
        QFETCH(QList<double>, velocities);
        QFETCH(bool, hasMeanInterval);
        QCOMPARE(bool(meanInterval95(velocities)), hasMeanInterval);
        QVERIFY(!sdInterval95(velocities));
        QVERIFY(grubbsOutliers(velocities).isEmpty());
    }

    // Grubbs' published two-sided critical values at alpha 0.05.
    void grubbsCriticalValues_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("table");
        QTest::newRow("n 5") << 5 << QStringLiteral("1.715");
        QTest::newRow("n 10") << 10 << QStringLiteral("2.290");
        QTest::newRow("n 20") << 20 << QStringLiteral("2.708");
    }
    void grubbsCriticalValues()
    {
        QFETCH(int, n);
        QTEST(QString::number(grubbsCritical(n), 'f', 3), "table");
    }

    void outliers_data()
    {
        QTest::addColumn<QList<double>>("velocities");
        QTest::addColumn<QList<int>>("flagged"); // 0-based
        // 425.5 m/s among 470 .. 488: G = 2.66 > 2.290; then none of the
        // other nine stands out. In m/s and in fps alike.
        QTest::newRow("Shotview_a m/s") << kShotviewAMps << QList<int>{1};
        QTest::newRow("Shotview_a fps") << scaled(kShotviewAMps, 1 / 0.3048) << QList<int>{1};
        // A radar's misreads: 4399 fps hides 2011 fps in the first round
        // (their SD is wide), which the second round then finds.
        QTest::newRow("radar misreads")
            << QList<double>{2771, 2768, 4399, 2774, 2766, 2011, 2770, 2772, 2769, 2775}
            << QList<int>{2, 5};
        QTest::newRow("a tight string") << kTen << QList<int>{};
        // Of three shots, two equal and one apart: G = 2/√3 = 1.1547, the
        // most three values can give, just above the critical 1.1543.
        QTest::newRow("one apart of 3") << QList<double>{2770, 2770, 2771} << QList<int>{2};
        QTest::newRow("three apart") << QList<double>{2770, 2771, 2773} << QList<int>{};
        // Two equal far shots mask each other: neither is flagged.
        QTest::newRow("masking pair")
            << QList<double>{2770, 2771, 2769, 2770, 2900, 2900} << QList<int>{};
    }
    void outliers()
    {
        QFETCH(QList<double>, velocities);
        QTEST(grubbsOutliers(velocities), "flagged");
    }

    // The hard-coded shots are the file's own, as the file writes them.
    void shotviewSampleHoldsThoseShots()
    {
        QFile file(QStringLiteral(QUORVEL_TEST_DATA_DIR "/samples/Shotview_a.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        for (int i = 0; i < kShotviewAMps.size(); ++i) {
            const QByteArray line =
                QByteArray::number(i + 1) + ",\"" +
                QByteArray::number(kShotviewAMps.at(i), 'f', 1).replace('.', ',') + "\",";
            QVERIFY2(content.contains("\n" + line), line.constData());
        }
    }

    // Taking shots out: figures, intervals and the test use the rest; the
    // shot numbers stay those of the whole string.
    void excludedShots()
    {
        const QList<double> radar = {2771, 2768, 4399, 2774, 2766, 2011, 2770, 2772, 2769, 2775};
        const StringFigures all = stringFigures(radar);
        QCOMPARE(all.stats.n, 10);
        QCOMPARE(all.outliers, (QList<int>{3, 6}));
        QVERIFY(all.excluded.isEmpty());

        const StringFigures kept = stringFigures(radar, {6, 3, 3, 11, 0});
        QCOMPARE(kept.excluded, (QList<int>{3, 6}));
        QCOMPARE(kept.stats.n, 8);
        QCOMPARE(*kept.stats.mean, 2770.625);
        QCOMPARE(*kept.stats.es, 9.0);
        QVERIFY(kept.outliers.isEmpty());
        QList<double> rest = radar;
        rest.removeAt(5);
        rest.removeAt(2);
        QCOMPARE(kept.meanCi95->low, meanInterval95(rest)->low);
        QCOMPARE(kept.sdCi95->high, sdInterval95(rest)->high);

        // Shot 3 out: the 2011 is then shot 6 of the whole string, flagged.
        QCOMPARE(stringFigures(radar, {3}).outliers, QList<int>{6});
    }

    // Welch's example of unequal variances (two samples of 15): t = 2.46 on
    // 24.99 degrees of freedom, p = 0.021; t(0.975, 24.99) = 2.0595.
    void welch()
    {
        const QList<double> a = {27.5, 21.0, 19.0, 23.6, 17.0, 17.9, 16.9, 20.1,
                                 21.9, 22.6, 23.1, 19.6, 19.0, 21.7, 21.4};
        const QList<double> b = {27.1, 22.0, 20.8, 23.4, 23.4, 23.5, 25.8, 22.0,
                                 24.8, 20.2, 21.9, 22.1, 22.9, 20.5, 24.4};
        const std::optional<StringComparison> c = compareStrings(a, b);
        QVERIFY(c);
        QVERIFY(std::fabs(c->meanDiff - 2.1666667) < 1e-6);
        QCOMPARE(QString::number(*c->pMean, 'f', 3), QStringLiteral("0.021"));
        const double half = 2.0595 * 0.88242451;
        QVERIFY(std::fabs(c->meanDiffCi95->low - (c->meanDiff - half)) < 1e-3);
        QVERIFY(std::fabs(c->meanDiffCi95->high - (c->meanDiff + half)) < 1e-3);

        // The other way round: the difference turns, p stays.
        const std::optional<StringComparison> back = compareStrings(b, a);
        QCOMPARE(back->meanDiff, -c->meanDiff);
        QVERIFY(std::fabs(*back->pMean - *c->pMean) < 1e-12);
        QVERIFY(std::fabs(back->meanDiffCi95->high + c->meanDiffCi95->low) < 1e-9);
    }

    // F table: F(0.975; 9, 9) = 4.026. Ten shots spread √4.026 times as wide
    // as ten others sit at the edge: the ratio's interval starts at 1 and the
    // two-sided p is 0.05.
    void sdRatio()
    {
        const std::optional<StringComparison> c =
            compareStrings(kTen, spread(kTen, std::sqrt(4.026)));
        QVERIFY(c);
        QVERIFY(std::fabs(*c->sdRatio - std::sqrt(4.026)) < 1e-9);
        QVERIFY(std::fabs(c->sdRatioCi95->low - 1.0) < 1e-4);
        QVERIFY(std::fabs(*c->pSd - 0.05) < 1e-4);
        // F(0.025; 9, 9) = 1 / 4.026: the upper end.
        QVERIFY(std::fabs(c->sdRatioCi95->high - 4.026) < 1e-3);
        // The same shots: ratio 1, p 1, means equal.
        const std::optional<StringComparison> same = compareStrings(kTen, kTen);
        QCOMPARE(*same->sdRatio, 1.0);
        QCOMPARE(*same->pSd, 1.0);
        QCOMPARE(*same->pMean, 1.0);
    }

    void comparisonNeedsTwoShotsEach()
    {
        QVERIFY(!compareStrings({2770}, kTen));
        QVERIFY(!compareStrings(kTen, {}));
        // Neither spreads: the difference stands, without interval or p.
        const std::optional<StringComparison> flat = compareStrings({2770, 2770}, {2780, 2780});
        QCOMPARE(flat->meanDiff, 10.0);
        QVERIFY(!flat->meanDiffCi95 && !flat->pMean && !flat->sdRatio);
    }

    // Numbers no chronograph gives, but a file can hold: no figure is made
    // up and nothing throws.
    void hugeValuesGiveNoIntervals()
    {
        const QList<double> huge = {1e308, -1e308, 5};
        QVERIFY(!meanInterval95(huge));
        QVERIFY(!sdInterval95(huge));
        QVERIFY(grubbsOutliers(huge).isEmpty());
        const std::optional<StringComparison> c = compareStrings(huge, huge);
        QVERIFY(c);
        QVERIFY(!c->meanDiffCi95 && !c->pMean && !c->sdRatio);
    }

    // One sentence from a capital letter to its full stop: an interval of
    // both signs is no measurable difference, told as such and not as
    // "faster" or "slower"; identical strings are said to be; a smaller SD
    // reads as how much smaller.
    void sentence_data()
    {
        QTest::addColumn<QList<double>>("first");
        QTest::addColumn<QList<double>>("second");
        QTest::addColumn<QString>("sentence");
        QList<double> faster, slower, littleSlower, reversed(kTen.rbegin(), kTen.rend());
        for (double v : kTen) {
            faster.append(v + 1);
            slower.append(v - 37);
            littleSlower.append(v - 1.5);
        }
        const QString sameSds = QStringLiteral("the SDs do not differ measurably (ratio second / "
                                               "first 1.00, 95 % interval 0.50 to 2.01).");
        QTest::newRow("1 faster")
            << kTen << faster
            << "No measurable difference in the means (second minus first: +1.0 fps, 95 % "
               "interval -1.6 to +3.6 fps); " +
                   sameSds;
        QTest::newRow("a little slower, the interval of both signs")
            << kTen << littleSlower
            << "No measurable difference in the means (second minus first: -1.5 fps, 95 % "
               "interval -4.1 to +1.1 fps); " +
                   sameSds;
        QTest::newRow("37 slower") << kTen << slower
                                   << "The second load is 37.0 fps slower (95 % interval 34.4 "
                                      "to 39.6 fps slower); " +
                                          sameSds;
        QTest::newRow("wider") << kTen << spread(kTen, 3.0)
                               << QStringLiteral(
                                      "No measurable difference in the means (second minus "
                                      "first: 0.0 fps, 95 % interval -6.1 to +6.1 fps); the "
                                      "second load's SD is 3.00 times the first's (95 % "
                                      "interval 1.50 to 6.02 times).");
        QTest::newRow("narrower") << spread(kTen, 10.0) << kTen
                                  << QStringLiteral(
                                         "No measurable difference in the means (second minus "
                                         "first: 0.0 fps, 95 % interval -20.0 to +20.0 fps); the "
                                         "second load's SD is 90 % smaller than the first's (95 "
                                         "% interval 80 to 95 % smaller).");
        const QString identical =
            QStringLiteral("The two strings hold the same shots: their means and SDs are the "
                           "same.");
        QTest::newRow("identical") << kTen << kTen << identical;
        QTest::newRow("the same shots in another order") << kTen << reversed << identical;
        QTest::newRow("neither spreads")
            << QList<double>{2770, 2770} << QList<double>{2780, 2780}
            << QStringLiteral("The second load is 10.0 fps faster (neither string spreads, so "
                              "there is no interval to measure it against); the first SD is "
                              "0, so the SDs cannot be compared.");
    }
    void sentence()
    {
        QFETCH(QList<double>, first);
        QFETCH(QList<double>, second);
        QTEST(comparisonSentence(*compareStrings(first, second)), "sentence");
    }

    // Four charge weights: 2770 and 2772 do not differ, 2772 to 2800 does;
    // 2800 to 2801 is flat again. One rung of a single shot breaks no stretch
    // but makes no flat step either.
    void ladderSteps()
    {
        QList<LadderInput> inputs;
        inputs.append({24.0, kTen, 1});
        inputs.append({23.5, spread(kTen, 1.0), 2});
        inputs.append({24.5, scaled(kTen, 2800.0 / 2770.0), 3});
        inputs.append({25.0, scaled(kTen, 2801.0 / 2770.0), 4});
        inputs.append({25.5, {2850.0}, 5});
        inputs.append({26.0, {}, 6});
        const Ladder result = ladder(inputs);
        QCOMPARE(result.rungs.size(), 5);
        QCOMPARE(result.rungs.at(0).id, 2);
        QCOMPARE(result.rungs.at(4).id, 5);
        QCOMPARE(result.steps.size(), 4);
        QVERIFY(result.steps.at(0).flat);
        QVERIFY(!result.steps.at(1).flat);
        QVERIFY(result.steps.at(2).flat);
        QVERIFY(!result.steps.at(3).flat);
        QVERIFY(std::fabs(result.steps.at(1).meanStep - 30.0) < 1e-9);
        QCOMPARE(result.flatStretches, (QList<std::pair<int, int>>{{0, 1}, {2, 3}}));
        QVERIFY(!result.rungs.at(4).meanCi95);
    }
};

QTEST_GUILESS_MAIN(TestUncertainty)
#include "tst_uncertainty.moc"
