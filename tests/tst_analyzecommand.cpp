// "Quorvel analyze", run as a separate program on CSV files: the JSON object
// and its unrounded numbers, the readable table, and exit status 2 for files
// that no download wrote.

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using testsupport::ScopedWorkDir;

namespace
{

using Run = testsupport::ProgramRun;

Run quorvel(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(testsupport::headlessEnvironment());
    process.start(QStringLiteral(QUORVEL_BINARY),
                  QStringList{QStringLiteral("analyze")} + arguments);
    return testsupport::finishProgram(process);
}

QJsonObject jsonOf(const Run &run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object()
                                                                          : QJsonObject();
}

QString fixture(const char *name)
{
    return QStringLiteral(QUORVEL_TEST_DATA_DIR "/analysis/") + QLatin1String(name);
}

// Two strings: 300 and 310 (mean 305, SD the square root of 50) and a single
// shot of 305.
const QByteArray kTwoStrings = "STRING 01\r\nSHOT,VELOCITY\r\n1,300.0\r\n2,310.0\r\n\r\n"
                               "STRING 02\r\nSHOT,VELOCITY\r\n1,305.0\r\n";

} // namespace

class TestAnalyzeCommand : public QObject
{
    Q_OBJECT

private slots:
    void shotJsonHasEveryStringUnrounded()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        const Run run = quorvel({"s.csv", "--json", "--grains", "400"}, work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QJsonObject root = jsonOf(run);
        QCOMPARE(root.value("kind").toString(), QStringLiteral("shots"));
        const QJsonArray strings = root.value("strings").toArray();
        QCOMPARE(strings.size(), 2);
        const QJsonObject first = strings[0].toObject();
        QCOMPARE(first.keys().size(), 10);
        QCOMPARE(first.value("string").toInt(), 1);
        QCOMPARE(first.value("n").toInt(), 2);
        QCOMPARE(first.value("mean").toDouble(), 305.0);
        QCOMPARE(first.value("sd").toDouble(), std::sqrt(50.0)); // all digits
        QCOMPARE(first.value("es").toDouble(), 10.0);
        QCOMPARE(first.value("ke_ftlb").toDouble(), 400.0 * 305.0 * 305.0 / 450240.0);
        QCOMPARE(first.value("momentum").toDouble(), 400.0 * 305.0 / 225218.0);
        QCOMPARE(first.value("power_factor").toDouble(), 122.0);
        const QJsonObject single = strings[1].toObject();
        QVERIFY(single.value("sd").isNull());
        QCOMPARE(single.value("es").toDouble(), 0.0);
    }

    void bfmJsonOfADownloadedCurve()
    {
        ScopedWorkDir work;
        const Run plain = quorvel({fixture("demo-bfm.csv"), "--json"}, work.path());
        QCOMPARE(plain.status, 0);
        QJsonObject root = jsonOf(plain);
        QCOMPARE(root.keys().size(), 12);
        QCOMPARE(root.value("kind").toString(), QStringLiteral("bfm"));
        QCOMPARE(root.value("samples").toInt(), 215);
        QCOMPARE(root.value("peak_lb").toDouble(), 70.0);
        QVERIFY(root.value("holding_lb").toDouble() < 25.0);
        QVERIFY(root.value("letoff_pct").toDouble() > 60.0);
        QVERIFY(!root.contains("arrow_ke_ftlb"));
        QVERIFY(root.value("storage_factor").toDouble() > 1.0); // a compound stores more
        QVERIFY(root.value("hysteresis_pct").isDouble());
        QCOMPARE(root.value("letdown_to_in").toDouble(), 27.5);

        const Run arrow = quorvel(
            {fixture("demo-bfm.csv"), "--grains", "400", "--fps", "300", "--json"}, work.path());
        root = jsonOf(arrow);
        QCOMPARE(root.value("arrow_ke_ftlb").toDouble(), 400.0 * 300.0 * 300.0 / 450240.0);
        QCOMPARE(root.value("dynamic_efficiency_pct").toDouble(),
                 root.value("arrow_ke_ftlb").toDouble() /
                     root.value("stored_energy_ftlb").toDouble() * 100.0);
    }

    // Three arrows of a bow that gives 60 ft·lb to arrow and limbs, the
    // limbs moving as 60 grains: the fit gives both back, the prediction
    // follows the model.
    void bowJsonFitsTheVirtualMass()
    {
        ScopedWorkDir work;
        QStringList arguments{fixture("demo-bfm.csv"), "--json", "--predict", "450"};
        for (double grains : {300.0, 400.0, 540.0}) {
            const double fps = std::sqrt(60.0 * 450240.0 / (grains + 60.0));
            arguments << "--arrow"
                      << QStringLiteral("%1:%2").arg(grains).arg(QString::number(fps, 'g', 17));
        }
        const Run run = quorvel(arguments, work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QJsonObject root = jsonOf(run);
        QVERIFY(qAbs(root.value("virtual_mass_gr").toDouble() - 60.0) < 1e-9);
        QVERIFY(qAbs(root.value("fit_energy_ftlb").toDouble() - 60.0) < 1e-9);
        QVERIFY(qAbs(root.value("predicted_fps").toDouble() - std::sqrt(60.0 * 450240.0 / 510.0)) <
                1e-9);
        const QJsonArray arrows = root.value("arrows").toArray();
        QCOMPARE(arrows.size(), 3);
        const QJsonObject first = arrows[0].toObject();
        QCOMPARE(first.value("grains").toDouble(), 300.0);
        QCOMPARE(first.value("dynamic_efficiency_pct").toDouble(),
                 first.value("ke_ftlb").toDouble() / root.value("stored_energy_ftlb").toDouble() *
                     100.0);
    }

    void oneArrowIsGrainsWithFps()
    {
        ScopedWorkDir work;
        const Run arrow = quorvel({fixture("demo-bfm.csv"), "--arrow", "400:300"}, work.path());
        const Run both =
            quorvel({fixture("demo-bfm.csv"), "--grains", "400", "--fps", "300"}, work.path());
        QCOMPARE(arrow.status, 0);
        QCOMPARE(arrow.out, both.out);
        QVERIFY(arrow.out.contains(QStringLiteral("Dynamic efficiency")));
        QVERIFY(!arrow.out.contains(QStringLiteral("Virtual mass")));
    }

    void arrowsThatMakeNoFitAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("speed rising with weight")
            << QStringList{"--arrow", "350:280", "--arrow", "450:290"}
            << "speeds must fall as the weight rises";
        QTest::newRow("one weight")
            << QStringList{"--arrow", "400:280", "--arrow", "400:281"} << "at least two weights";
        QTest::newRow("prediction from one arrow")
            << QStringList{"--arrow", "400:280", "--predict", "500"} << "two or more arrows";
        QTest::newRow("prediction without arrows")
            << QStringList{"--predict", "500"} << "two or more arrows";
        QTest::newRow("not GRAINS:FPS") << QStringList{"--arrow", "400"} << "GRAINS:FPS";
        QTest::newRow("a speed of 0") << QStringList{"--arrow", "400:0"} << "GRAINS:FPS";
        QTest::newRow("arrow without value") << QStringList{"--arrow"} << "GRAINS:FPS";
        QTest::newRow("predict not a number")
            << QStringList{"--arrow", "350:300", "--arrow", "450:270", "--predict", "x"}
            << "--predict needs";
        QTest::newRow("arrows and --fps")
            << QStringList{"--arrow", "350:300", "--fps", "300"} << "takes the place";
    }
    void arrowsThatMakeNoFitAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        ScopedWorkDir work;
        const Run run =
            quorvel(QStringList{fixture("demo-bfm.csv"), "--json"} + arguments, work.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(QStringLiteral("Quorvel: ")) && run.err.contains(message),
                 qPrintable(run.err));
    }

    void arrowsAreForBows()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        const Run run = quorvel({"s.csv", "--arrow", "350:300", "--arrow", "450:270"}, work.path());
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("for a bow force file")), qPrintable(run.err));
    }

    void tableIsReadable()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        const Run run = quorvel({"s.csv"}, work.path());
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out,
                 QStringLiteral("String  Shots  Mean fps  SD fps  ES fps  Min fps  Max fps\n"
                                "     1      2     305.0     7.1    10.0    300.0    310.0\n"
                                "     2      1     305.0       -     0.0    305.0    305.0\n"));
        const Run bow = quorvel({fixture("demo-bfm.csv")}, work.path());
        QCOMPARE(bow.status, 0);
        QVERIFY(bow.out.contains(QStringLiteral("Peak draw weight          70.00 lb at ")));
        QVERIFY(bow.out.contains(QStringLiteral("Storage factor            1.")));
        QVERIFY(bow.out.contains(QStringLiteral("(let down to 27.5 in)")));
        const Run fit = quorvel({fixture("demo-bfm.csv"), "--arrow", "350:300", "--arrow",
                                 "450:270", "--predict", "400"},
                                work.path());
        QVERIFY2(fit.out.contains(QStringLiteral("Virtual mass              76.3 grains\n")),
                 qPrintable(fit.out));
        QVERIFY(fit.out.contains(QStringLiteral("Predicted speed           283.8 fps for 400")));
    }

    void refusesWhatNoDownloadWrote_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << "the file is empty";
        QTest::newRow("another CSV") << QByteArray("name,score\r\nann,3\r\n") << "neither a shot";
        QTest::newRow("bow force header only")
            << QByteArray("Distance, Weight, Notes\r\n") << "holds no bow force curve";
    }
    void refusesWhatNoDownloadWrote()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        ScopedWorkDir work;
        work.writeFile("f.csv", content);
        const Run run = quorvel({"f.csv", "--json"}, work.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    void wrongCommandLinesAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no file") << QStringList{"--json"};
        QTest::newRow("missing file") << QStringList{"nowhere.csv"};
        QTest::newRow("grains not a number") << QStringList{"s.csv", "--grains", "heavy"};
        QTest::newRow("grains without value") << QStringList{"s.csv", "--grains"};
        QTest::newRow("unknown option") << QStringList{"s.csv", "--metric"};
        QTest::newRow("two files") << QStringList{"s.csv", "s.csv"};
    }
    void wrongCommandLinesAreUsageErrors()
    {
        QFETCH(QStringList, arguments);
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        const Run run = quorvel(arguments, work.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY(run.err.startsWith(QStringLiteral("Quorvel: ")));
    }
};

QTEST_GUILESS_MAIN(TestAnalyzeCommand)
#include "tst_analyzecommand.moc"
