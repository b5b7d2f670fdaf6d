// The analysis of downloaded files: statistics, energy, bow figures and units
// on small cases worked by hand, and the reading of CSV files, both as text
// and as a download against the simulated unit writes them.

#include "analysis/BowAnalysis.h"
#include "analysis/BowDesign.h"
#include "analysis/BowEfficiency.h"
#include "analysis/ShotPlanning.h"
#include "analysis/ShotStatistics.h"
#include "analysis/Units.h"
#include "analysis/VirtualMass.h"
#include "analysisview/ImportedFigures.h"
#include "importers/QuorvelCsv.h"
#include "importers/Reader.h"
#include "platform/SafeFile.h"
#include "support/DownloadRig.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace analysis;

// What a file of Quorvel's own turned out to be.
enum class CsvKind { Unknown, Shots, Bfm };

// Registering these types lets std::optional<double> and ArrowShot be columns of the data tables,
// read back with QFETCH and QTEST.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(analysis::ArrowShot)

namespace
{
using Rows = QList<QPair<double, double>>; // distance, weight; the first is the baseline

// Rows become samples in the order given, baseline first, so let-down rows reach the analysis
// exactly where the table puts them.
BfmCurve curveOf(const Rows &rows)
{
    BfmCurve curve;
    for (const auto &[distance, weight] : rows)
        curve.rows.append(BfmSample{distance, weight});
    return curve;
}

// Two absent values match, and an absent value never matches a present one. Present values must
// agree within 1e-9 times the expected value's size, or within 1e-9 when that size is below 1. For
// 300.35 the allowed gap is about 3.0e-7.
bool near(std::optional<double> actual, std::optional<double> expected)
{
    if (!actual || !expected)
        return !actual && !expected;
    return std::fabs(*actual - *expected) <= 1e-9 * std::max(1.0, std::fabs(*expected));
}

// The absent value, written in the tables where a figure must not exist, such as the SD of one
// shot.
const std::optional<double> none;
} // namespace

// Each slot ending in _data fills a table, and QtTest runs the slot of the same name once for each
// of its rows. QFETCH reads a row's column into a variable, and QTEST compares a value with a
// column by name.
class TestAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void stringStatistics_data()
    {
        // Figures that need shots are optional: no shots gives none of them, and one shot gives
        // all but the SD.
        QTest::addColumn<QList<double>>("velocities");
        QTest::addColumn<int>("n");
        QTest::addColumn<std::optional<double>>("mean");
        QTest::addColumn<std::optional<double>>("sd");
        QTest::addColumn<std::optional<double>>("es");
        QTest::addColumn<std::optional<double>>("min");
        QTest::addColumn<std::optional<double>>("max");

        // With no shots, n is 0 and every figure is absent.
        QTest::newRow("no shots") << QList<double>{} << 0 << none << none << none << none << none;
        // One shot has a mean, an ES of 0 and its own velocity as min and max. It has no SD, whose
        // divisor n - 1 would be 0.
        QTest::newRow("one shot: no SD")
            << QList<double>{300.0} << 1 << std::optional(300.0) << none << std::optional(0.0)
            << std::optional(300.0) << std::optional(300.0);
        // The unit's string 301.2, (empty), 299.5 reaches the file as two shots.
        QTest::newRow("two shots")
            << QList<double>{301.2, 299.5} << 2 << std::optional(300.35)
            << std::optional(1.7 / std::sqrt(2.0)) << std::optional(301.2 - 299.5)
            << std::optional(299.5) << std::optional(301.2);
        // Deviations -20 -10 0 10 20: squares 1000, / (5 - 1) = 250.
        QTest::newRow("five shots")
            << QList<double>{290.0, 310.0, 300.0, 280.0, 320.0} << 5 << std::optional(300.0)
            << std::optional(std::sqrt(250.0)) << std::optional(40.0) << std::optional(280.0)
            << std::optional(320.0);
    }
    void stringStatistics()
    {
        QFETCH(QList<double>, velocities);
        const StringStatistics stats = analysis::stringStatistics(velocities);
        // n is compared exactly. Each figure goes through near, so a figure that should be absent
        // fails if present, and the reverse.
        QTEST(stats.n, "n");
        QFETCH(std::optional<double>, mean);
        QFETCH(std::optional<double>, sd);
        QFETCH(std::optional<double>, es);
        QFETCH(std::optional<double>, min);
        QFETCH(std::optional<double>, max);
        QVERIFY(near(stats.mean, mean));
        QVERIFY(near(stats.sd, sd));
        QVERIFY(near(stats.es, es));
        QVERIFY(near(stats.min, min));
        QVERIFY(near(stats.max, max));
    }

    // The expected values are written as the sums they are. The energy is grains × fps² over
    // 450240, the momentum grains × fps over 225218 and the power factor grains × fps over 1000.
    // For example, 400 × 300² = 36000000.
    void projectile_data()
    {
        QTest::addColumn<double>("grains");
        QTest::addColumn<double>("fps");
        QTest::addColumn<double>("ke");
        QTest::addColumn<double>("momentum");
        QTest::addColumn<double>("pf");
        QTest::newRow("400 gr arrow at 300 fps")
            << 400.0 << 300.0 << 36000000.0 / 450240.0 << 120000.0 / 225218.0 << 120.0;
        // 115 × 1150² = 152087500 and 115 × 1150 = 132250, so the power factor is 132.25.
        QTest::newRow("115 gr bullet at 1150 fps")
            << 115.0 << 1150.0 << 152087500.0 / 450240.0 << 132250.0 / 225218.0 << 132.25;
    }
    void projectile()
    {
        QFETCH(double, grains);
        QFETCH(double, fps);
        QFETCH(double, ke);
        QFETCH(double, momentum);
        QFETCH(double, pf);
        QVERIFY(near(kineticEnergyFtLb(grains, fps), ke));
        QVERIFY(near(momentumSlugFtS(grains, fps), momentum));
        QVERIFY(near(powerFactor(grains, fps), pf));
    }

    void bowFigures_data()
    {
        // Each row list starts with the baseline row, at weight 0.
        QTest::addColumn<Rows>("rows");
        // Only the rows after the baseline count as samples: four rows give 3.
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("peakLb");
        QTest::addColumn<double>("peakIn");
        // The full draw is the farthest distance reached: 25 in for the compound, even though it
        // then lets down to 23 in. The holding weight is the weight on that row.
        QTest::addColumn<double>("fullDrawIn");
        QTest::addColumn<double>("holdingLb");
        // Let-off is the fall from the peak to the holding weight, as a percent of the peak: (60 -
        // 20) / 60 × 100 = 66.7 for the compound. A curve with no samples has none.
        QTest::addColumn<std::optional<double>>("letoffPct");
        // Stored energy is the trapezoid sum of weight over distance in in·lb, divided by 12: 45
        // in·lb is 3.75 ft·lb.
        QTest::addColumn<double>("storedFtLb");
        // Stored energy per pound of peak weight: 3.75 / 30 = 0.125 for the recurve. It is absent
        // when the peak is 0.
        QTest::addColumn<std::optional<double>>("sePerLb");

        // Trapezoids 5 + 15 + 25 = 45 in·lb = 3.75 ft·lb; held at the peak.
        QTest::newRow("recurve, no let-off")
            << Rows{{20.0, 0.0}, {21.0, 10.0}, {22.0, 20.0}, {23.0, 30.0}} << 3 << 30.0 << 23.0
            << 23.0 << 30.0 << std::optional(0.0) << 3.75 << std::optional(3.75 / 30.0);
        // Up to full draw at 25 in: 20 + 50 + 60 + 45 + 25 = 200 in·lb; the
        // two rows let down after it are not counted. The peak is the first
        // of the two 60 lb rows.
        QTest::newRow("compound with let-down")
            << Rows{{20.0, 0.0},  {21.0, 40.0}, {22.0, 60.0}, {23.0, 60.0},
                    {24.0, 30.0}, {25.0, 20.0}, {24.0, 15.0}, {23.0, 40.0}}
            << 7 << 60.0 << 22.0 << 25.0 << 20.0 << std::optional(40.0 / 60.0 * 100.0)
            << 200.0 / 12.0 << std::optional(200.0 / 12.0 / 60.0);
        // In the order recorded: 6, then one inch back, -10, then 24.
        QTest::newRow("a step back before full draw")
            << Rows{{10.0, 0.0}, {11.0, 12.0}, {10.0, 8.0}, {12.0, 16.0}} << 3 << 16.0 << 12.0
            << 12.0 << 16.0 << std::optional(0.0) << 20.0 / 12.0
            << std::optional(20.0 / 12.0 / 16.0);
        // Full draw reached twice: the energy ends at the first.
        QTest::newRow("full draw reached again after a let-down")
            << Rows{{10.0, 0.0}, {11.0, 20.0}, {12.0, 10.0}, {11.0, 8.0}, {12.0, 12.0}} << 4 << 20.0
            << 11.0 << 12.0 << 10.0 << std::optional(50.0) << 25.0 / 12.0
            << std::optional(25.0 / 12.0 / 20.0);
        // A curve of the baseline alone has no samples. The peak is 0 lb at the baseline distance,
        // no energy is stored and neither ratio exists.
        QTest::newRow("baseline only")
            << Rows{{28.0, 0.0}} << 0 << 0.0 << 28.0 << 28.0 << 0.0 << none << 0.0 << none;
    }
    // In "full draw reached again", the first arrival at 12 in ends the energy: (0 + 20) / 2 + (20
    // + 10) / 2 = 25 in·lb. The 10 lb held there is a let-off of 50 % from the 20 lb peak.
    void bowFigures()
    {
        QFETCH(Rows, rows);
        const BowFigures bow = analysis::bowFigures(curveOf(rows));
        QTEST(bow.samples, "samples");
        QFETCH(double, peakLb);
        QFETCH(double, peakIn);
        QFETCH(double, fullDrawIn);
        QFETCH(double, holdingLb);
        QFETCH(std::optional<double>, letoffPct);
        QFETCH(double, storedFtLb);
        QFETCH(std::optional<double>, sePerLb);
        // Peak, full draw and holding weight come straight from rows, so they are compared
        // exactly; the derived figures go through near.
        QCOMPARE(bow.peakLb, peakLb);
        QCOMPARE(bow.peakIn, peakIn);
        QCOMPARE(bow.fullDrawIn, fullDrawIn);
        QCOMPARE(bow.holdingLb, holdingLb);
        QVERIFY(near(bow.letoffPct, letoffPct));
        QVERIFY(near(bow.storedEnergyFtLb, storedFtLb));
        QVERIFY(near(bow.sePerLb, sePerLb));
    }

    void dynamicEfficiency()
    {
        // 40 ft·lb from 50 stored is 80 %.
        QVERIFY(near(dynamicEfficiencyPct(40.0, 50.0), 80.0));
        QVERIFY(!dynamicEfficiencyPct(40.0, 0.0)); // no curve, no efficiency
    }

    // Above 100 % the arrow would carry more energy than the bow stored:
    // not a figure but a wrong weight or speed.
    void efficiencyThatCannotBeReal_data()
    {
        QTest::addColumn<double>("arrowFtLb");
        QTest::addColumn<double>("storedFtLb");
        QTest::addColumn<std::optional<double>>("pct");
        QTest::addColumn<QString>("impossible");
        // 40 ft·lb of 50 gives 80 % and no reason to refuse it.
        QTest::newRow("real") << 40.0 << 50.0 << std::optional(80.0) << QString();
        // Exactly 100 % is still taken as real; only a figure above 100 is refused.
        QTest::newRow("all of it") << 50.0 << 50.0 << std::optional(100.0) << QString();
        // 734.84 / 85.8875 is about 8.556, shown as 855.6 %. The percentage is withheld, and the
        // reason carries the figure instead.
        QTest::newRow("more than stored")
            << 734.84 << 85.8875 << none
            << "855.6 % cannot be: an arrow cannot carry more energy than the bow stored; "
               "check the arrow weight and speed";
        // With nothing stored there is neither a percentage nor a reason.
        QTest::newRow("nothing stored") << 40.0 << 0.0 << none << QString();
    }
    void efficiencyThatCannotBeReal()
    {
        QFETCH(double, arrowFtLb);
        QFETCH(double, storedFtLb);
        QFETCH(std::optional<double>, pct);
        const DynamicEfficiency efficiency = analysis::dynamicEfficiency(arrowFtLb, storedFtLb);
        QVERIFY(near(efficiency.pct, pct));
        QTEST(efficiency.impossible, "impossible");
        // isImpossible must agree with whether a reason was given.
        QCOMPARE(efficiency.isImpossible(), !efficiency.impossible.isEmpty());
    }

    // A file is read whole across the chunks it is read in, and not read
    // further once asked to stop.
    void readsInputFilesWholeOrStops_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("stopAfter"); // calls of stop that answer no; -1 never asked to
        QTest::newRow("empty") << qint64(0) << -1;
        QTest::newRow("one byte") << qint64(1) << -1;
        // Three MiB and 7 bytes run past three whole MiB; 1000 answers of no never let the read
        // stop.
        QTest::newRow("chunks and a bit") << qint64(3 * 1024 * 1024 + 7) << 1000;
        // A file of exactly kMaxInputFileBytes is still read whole.
        QTest::newRow("exactly the limit") << importers::kMaxInputFileBytes << -1;
        // With stopAfter 0 the very first question answers yes, so even a 1000-byte file is not
        // read.
        QTest::newRow("stopped at once") << qint64(1000) << 0;
        QTest::newRow("stopped after a chunk") << qint64(3 * 1024 * 1024) << 2;
    }
    void readsInputFilesWholeOrStops()
    {
        QFETCH(qint64, size);
        QFETCH(int, stopAfter);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("input.csv"));
        QByteArray bytes(size, Qt::Uninitialized);
        // A repeating pattern of 23 letters, so a chunk that is lost, repeated or out of order
        // would not compare equal.
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 23);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == size);
        out.close();
        int asked = 0;
        // The stop function answers no stopAfter times and yes from then on: with stopAfter 2, the
        // third question stops the read.
        const platform::FileContent file = platform::readRegularFile(
            path, importers::kMaxInputFileBytes,
            stopAfter < 0 ? std::function<bool()>() : [&] { return asked++ >= stopAfter; });
        // The test expects a stop when stopAfter is at most the file's whole MiB, size >> 20. So 3
        // MiB with stopAfter 2 stops, since 2 ≤ 3. 1000 bytes with stopAfter 0 stops, since 0 ≤ 0.
        // 3 MiB + 7 with stopAfter 1000 is read whole.
        const bool stops = stopAfter >= 0 && stopAfter <= (size >> 20);
        QCOMPARE(file.interrupted, stops);
        QCOMPARE(file.error, stops ? QStringLiteral("reading was stopped") : QString());
        // Only a read that was not stopped must hold every byte.
        if (!stops)
            QVERIFY(file.bytes == bytes);
    }

    // The parse asks to stop every few thousand lines.
    void parseStops()
    {
        // Ten thousand shot lines, enough for the parse to ask about stopping more than once.
        const QByteArray content =
            "STRING 01\nSHOT,VELOCITY\n" + QByteArray("1,300.0\n").repeated(10000);
        int asked = 0;
        // The second question answers yes.
        const shots::ShotFile file =
            importers::parseQuorvelCsv(content, [&] { return ++asked == 2; });
        QVERIFY(file.interrupted);
        // A stopped parse keeps nothing: no strings and no valid file.
        QVERIFY(!file.isValid() && file.strings.isEmpty());
        // Asked exactly twice, so once it has stopped the parse asks no more.
        QCOMPARE(asked, 2);
        // With a stop that never answers yes, all 10000 shots are read into the one string.
        QCOMPARE(
            importers::parseQuorvelCsv(content, [] { return false; }).strings.value(0).shots.size(),
            10000);
    }

    void bowDesign_data()
    {
        // The storage factor is stored energy over the triangle of a straight-line spring, ½ ×
        // peak × draw length. For the linear rows that is 45 / (½ × 30 × 3) = 1.
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<std::optional<double>>("storageFactor");
        // Hysteresis is the part of the draw energy that the let-down does not return, in percent:
        // 45 in·lb drawn and 40.5 back is 10 %.
        QTest::addColumn<std::optional<double>>("hysteresisPct");
        // The distance the let-down ends at; it is absent whenever the hysteresis is.
        QTest::addColumn<std::optional<double>>("letdownToIn");

        const Rows linear{{20.0, 0.0}, {21.0, 10.0}, {22.0, 20.0}, {23.0, 30.0}};
        // 45 in·lb stored, a straight-line spring of 30 lb over 3 in: 1/2 x 30 x 3.
        QTest::newRow("linear, no let-down") << linear << std::optional(1.0) << none << none;
        // Let down from 23 in to 20 in at 0.9 of the draw: 40.5 of 45 in·lb back.
        QTest::newRow("linear, let-down at 0.9 of the draw")
            << linear + Rows{{23.0, 27.0}, {22.0, 18.0}, {21.0, 9.0}, {20.0, 0.0}}
            << std::optional(1.0) << std::optional(10.0) << std::optional(20.0);
        // Let down to 21.5 in: the draw over 21.5..23, at 15 lb (interpolated)
        // from 21.5, is 8.75 + 25 = 33.75 in·lb; back from the full-draw row
        // 24 + 7.875 = 31.875.
        QTest::newRow("linear, let down part way")
            << linear + Rows{{22.0, 18.0}, {21.5, 13.5}} << std::optional(1.0)
            << std::optional(1.875 / 33.75 * 100.0) << std::optional(21.5);
        // A single let-down row gives no return to measure, so there is no hysteresis and no
        // let-down distance.
        QTest::newRow("one let-down row: no hysteresis")
            << linear + Rows{{22.0, 18.0}} << std::optional(1.0) << none << none;
        // Stored 2.5 + 7.5 + 20 = 30 in·lb against 45 for the straight line.
        QTest::newRow("stacking") << Rows{{20.0, 0.0}, {21.0, 5.0}, {22.0, 10.0}, {23.0, 30.0}}
                                  << std::optional(30.0 / 45.0) << none << none;
        // 200 in·lb against 1/2 x 60 x 5 = 150. Let down to 22 in: the draw
        // there 60 + 45 + 25 = 130 in·lb, back 22.5 + 37.5 + 50 = 110.
        QTest::newRow("compound with let-off")
            << Rows{{20.0, 0.0},  {21.0, 40.0}, {22.0, 60.0}, {23.0, 60.0}, {24.0, 30.0},
                    {25.0, 20.0}, {24.0, 25.0}, {23.0, 50.0}, {22.0, 50.0}}
            << std::optional(200.0 / 150.0) << std::optional(20.0 / 130.0 * 100.0)
            << std::optional(22.0);
        // The baseline alone has no peak, so none of the three figures exists.
        QTest::newRow("baseline only") << Rows{{28.0, 0.0}} << none << none << none;
    }
    void bowDesign()
    {
        QFETCH(Rows, rows);
        QFETCH(std::optional<double>, storageFactor);
        QFETCH(std::optional<double>, hysteresisPct);
        QFETCH(std::optional<double>, letdownToIn);
        const BfmCurve curve = curveOf(rows);
        const BowFigures bow = analysis::bowFigures(curve);
        QVERIFY(near(analysis::storageFactor(curve, bow), storageFactor));
        const std::optional<Hysteresis> h = analysis::hysteresis(curve, bow);
        // For the part-way let-down the loss is 33.75 - 31.875 = 1.875 in·lb, 5.56 % of the draw.
        // For the compound it is 130 - 110 = 20 in·lb, 15.4 %.
        QVERIFY(near(h ? std::optional(h->pct) : none, hysteresisPct));
        QVERIFY(near(h ? std::optional(h->letdownToIn) : none, letdownToIn));
        // The figures must agree with one another: the loss in ft·lb is the draw energy times the
        // percentage.
        if (h)
            QVERIFY(near(h->drawFtLb - h->returnedFtLb, h->drawFtLb * h->pct / 100.0));
    }

    void stiffness_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("halfWindow");
        QTest::addColumn<Rows>("expected"); // distance, lb/in

        const Rows linear{{20.0, 0.0}, {21.0, 10.0}, {22.0, 20.0}, {23.0, 30.0}};
        // A straight line of 10 lb per inch has that slope everywhere, ends included.
        QTest::newRow("linear: constant")
            << linear << 2 << Rows{{20.0, 10.0}, {21.0, 10.0}, {22.0, 10.0}, {23.0, 10.0}};
        // Three evenly spaced rows: half the difference of the outer two.
        const Rows compound{{20.0, 0.0},  {21.0, 40.0}, {22.0, 60.0},
                            {23.0, 60.0}, {24.0, 30.0}, {25.0, 20.0}};
        // At the ends only one neighbour exists, so the slope there is one-sided: (40 - 0) / 1 =
        // 40 at 20 in, and (20 - 30) / 1 = -10 at 25 in. Inside, 21 in gives (60 - 0) / 2 = 30.
        const Rows slopes{{20.0, 40.0},  {21.0, 30.0},  {22.0, 10.0},
                          {23.0, -15.0}, {24.0, -20.0}, {25.0, -10.0}};
        QTest::newRow("compound") << compound << 1 << slopes;
        // The rows after full draw give no points, so the result still ends at 25 in.
        QTest::newRow("compound, the let-down left out")
            << compound + Rows{{24.0, 25.0}, {23.0, 50.0}} << 1 << slopes;
        // The baseline alone gives no points at all.
        QTest::newRow("baseline only") << Rows{{28.0, 0.0}} << 2 << Rows{};
    }
    void stiffness()
    {
        QFETCH(Rows, rows);
        QFETCH(int, halfWindow);
        QFETCH(Rows, expected);
        const BfmCurve curve = curveOf(rows);
        const QList<StiffnessPoint> points =
            analysis::stiffness(curve, analysis::bowFigures(curve), halfWindow);
        QCOMPARE(points.size(), expected.size());
        for (int i = 0; i < points.size(); ++i) {
            // Point distances are the rows' own and are compared exactly. Slopes go through near,
            // and a failure shows the slope found.
            QCOMPARE(points[i].distance, expected[i].first);
            QVERIFY2(near(points[i].lbPerIn, expected[i].second),
                     qPrintable(QString::number(points[i].lbPerIn)));
        }
    }

    void virtualMass_data()
    {
        QTest::addColumn<QList<ArrowShot>>("arrows");
        QTest::addColumn<double>("virtualMassGr"); // when it fits
        QTest::addColumn<double>("energyFtLb");
        QTest::addColumn<QString>("refusal"); // a part of it, when it does not

        // Speeds of a bow giving E ft·lb to the arrow and K grains of limbs.
        const auto model = [](double k, double e, const QList<double> &weights) {
            QList<ArrowShot> arrows;
            // Each speed follows v = √(E × 450240 / (grains + K)): 300 gr with K 60 and E 60 gives
            // √75040, about 273.9 fps.
            for (double grains : weights)
                arrows.append(ArrowShot{grains, std::sqrt(e * 450240.0 / (grains + k))});
            return arrows;
        };
        // The fit must give back the K and E that the speeds were made from.
        QTest::newRow("three arrows on the model")
            << model(60.0, 60.0, {300.0, 400.0, 540.0}) << 60.0 << 60.0 << QString();
        QTest::newRow("two arrows on the model")
            << model(45.0, 50.0, {350.0, 500.0}) << 45.0 << 50.0 << QString();
        // Two arrows of the same weight still leave two distinct weights, 400 and 500, and the fit
        // must hold.
        QTest::newRow("the same arrow twice and another")
            << model(30.0, 70.0, {400.0, 400.0, 500.0}) << 30.0 << 70.0 << QString();
        // A heavier arrow that flies faster is refused, and the reason says why.
        QTest::newRow("speed rising with weight")
            << QList<ArrowShot>{{300.0, 280.0}, {400.0, 290.0}} << 0.0 << 0.0
            << "speeds must fall as the weight rises";
        // Two arrows of one weight are refused like a single arrow, since only distinct weights
        // count.
        QTest::newRow("one weight only") << QList<ArrowShot>{{400.0, 280.0}, {400.0, 281.0}} << 0.0
                                         << 0.0 << "at least two weights";
        QTest::newRow("one arrow")
            << QList<ArrowShot>{{400.0, 280.0}} << 0.0 << 0.0 << "at least two weights";
        // 27e6 grain·fps² for the light arrow, 25e6 for the heavy one.
        QTest::newRow("heavier arrow with less energy")
            << QList<ArrowShot>{{300.0, 300.0}, {400.0, 250.0}} << 0.0 << 0.0 << "less energy";
    }
    void virtualMass()
    {
        QFETCH(QList<ArrowShot>, arrows);
        QFETCH(double, virtualMassGr);
        QFETCH(double, energyFtLb);
        QFETCH(QString, refusal);
        const VirtualMassResult result = fitVirtualMass(arrows);
        // A refusal must come without a fit, and its reason must contain the expected words.
        if (!refusal.isEmpty()) {
            QVERIFY(!result.fit);
            QVERIFY2(result.refusal.contains(refusal), qPrintable(result.refusal));
            return;
        }
        QVERIFY2(result.fit, qPrintable(result.refusal));
        QVERIFY(near(result.fit->virtualMassGr, virtualMassGr));
        QVERIFY(near(result.fit->energyFtLb, energyFtLb));
        // Every arrow's own speed comes back, and any other weight's follows.
        for (const ArrowShot &arrow : arrows)
            QVERIFY(near(result.fit->predictedFps(arrow.grains), arrow.fps));
        // A weight that was never shot, 1000 gr, must follow the same model with the fitted K and
        // E.
        QVERIFY(near(result.fit->predictedFps(1000.0),
                     std::sqrt(energyFtLb * 450240.0 / (1000.0 + virtualMassGr))));
    }

    void units_data()
    {
        QTest::addColumn<Quantity>("quantity");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("metric");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("metricUnit");
        // 300 fps × 0.3048 = 91.44 m/s.
        QTest::newRow("velocity") << Quantity::Velocity << 300.0 << 91.44 << "fps"
                                  << "m/s";
        // 50 lb × 0.45359237 = 22.6796185 kg.
        QTest::newRow("force") << Quantity::Force << 50.0 << 22.6796185 << "lb"
                               << "kg";
        // 28.5 in × 2.54 = 72.39 cm.
        QTest::newRow("length") << Quantity::Length << 28.5 << 72.39 << "in"
                                << "cm";
        // 400 gr × 0.06479891 = 25.919564 g.
        QTest::newRow("mass") << Quantity::Mass << 400.0 << 25.919564 << "gr"
                              << "g";
        QTest::newRow("energy") << Quantity::Energy << 60.0 << 81.349076898 << "ft·lb"
                                << "J";
        QTest::newRow("momentum") << Quantity::Momentum << 1.0 << 4.4482216152605 << "slug·ft/s"
                                  << "N·s";
    }
    void units()
    {
        QFETCH(Quantity, quantity);
        QFETCH(double, value);
        QFETCH(double, metric);
        // In the unit's own system the value comes back unchanged and is compared exactly.
        QCOMPARE(convert(quantity, value, UnitSystem::Unit), value);
        QVERIFY(near(convert(quantity, value, UnitSystem::Metric), metric));
        // The metric value must convert back to the same figure.
        QVERIFY(near(toUnitUnits(quantity, metric, UnitSystem::Metric), value));
        QTEST(unitName(quantity, UnitSystem::Unit), "unit");
        QTEST(unitName(quantity, UnitSystem::Metric), "metricUnit");
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<CsvKind>("kind");
        QTest::addColumn<QString>("shape"); // strings "number:count ...", or the rows
        QTest::addColumn<QString>("error");

        // The shape lists each string as number:velocities, joined by commas. String 2 has no
        // shots, so it shows as "2:", and 288.0 shows as 288.
        QTest::newRow("shots, a string without shots")
            << QByteArray("STRING 01\r\nSHOT,VELOCITY\r\n1,301.2\r\n2,299.5\r\n\r\n"
                          "STRING 02\r\nSHOT,VELOCITY\r\n\r\nSTRING "
                          "03\r\nSHOT,VELOCITY\r\n1,288.0\r\n")
            << CsvKind::Shots << "1:301.2,299.5 2: 3:288"
            << "";
        // LF line ends, and blanks around the fields and after the heading's comma, read the same
        // as the unit's own CR LF form.
        QTest::newRow("shots with LF ends and blanks")
            << QByteArray("STRING 01\nSHOT, VELOCITY\n 1, 301.2 \n") << CsvKind::Shots << "1:301.2"
            << "";
        // Bow force rows show as distance:weight, and the let-down weight -0.40 reads as -0.4.
        QTest::newRow("bow force")
            << QByteArray("Distance, Weight, Notes\r\n 28.0,  0.00, Baseline\r\n"
                          " 28.1, 12.30, Pull Weight\r\n 28.0, -0.40, Pull Weight\r\n")
            << CsvKind::Bfm << "28:0 28.1:12.3 28:-0.4"
            << "";
        // A header with no rows is still a bow force file, with an empty curve.
        QTest::newRow("bow force, header only")
            << QByteArray("Distance, Weight, Notes\r\n") << CsvKind::Bfm << ""
            << "";
        QTest::newRow("empty") << QByteArray() << CsvKind::Unknown << ""
                               << "the file is empty";
        // Blank lines alone count as an empty file.
        QTest::newRow("blank lines only") << QByteArray("\r\n\r\n") << CsvKind::Unknown << ""
                                          << "the file is empty";
        QTest::newRow("another CSV")
            << QByteArray("name,score\nann,3\n") << CsvKind::Unknown << ""
            << "neither a shot CSV file (\"STRING 01\" first) nor a bow force CSV file "
               "(\"Distance, Weight, Notes\" first)";
        QTest::newRow("shots, broken line")
            << QByteArray("STRING 01\r\nSHOT,VELOCITY\r\n1,301.2\r\n2,fast\r\n") << CsvKind::Unknown
            << ""
            << "line 4: not a shot line \"2,fast\"";
        QTest::newRow("bow force without its baseline")
            << QByteArray("Distance, Weight, Notes\r\n 28.1, 12.30, Pull Weight\r\n")
            << CsvKind::Unknown << ""
            << "line 2: the baseline row expected";
        // The quoted line is cut to 60 characters followed by "...", so a 100000-character line
        // does not fill the message.
        QTest::newRow("a line too long to quote")
            << QByteArray("STRING 01\nSHOT,VELOCITY\n" + QByteArray(100000, 'x'))
            << CsvKind::Unknown << ""
            << "line 3: not a shot line \"" + QString(60, QLatin1Char('x')) + "...\"";
        // 200000 NUL bytes with no line end are taken as neither kind of file.
        QTest::newRow("no line end at all")
            << QByteArray(200000, '\0') << CsvKind::Unknown << ""
            << "neither a shot CSV file (\"STRING 01\" first) nor a bow force CSV file "
               "(\"Distance, Weight, Notes\" first)";
        // Each number held to the range of its kind, the file refused at the
        // line of one outside it; a weight below 0 is the unit's let-down
        // reading and reads.
        QTest::newRow("a velocity of 1e308")
            << QByteArray("STRING 01\nSHOT,VELOCITY\n1,300\n2,1e308\n") << CsvKind::Unknown << ""
            << "line 4: 1e+308 fps is not a velocity (0.1 to 10000 fps)";
        // Numbers in messages are printed in short form: 0.0000001 appears as 1e-07.
        QTest::newRow("a velocity of 0.0000001")
            << QByteArray("STRING 01\nSHOT,VELOCITY\n1,0.0000001\n") << CsvKind::Unknown << ""
            << "line 3: 1e-07 fps is not a velocity (0.1 to 10000 fps)";
        // A negative velocity is refused, unlike a negative weight.
        QTest::newRow("a velocity below 0")
            << QByteArray("STRING 01\nSHOT,VELOCITY\n1,-300\n") << CsvKind::Unknown << ""
            << "line 3: -300 fps is not a velocity (0.1 to 10000 fps)";
        // The literal is split so that \0 is not read together with the 00 as an octal escape. The
        // length 32 keeps the bytes after the NUL, which shows in the message as U+FFFD.
        QTest::newRow("a velocity with a NUL inside")
            << QByteArray("STRING 01\nSHOT,VELOCITY\n1,28\0"
                          "00\n",
                          32)
            << CsvKind::Unknown << "" << QStringLiteral("line 3: not a shot line \"1,28\uFFFD00\"");
        // 0.1 and 10000 are both accepted. A 0 reads as a skipped shot, counted and shown after
        // the velocities.
        QTest::newRow("velocities at the ends of the range, a 0")
            << QByteArray("STRING 01\nSHOT,VELOCITY\n1,0.1\n2,10000\n3,0\n") << CsvKind::Shots
            << "1:0.1,10000,0"
            << "";
        QTest::newRow("a draw of 250 inches")
            << QByteArray("Distance, Weight, Notes\n 28.0, 0.00, Baseline\n250.0, 12.30, Pull "
                          "Weight\n")
            << CsvKind::Unknown << ""
            << "line 3: 250 in is not a distance (0 to 100 in)";
        QTest::newRow("a distance below 0")
            << QByteArray("Distance, Weight, Notes\n -0.1, 0.00, Baseline\n") << CsvKind::Unknown
            << ""
            << "line 2: -0.1 in is not a distance (0 to 100 in)";
        QTest::newRow("a weight of 1e300 pounds")
            << QByteArray("Distance, Weight, Notes\n 28.0, 0.00, Baseline\n 28.1, 1e300, Pull "
                          "Weight\n")
            << CsvKind::Unknown << ""
            << "line 3: 1e+300 lb is not a force (0 to 1000 lb)";
        QTest::newRow("a weight of -5000 pounds")
            << QByteArray("Distance, Weight, Notes\n 28.0, 0.00, Baseline\n 28.1, -5000, Pull "
                          "Weight\n")
            << CsvKind::Unknown << ""
            << "line 3: -5000 lb is not a force (0 to 1000 lb)";
        // The number is read past a tab, with Latin-1 blanks at both ends of the heading, giving
        // string 7.
        QTest::newRow("heading with a tab, blanks of Latin-1 around")
            << QByteArray("\xa0STRING\t7\x85\nSHOT,VELOCITY\n1,300\n") << CsvKind::Shots << "7:300"
            << "";
    }
    void parse()
    {
        QFETCH(QByteArray, content);
        const shots::ShotFile file = importers::parseQuorvelCsv(content);
        // Validity is checked first, so a refused file counts as Unknown even when its header was
        // recognised.
        const CsvKind read = !file.isValid()     ? CsvKind::Unknown
                             : file.isBowForce() ? CsvKind::Bfm
                                                 : CsvKind::Shots;
        QTEST(read, "kind");
        QTEST(file.error, "error");
        QStringList shape;
        for (const shots::ShotString &string : file.strings) {
            QStringList velocities;
            for (const shots::Shot &shot : string.shots)
                velocities.append(QString::number(shot.velocity));
            // A 0 is a reading the unit marked as no shot, as in every file.
            for (int i = 0; i < string.skipped; ++i)
                velocities.append(QStringLiteral("0"));
            shape.append(QString::number(string.number) + QLatin1Char(':') +
                         velocities.join(QLatin1Char(',')));
        }
        // Shot files have no curve; value_or gives them an empty one, so their shape holds strings
        // only.
        for (const BfmSample &row : file.curve.value_or(BfmCurve()).rows)
            shape.append(QString::number(row.distance) + QLatin1Char(':') +
                         QString::number(row.weight));
        QTEST(shape.join(QLatin1Char(' ')), "shape");
    }

    // A device that states the population SD is said to, beside Quorvel's
    // sample SD, which is the larger; of one shot Quorvel gives no SD at all.
    // Shots to know the mean within ±H at 95 %: the least n with
    // t(0.975, n − 1)·S/√n ≤ H, checked by hand against the t table:
    // S 10, H 5: t(16) 2.120/√17 = 0.514 > 0.5, t(17) 2.110/√18 = 0.497;
    // S 1, H 1: t(5) 2.571/√6 = 1.050 > 1, t(6) 2.447/√7 = 0.925;
    // S 3, H 2: t(10) 2.228/√11 = 0.672 > 0.667, t(11) 2.201/√12 = 0.635.
    void shotsForThePrecisionOfTheMean_data()
    {
        QTest::addColumn<double>("sd");
        QTest::addColumn<double>("within");
        QTest::addColumn<int>("shots");
        QTest::newRow("SD 10, within 5") << 10.0 << 5.0 << 18;
        QTest::newRow("SD 1, within 1") << 1.0 << 1.0 << 7;
        QTest::newRow("SD 3, within 2") << 3.0 << 2.0 << 12;
        // Two shots are the fewest that have an SD at all.
        QTest::newRow("within far wider than the SD") << 1.0 << 100.0 << 2;
    }
    void shotsForThePrecisionOfTheMean()
    {
        QFETCH(double, sd);
        QFETCH(double, within);
        QFETCH(int, shots);
        QString refusal;
        const std::optional<analysis::PrecisionPlan> plan =
            analysis::planForPrecision(sd, within, refusal);
        QVERIFY2(plan, qPrintable(refusal));
        QCOMPARE(plan->shots, shots);
        // The plan's half-width must meet the request, and one shot fewer must miss it. So the
        // count is the least that works, not merely one that works.
        QVERIFY(plan->halfWidth <= within);
        // Two is the floor, so a plan of 2 has no smaller count to check.
        if (shots > 2)
            QVERIFY(analysis::meanHalfWidth95(shots - 1, sd) > within);
    }

    // Shots per load to tell two loads apart, against the published tables
    // of the two-sided two-sample t test at 5 % and power 0.80 (Cohen,
    // Statistical Power Analysis for the Behavioral Sciences, 2nd ed., table
    // 2.4.1; the same as G*Power's exact figures): d = D/S of 0.5 → 64 per
    // group, 0.8 → 26, 1.0 → 17.
    void shotsToTellLoadsApart_data()
    {
        QTest::addColumn<double>("sd");
        QTest::addColumn<double>("difference");
        QTest::addColumn<double>("power");
        QTest::addColumn<int>("shotsPerLoad");
        // d = 10 / 12 ≈ 0.83 lies between the table's 0.8 (26 per load) and 1.0 (17), and needs
        // 24.
        QTest::newRow("SD 12, 10 apart") << 12.0 << 10.0 << 0.8 << 24;
        QTest::newRow("d 0.5") << 10.0 << 5.0 << 0.8 << 64;
        QTest::newRow("d 0.8") << 10.0 << 8.0 << 0.8 << 26;
        QTest::newRow("d 1.0") << 10.0 << 10.0 << 0.8 << 17;
        // The same ratio in other units needs the same 17, since only D / S matters.
        QTest::newRow("d 1.0 in other units") << 2.5 << 2.5 << 0.8 << 17;
        // Even a difference of 100 SDs needs the floor of two shots per load.
        QTest::newRow("far apart") << 1.0 << 100.0 << 0.8 << 2;
    }
    void shotsToTellLoadsApart()
    {
        QFETCH(double, sd);
        QFETCH(double, difference);
        QFETCH(double, power);
        QFETCH(int, shotsPerLoad);
        QString refusal;
        const std::optional<analysis::DetectionPlan> plan =
            analysis::planForDetection(sd, difference, power, refusal);
        QVERIFY2(plan, qPrintable(refusal));
        QCOMPARE(plan->shotsPerLoad, shotsPerLoad);
        // The power reached lies between the power asked for and 1, since shots come in whole
        // numbers.
        QVERIFY(plan->power >= power && plan->power <= 1.0);
        // The plan's power is the power function's own value at that count, compared exactly.
        QCOMPARE(plan->power, analysis::powerToTellApart(shotsPerLoad, sd, difference));
        // One shot fewer per load must fall short of the power asked for.
        if (shotsPerLoad > 2)
            QVERIFY(analysis::powerToTellApart(shotsPerLoad - 1, sd, difference) < power);
    }

    // The power itself, at points the tables give: d 0.5 with 64 per group
    // reaches 0.8015 (G*Power), and with no difference the test rejects 5 %
    // of the time.
    void powerOfTheTwoSampleTest()
    {
        QVERIFY(std::fabs(analysis::powerToTellApart(64, 10.0, 5.0) - 0.8015) < 0.0005);
        // With a difference of 1e-12 against an SD of 10, the power falls to the test's 5 % level,
        // within 1e-6.
        QVERIFY(std::fabs(analysis::powerToTellApart(10, 10.0, 1e-12) - 0.05) < 1e-6);
    }

    // What cannot be planned is refused with the reason, never searched
    // without end.
    void plansRefused_data()
    {
        QTest::addColumn<double>("sd");
        QTest::addColumn<double>("value"); // the half-width, or the difference
        QTest::addColumn<double>("power"); // 0: a plan for precision
        QTest::addColumn<QString>("reason");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // SD 10000 with a half-width of 0.1 would need more shots than the cap of 100000, so the
        // plan is refused rather than searched for.
        QTest::newRow("precision past the cap") << 10000.0 << 0.1 << 0.0 << "more than 100000";
        QTest::newRow("difference past the cap") << 10000.0 << 0.1 << 0.8 << "more than 100000";
        // An SD of 0 is refused, since it must be above 0.
        QTest::newRow("SD 0") << 0.0 << 5.0 << 0.0 << "above 0";
        QTest::newRow("negative half-width") << 10.0 << -5.0 << 0.0 << "above 0";
        QTest::newRow("infinite SD") << inf << 5.0 << 0.8 << "above 0";
        QTest::newRow("NaN difference") << 10.0 << nan << 0.8 << "above 0";
        // A power of 1 is refused, as are powers above 1 and NaN.
        QTest::newRow("power 1") << 10.0 << 5.0 << 1.0 << "between 0 and 1";
        QTest::newRow("power above 1") << 10.0 << 5.0 << 1.5 << "between 0 and 1";
        QTest::newRow("NaN power") << 10.0 << 5.0 << nan << "between 0 and 1";
    }
    void plansRefused()
    {
        QFETCH(double, sd);
        QFETCH(double, value);
        QFETCH(double, power);
        QFETCH(QString, reason);
        QString refusal;
        // A power of 0 in the table selects the precision plan, and any other value the detection
        // plan.
        const bool planned =
            power == 0.0 ? analysis::planForPrecision(sd, value, refusal).has_value()
                         : analysis::planForDetection(sd, value, power, refusal).has_value();
        QVERIFY(!planned);
        QVERIFY2(refusal.contains(reason), qPrintable(refusal));
    }

    void planSentences()
    {
        QString refusal;
        // The sentence uses the plan worked above: 18 shots for an SD of 10 within 5.
        QCOMPARE(analysis::precisionSentence(*analysis::planForPrecision(10, 5, refusal), 10, 5),
                 QStringLiteral("18 shots give the mean within ±5 fps at 95 % when the SD is 10 "
                                "fps."));
        const analysis::DetectionPlan plan = *analysis::planForDetection(12, 10, 0.8, refusal);
        // The reached power is cut, not rounded, to three decimals, so the sentence never shows
        // more power than was reached.
        const QString reached = QString::number(std::floor(plan.power * 1000.0) / 1000.0, 'f', 3);
        // In the m/s comparison below, with one decimal: 10 × 0.3048 = 3.048 shows as 3.0, and the
        // SD 12 × 0.3048 = 3.6576 as 3.7.
        QCOMPARE(analysis::detectionSentence(plan, 12, 10, 0.8),
                 QStringLiteral("24 shots per load tell loads 10 fps apart (two-sided test at 5 "
                                "%, power 0.80 reached %1) when each has an SD of 12 fps.")
                     .arg(reached));
        // In the window's units, rounded as it shows velocities.
        QCOMPARE(analysis::detectionSentence(plan, 12, 10, 0.8, QStringLiteral("m/s"), 0.3048, 1),
                 QStringLiteral("24 shots per load tell loads 3.0 m/s apart (two-sided test at 5 "
                                "%, power 0.80 reached %1) when each has an SD of 3.7 m/s.")
                     .arg(reached));
        // The pooled SD: √((9·2² + 9·4²)/18) = √10; √((4·3² + 9·3²)/13) = 3.
        QCOMPARE(analysis::pooledSd(10, 2, 10, 4), std::sqrt(10.0));
        QCOMPARE(analysis::pooledSd(5, 3, 10, 3), 3.0);
    }

    void deviceNotesOnThePopulationSd_data()
    {
        QTest::addColumn<QString>("file");
        // Which string within the sample file to take.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("note");

        // The ShotMarker note states the device's own mean and SD, and that Quorvel's sample SD is
        // the larger.
        QTest::newRow("ShotMarker, 3 shots")
            << "SM_shotslog_Jan_26.csv" << 1
            << "Device: mean 2312.2, SD 9.1 fps; its SD divides by n (population SD); Quorvel's "
               "by n - 1 (sample SD), which is larger";
        // A string of one shot gets the population note but no comparison, because Quorvel gives
        // no SD there.
        QTest::newRow("ShotView, 1 shot")
            << "Shotview_i.xlsx" << 9
            << "its SD divides by n (population SD); Quorvel gives no SD for one shot";
    }
    void deviceNotesOnThePopulationSd()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, note);
        const shots::ShotFile read =
            importers::readShotFile(QStringLiteral(QUORVEL_TEST_DATA_DIR "/samples/") + file);
        QVERIFY2(read.isValid(), qPrintable(read.error));
        const shots::ShotString &string = read.strings.at(index);
        const QString notes = analysisview::deviceNotes(string, UnitSystem::Unit);
        QVERIFY2(notes.contains(note), qPrintable(notes));
        // The word "larger" must appear exactly when the string has more than one shot.
        QCOMPARE(notes.contains(QLatin1String("larger")), string.shots.size() > 1);
    }

    // The files as a download against the unit writes them: empty slots are
    // not in the shot file, a string of empty slots keeps its heading and
    // number, and the bow force curve reads back with its let-down.
    void readsFilesWrittenByADownload()
    {
        sim::Scenario scenario;
        // The first string's middle 0 and the second string's two 0s are empty slots; the third
        // string has a single shot.
        scenario.setShotStrings({{301.2f, 0.0f, 299.5f}, {0.0f, 0.0f}, {288.0f}});
        // Baseline 20.0 in, up 0.3 in to 30 lb, 0.1 in at 25 lb, one back.
        scenario.setBfmWords({10, 0, 0, 0, 200, 0x1064, 0x10C8, 0x112C, 0x10FA, 0x00C8});
        // The download runs against the simulated unit, and the files are written in the rig's own
        // work dir.
        testsupport::DownloadRig rig(scenario);

        rig.retrieveShots(QStringLiteral("shots.csv"));
        const shots::ShotFile shots =
            importers::readShotFile(rig.work.filePath(QStringLiteral("shots.csv")));
        QCOMPARE(shots.format, QStringLiteral("quorvel-csv"));
        QVERIFY(!shots.isBowForce());
        QCOMPARE(shots.strings.size(), 3);
        // The empty slot is left out, so 301.2 and 299.5 remain, with a mean of 300.35.
        QCOMPARE(shots.strings[0].velocitiesFps(), (QList<double>{301.2, 299.5}));
        // A string of empty slots keeps its place and heading but has no shots.
        QVERIFY(shots.strings[1].shots.isEmpty());
        // The third string keeps its number 3, although the second had no shots.
        QCOMPARE(shots.strings[2].number, 3);
        const StringStatistics first = analysis::stringStatistics(shots.strings[0].velocitiesFps());
        QVERIFY(near(first.mean, 300.35));
        // A string of one shot has no SD.
        QVERIFY(!analysis::stringStatistics(shots.strings[2].velocitiesFps()).sd);

        rig.downloadBfm(false, QStringLiteral("bfm.csv"));
        const shots::ShotFile read =
            importers::readShotFile(rig.work.filePath(QStringLiteral("bfm.csv")));
        QVERIFY(read.isBowForce());
        const BfmCurve curve = *read.curve;
        // Five samples: three up to the peak, one further to full draw and one back.
        QCOMPARE(curve.sampleCount(), 5);
        const BowFigures bow = analysis::bowFigures(curve);
        QCOMPARE(bow.peakLb, 30.0);
        // Full draw is 20.4 in, 0.4 in past the baseline, where 25 lb is held; the row back does
        // not change it.
        QCOMPARE(bow.fullDrawIn, 20.4);
        QCOMPARE(bow.holdingLb, 25.0);
        // 0.1 in each: (0 + 10) / 2 + (10 + 20) / 2 + (20 + 30) / 2 + (30 + 25) / 2.
        QVERIFY(std::fabs(bow.storedEnergyFtLb - 7.25 / 12.0) < 1e-9);
    }
};

// QTEST_MAIN supplies main, which creates the application and runs every private slot. The moc
// file is included because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAnalysis)
#include "tst_analysis.moc"
