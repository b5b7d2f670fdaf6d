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
        QCOMPARE(first.keys().size(), 14);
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
        QCOMPARE(root.keys().size(), 9);
        QCOMPARE(root.value("kind").toString(), QStringLiteral("bfm"));
        QCOMPARE(root.value("samples").toInt(), 215);
        QCOMPARE(root.value("peak_lb").toDouble(), 70.0);
        QVERIFY(root.value("holding_lb").toDouble() < 25.0);
        QVERIFY(root.value("letoff_pct").toDouble() > 60.0);
        QVERIFY(!root.contains("arrow_ke_ftlb"));

        const Run arrow = quorvel(
            {fixture("demo-bfm.csv"), "--grains", "400", "--fps", "300", "--json"}, work.path());
        root = jsonOf(arrow);
        QCOMPARE(root.value("arrow_ke_ftlb").toDouble(), 400.0 * 300.0 * 300.0 / 450240.0);
        QCOMPARE(root.value("dynamic_efficiency_pct").toDouble(),
                 root.value("arrow_ke_ftlb").toDouble() /
                     root.value("stored_energy_ftlb").toDouble() * 100.0);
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
                                "     2      1     305.0       -     0.0    305.0    305.0\n"
                                "\n"
                                "String 1: 95 % interval of the mean 241.5 to 368.5 fps, of "
                                "the SD 3.2 to 225.6 fps\n"));
        const Run bow = quorvel({fixture("demo-bfm.csv")}, work.path());
        QCOMPARE(bow.status, 0);
        QVERIFY(bow.out.contains(QStringLiteral("Peak draw weight          70.00 lb at ")));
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
