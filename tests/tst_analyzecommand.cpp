// "Quorvel analyze", run as a separate program on CSV files: the JSON object
// and its unrounded numbers, the readable table, and exit status 2 for files
// that no download wrote.

#include "notebook/Notebook.h"
#include "shots/ShotFile.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using testsupport::ScopedWorkDir;

namespace
{

using Run = testsupport::ProgramRun;

// Runs the built program with "analyze" put before the given arguments, in workDir, so every
// command line in the tests below is only what follows the subcommand.
Run quorvel(const QStringList &arguments, const QString &workDir)
{
    return testsupport::runProgram(QStringList{QStringLiteral("analyze")} + arguments, workDir);
}

QJsonObject jsonOf(const Run &run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    // A parse error, or a top-level array, gives an empty object, so later value() calls return
    // undefined values and the comparisons fail rather than crash.
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object()
                                                                          : QJsonObject();
}

QString fixture(const char *name)
{
    // QUORVEL_TEST_DATA_DIR is joined to the folder name as a string literal at compile time; only
    // the file name is appended at run time.
    return QStringLiteral(QUORVEL_TEST_DATA_DIR "/analysis/") + QLatin1String(name);
}

QString sample(const char *name)
{
    return QStringLiteral(QUORVEL_TEST_DATA_DIR "/samples/") + QLatin1String(name);
}

QJsonArray jsonArrayOf(const Run &run)
{
    // With no error object passed, invalid text gives a null document, which is not an array, so
    // the result is empty. This is used where several files make the output an array.
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8());
    return document.isArray() ? document.array() : QJsonArray();
}

// Two strings: 300 and 310 (mean 305, SD the square root of 50) and a single
// shot of 305.
const QByteArray kTwoStrings = "STRING 01\r\nSHOT,VELOCITY\r\n1,300.0\r\n2,310.0\r\n\r\n"
                               "STRING 02\r\nSHOT,VELOCITY\r\n1,305.0\r\n";

// String 1 with a misread (shot 3), which the notebook leaves out as the
// window's user did, under a label of theirs; string 2 as it came.
const QByteArray kNoted = "STRING 01\r\nSHOT,VELOCITY\r\n1,300.0\r\n2,310.0\r\n3,250.0\r\n"
                          "4,305.0\r\n\r\nSTRING 02\r\nSHOT,VELOCITY\r\n1,305.0\r\n";

// What the analysis window keeps of string `string` of a file with these
// bytes, in the notebook of the test's data folder.
void keepNotes(const QByteArray &content, int string, const notebook::StringNotes &notes)
{
    notebook::Notebook book;
    // The key is computed from the bytes passed in, so these must be the same bytes the test
    // writes to s.csv for the program to find the notes.
    book.setNotes(shots::contentKey(content), string, notes, QStringLiteral("s.csv"));
    // QVERIFY in a void helper only returns from the helper on failure; the calling test then goes
    // on, and the failure is still recorded for it.
    QVERIFY(book.save());
}

QStringList strings(const QJsonValue &array)
{
    // A value that is not a string becomes an empty string, and a non-array gives an empty list,
    // so a wrong type shows up as a mismatch in QCOMPARE.
    QStringList texts;
    for (const QJsonValue &value : array.toArray())
        texts.append(value.toString());
    return texts;
}

// True once the process catches the signal (its handlers are installed), as
// /proc/PID/status tells; false when it ended first.
bool catchesSignal(const QProcess &process, int signalNumber)
{
    // The status file is reopened on every pass, so each read shows the current mask, not the one
    // from the first open.
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    // Ends when the process has stopped or its status entry can no longer be opened; either way
    // the result is false.
    while (process.state() == QProcess::Running && status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // SigCgt is a hexadecimal mask of caught signals, with bit n − 1 for signal n: for
            // SIGTERM (15) that is bit 14, 0x4000.
            if (line.startsWith("SigCgt:") &&
                (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1)
                return true;
        }
        status.close();
        // Without this wait, a signal sent before the handlers are in place would end the process
        // by the default action, not through the program's own exit with a message.
        QThread::msleep(5);
    }
    return false;
}

} // namespace

// Each slot runs the built program in a fresh working folder and checks its exit status, standard
// output and error output; each _data slot feeds its rows to the slot of the same name.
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
        QCOMPARE(root.value("format").toString(), QStringLiteral("quorvel-csv"));
        QCOMPARE(root.value("kind").toString(), QStringLiteral("shots"));
        const QJsonArray strings = root.value("strings").toArray();
        QCOMPARE(strings.size(), 2);
        const QJsonObject first = strings[0].toObject();
        // The 19 keys are exactly the names in the order list below.
        QCOMPARE(first.keys().size(), 19);
        // The keys in the order they have always had, the reasons after the
        // shots excluded.
        const QStringList order = {"string",     "n",        "mean",         "sd",
                                   "es",         "min",      "max",          "mean_ci95",
                                   "sd_ci95",    "outliers", "excluded",     "excluded_reasons",
                                   "ke_ftlb",    "momentum", "power_factor", "label",
                                   "velocities", "skipped",  "stated"};
        // QJsonObject sorts its keys, so the written order can only be seen in the raw text. Each
        // key's first occurrence, which lies in string 1's object, must come after the previous
        // one's. The closing quote keeps "string" from matching "strings".
        for (qsizetype i = 1; i < order.size(); ++i)
            QVERIFY2(run.out.indexOf('"' + order.at(i - 1) + '"') <
                         run.out.indexOf('"' + order.at(i) + '"'),
                     qPrintable(order.at(i)));
        QCOMPARE(first.value("label").toString(), QStringLiteral("STRING 01"));
        QCOMPARE(first.value("velocities").toArray(), QJsonArray({300.0, 310.0}));
        QCOMPARE(first.value("skipped").toInt(), 0);
        // The key is present with a null value, not missing: the file states no figures of its
        // own.
        QVERIFY(first.value("stated").isNull());
        QCOMPARE(first.value("string").toInt(), 1);
        QCOMPARE(first.value("n").toInt(), 2);
        QCOMPARE(first.value("mean").toDouble(), 305.0);
        // The deviations from 305 are ±5, their squares sum to 50, and dividing by n − 1 = 1 gives
        // √50 ≈ 7.0711, compared exactly.
        QCOMPARE(first.value("sd").toDouble(), std::sqrt(50.0)); // all digits
        QCOMPARE(first.value("es").toDouble(), 10.0);
        // 400 × 305² / 450240 = 37,210,000 / 450240 ≈ 82.645.
        QCOMPARE(first.value("ke_ftlb").toDouble(), 400.0 * 305.0 * 305.0 / 450240.0);
        // 122,000 / 225218 ≈ 0.5417.
        QCOMPARE(first.value("momentum").toDouble(), 400.0 * 305.0 / 225218.0);
        // 400 × 305 / 1000 = 122.
        QCOMPARE(first.value("power_factor").toDouble(), 122.0);
        const QJsonObject single = strings[1].toObject();
        // With one shot there is nothing to divide by n − 1, so the SD is present as null, while
        // ES is max − min = 0.
        QVERIFY(single.value("sd").isNull());
        QCOMPARE(single.value("es").toDouble(), 0.0);
    }

    void bfmJsonOfADownloadedCurve()
    {
        ScopedWorkDir work;
        const Run plain = quorvel({fixture("demo-bfm.csv"), "--json"}, work.path());
        QCOMPARE(plain.status, 0);
        QJsonObject root = jsonOf(plain);
        // 13 keys when no arrow is given; arrow_ke_ftlb, checked absent below, appears only with
        // --grains and --fps.
        QCOMPARE(root.keys().size(), 13);
        QCOMPARE(root.value("format").toString(), QStringLiteral("quorvel-csv"));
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
        // 400 × 300² / 450240 ≈ 79.96 ft·lb.
        QCOMPARE(root.value("arrow_ke_ftlb").toDouble(), 400.0 * 300.0 * 300.0 / 450240.0);
        // The efficiency is checked against the output's own two energies, so this holds whatever
        // the demo curve stores.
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
            // Solves 60 × 450240 = (grains + 60) × fps². For 300 gr that is √(27,014,400 / 360) =
            // √75040 ≈ 273.9 fps.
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
        // 450 + 60 = 510 grains, so √(27,014,400 / 510) ≈ 230.2 fps.
        QVERIFY(qAbs(root.value("predicted_fps").toDouble() - std::sqrt(60.0 * 450240.0 / 510.0)) <
                1e-9);
        const QJsonArray arrows = root.value("arrows").toArray();
        QCOMPARE(arrows.size(), 3);
        // Arrows come back in the order given, so the first is the 300 gr arrow.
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
        // A single --arrow must give byte-for-byte the output of --grains with --fps. One arrow
        // makes no fit, so there is no virtual mass line.
        QCOMPARE(arrow.out, both.out);
        QVERIFY(arrow.out.contains(QStringLiteral("Dynamic efficiency")));
        QVERIFY(!arrow.out.contains(QStringLiteral("Virtual mass")));
    }

    void arrowsThatMakeNoFitAreRefused_data()
    {
        // Each row holds extra arguments after the bow file and --json, and a piece of the message
        // expected on the error stream.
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
        // --json is given so the check covers refusal even when JSON was asked for: nothing at all
        // may reach standard output.
        const Run run =
            quorvel(QStringList{fixture("demo-bfm.csv"), "--json"} + arguments, work.path());
        // 2 is the status for every refusal tested in this file.
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(QStringLiteral("Quorvel: ")) && run.err.contains(message),
                 qPrintable(run.err));
    }

    void arrowsAreForBows()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        // Two valid arrows are still refused, because s.csv holds shots and not a bow force curve.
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
        // √50 ≈ 7.07 shows as 7.1, and the one-shot string shows an en dash for its SD. String 1's
        // interval is 305 ± 63.5, and 63.5 ≈ 12.706 × √50 / √2, with 12.706 the two-sided 95 %
        // Student t for one degree of freedom.
        QCOMPARE(run.out,
                 QStringLiteral(
                     "s.csv: Quorvel CSV\n"
                     "String  Shots  Mean fps  SD fps  ES fps  Min fps  Max fps  Label\n"
                     "     1      2     305.0     7.1    10.0    300.0    310.0  STRING 01\n"
                     "     2      1     305.0       \u2013     0.0    305.0    305.0  STRING 02\n"
                     "\n"
                     "String 1: 95 % interval of the mean 241.5 to 368.5 fps, of "
                     "the SD 3.2 to 225.6 fps\n"));
        const Run bow = quorvel({fixture("demo-bfm.csv")}, work.path());
        QCOMPARE(bow.status, 0);
        // The value column is padded to a fixed width; 70.00 is the same peak that peak_lb gives
        // in JSON.
        QVERIFY(bow.out.contains(QStringLiteral("Peak draw weight          70.00 lb at ")));
        QVERIFY(bow.out.contains(QStringLiteral("Storage factor            1.")));
        QVERIFY(bow.out.contains(QStringLiteral("(let down to 27.5 in)")));
        const Run fit = quorvel({fixture("demo-bfm.csv"), "--arrow", "350:300", "--arrow",
                                 "450:270", "--predict", "400"},
                                work.path());
        // From (350 + m) × 300² = (450 + m) × 270², we get 17100 m = 1,305,000, so m ≈ 76.32
        // grains.
        QVERIFY2(fit.out.contains(QStringLiteral("Virtual mass              76.3 grains\n")),
                 qPrintable(fit.out));
        // The energy is 426.32 × 90000 / 450240 ≈ 85.2 ft·lb, and for 400 + 76.32 grains
        // √(38,368,800 / 476.32) ≈ 283.8 fps.
        QVERIFY(fit.out.contains(QStringLiteral("Predicted speed           283.8 fps for 400")));
    }

    // Several files at once, other chronographs' among them: an array in the
    // order given, each with its format, labels, every shot in fps and what
    // the file stated (converted from m/s, not rounded).
    void severalFilesOfOtherChronographs()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        // Four files of different formats: the array must follow the order of the command line,
        // not group the files by format.
        const Run run = quorvel({sample("Shotview_a.csv"), "s.csv", sample("SR0087 Report.csv"),
                                 sample("SM_shotslog_Jan_26.csv"), "--json"},
                                work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QJsonArray files = jsonArrayOf(run);
        QCOMPARE(files.size(), 4);
        QStringList formats;
        for (const QJsonValue &file : files)
            formats << file.toObject().value("format").toString();
        QCOMPARE(formats, QStringList({"shotview-csv", "quorvel-csv", "labradar", "shotmarker"}));

        const QJsonObject metric = files[0].toObject().value("strings").toArray()[0].toObject();
        QCOMPARE(metric.value("label").toString(),
                 QStringLiteral("Marlin,.357, 15,3grs W296, 158,0 gr"));
        QCOMPARE(metric.value("n").toInt(), 10);
        // Metres per second become fps by dividing by 0.3048: 488.3 m/s ≈ 1602.0 fps, kept
        // unrounded.
        QCOMPARE(metric.value("velocities").toArray()[0].toDouble(), 488.3 / 0.3048);
        const QJsonObject stated = metric.value("stated").toObject();
        QCOMPARE(stated.value("mean").toDouble(), 474.1 / 0.3048);
        QCOMPARE(stated.value("sd").toDouble(), 17.1 / 0.3048);
        QCOMPARE(stated.value("es").toDouble(), 62.8 / 0.3048);

        const QJsonObject radar = files[2].toObject().value("strings").toArray()[0].toObject();
        QCOMPARE(radar.value("label").toString(), QStringLiteral("Series 0087"));
        QCOMPARE(radar.value("velocities").toArray(), QJsonArray({2761.0, 2762.0, 2758.0}));
        // The mean is 2760.33. The squared deviations 0.444, 2.778 and 5.444 sum to 8.667, and
        // dividing by n − 1 = 2 gives an SD of about 2.08 fps.
        QCOMPARE(radar.value("sd").toDouble(),
                 std::sqrt((0.444444444444 + 2.777777777778 + 5.444444444444) / 2.0));

        const QJsonObject marker = files[3].toObject().value("strings").toArray()[0].toObject();
        QCOMPARE(marker.value("n").toInt(), 48);
        // isNull needs the key to be present: the stated object exists and holds es as null. A
        // missing key or a missing object would be undefined, and this check would fail.
        QVERIFY(marker.value("stated").toObject().value("es").isNull());
    }

    void tableSaysLabelFormatAndStatedFigures()
    {
        ScopedWorkDir work;
        const Run run =
            quorvel({sample("Shotview_i.csv"), sample("two-box-list.csv")}, work.path());
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains(QStringLiteral("Shotview_i.csv: Garmin Xero / ShotView CSV\n")),
                 qPrintable(run.out));
        // A row's last value column, then two spaces and the label, as in the table of Quorvel
        // files.
        QVERIFY(run.out.contains(QStringLiteral("   2808.2  105 hybrid 31.0gt\n")));
        QVERIFY(run.out.contains(
            QStringLiteral("stated by the file: mean 2794.3, SD 8.5 (population, n), ES 31.7")));
        QVERIFY(run.out.contains(QStringLiteral("two-box-list.csv: List of velocities\n")));
    }

    void refusesWhatNoDownloadWrote_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Even an empty file is refused, with a message that names it.
        QTest::newRow("empty") << QByteArray() << "f.csv is none of the formats Quorvel reads";
        QTest::newRow("another CSV")
            << QByteArray("name,score\r\nann,3\r\n") << "(tried: Quorvel CSV, ";
        QTest::newRow("broken part way")
            << QByteArray("STRING 01\r\nSHOT,VELOCITY\r\n1,x\r\n") << "line 3: not a shot line";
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

    // Only a regular file of at most 64 MiB is read; anything else is refused
    // at once with the reason: a named pipe must not block, a device must not
    // fill the memory.
    void refusesWhatCannotBeRead_data()
    {
        // /dev/zero is absolute and ignores the working folder; the other rows name entries made
        // below or, for nowhere.csv, left unmade.
        QTest::addColumn<QString>("path"); // in the working folder, made by the test
        QTest::addColumn<QString>("reason");
        QTest::newRow("named pipe") << "pipe.csv"
                                    << "pipe.csv cannot be read: it is a named pipe";
        QTest::newRow("endless device") << "/dev/zero"
                                        << "cannot be read: it is a device";
        QTest::newRow("folder") << "folder.csv"
                                << "cannot be read: it is a folder";
        QTest::newRow("over the limit")
            << "large.csv"
            << "cannot be read: the file is 64.0 MiB, more than the 64 MiB";
        QTest::newRow("missing") << "nowhere.csv"
                                 << "cannot be read: No such file or directory";
    }
    void refusesWhatCannotBeRead()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        ScopedWorkDir work;
        // Every fixture is made for every row, so each row's path exists, or does not, exactly as
        // its name says.
        QVERIFY(::mkfifo(QFile::encodeName(work.filePath("pipe.csv")).constData(), 0600) == 0);
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("folder.csv")));
        QFile large(work.filePath("large.csv"));
        QVERIFY(large.open(QIODevice::WriteOnly));
        // This is one byte over 64 MiB, which the message shows as 64.0 MiB.
        QVERIFY(large.resize(64 * 1024 * 1024 + 1)); // sparse: no disk space taken
        large.close();
        const Run run = quorvel({path}, work.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(QStringLiteral("Quorvel: ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    }

    // SIGTERM during the read of a large file ends the program with 128 + 15
    // (and not only when the work is done).
    void aSignalEndsALongAnalysis()
    {
        ScopedWorkDir work;
        QByteArray content = "STRING 01\r\nSHOT,VELOCITY\r\n";
        // 9 bytes × 6,000,000 = 54,000,000 bytes, about 51.5 MiB. That is under the 64 MiB limit,
        // so the file is read, and reading lasts long enough for the signal to come during it.
        const QByteArray shots = QByteArray("1,300.0\r\n").repeated(6000000); // 54 MB
        content += shots;
        work.writeFile("large.csv", content);
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.setProcessEnvironment(testsupport::headlessEnvironment());
        process.start(QStringLiteral(QUORVEL_BINARY), {"analyze", "large.csv"});
        QVERIFY(process.waitForStarted());
        QVERIFY(catchesSignal(process, SIGTERM));
        ::kill(pid_t(process.processId()), SIGTERM);
        const Run run = testsupport::finishProgram(process);
        // 128 + 15 = 143.
        QCOMPARE(run.status, 128 + SIGTERM);
        // Standard output stays empty: no part of the table is printed before the program stops.
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("Quorvel: analysis interrupted by SIGTERM\n"));
    }

    // A signal while the figures are made (the outlier test on a long
    // string with many outliers takes seconds), after the file was read:
    // the analysis ends without printing any of its answer.
    void aSignalWhileFiguringPrintsNothing()
    {
        ScopedWorkDir work;
        QByteArray content;
        // 300,000 values cycle through 2800.0 to 2800.6, at seven bytes a line with the newline,
        // about 2.1 MB in all.
        for (int i = 0; i < 300000; ++i)
            content += QByteArray::number(2800.0 + (i % 7) / 10.0, 'f', 1) + '\n';
        // 4000 values from 2900.0 up by 1.5 to 8898.5, all far above the cluster, give the outlier
        // test many candidates.
        for (int i = 0; i < 4000; ++i)
            content += QByteArray::number(2900 + i * 1.5, 'f', 1) + '\n';
        work.writeFile("long.csv", content);
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.setProcessEnvironment(testsupport::headlessEnvironment());
        process.start(QStringLiteral(QUORVEL_BINARY), {"analyze", "long.csv"});
        QVERIFY(process.waitForStarted());
        QVERIFY(catchesSignal(process, SIGTERM));
        QThread::msleep(1500); // reading 2 MB is done by then; the figures are not
        ::kill(pid_t(process.processId()), SIGTERM);
        const Run run = testsupport::finishProgram(process);
        QCOMPARE(run.status, 128 + SIGTERM);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("Quorvel: analysis interrupted by SIGTERM\n"));
    }

    // The notebook's labels and exclusions, made in the analysis window,
    // apply as there unless --no-notes is given; --exclude adds to them.
    // Every output names the shots left out and why.
    void theNotebookAppliesAsInTheWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("excluded");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("leftOut"); // the table's line; empty: none
        // Each row holds the extra options, the excluded shot numbers, their reasons in the same
        // order, string 1's label, and its "left out" line in the table.
        QTest::newRow("notebook") << QStringList{} << QList<int>{3} << QStringList{"misread"}
                                  << "Load A"
                                  << "String 1: left out of the figures: shot 3 (misread)";
        QTest::newRow("notebook and --exclude")
            << QStringList{"--exclude", "1:1"} << QList<int>{1, 3}
            << QStringList{"--exclude", "misread"} << "Load A"
            << "String 1: left out of the figures: shot 1 (--exclude), shot 3 (misread)";
        // A shot excluded both by the notebook and by --exclude is listed once, with the
        // notebook's reason.
        QTest::newRow("--exclude of a shot the notebook leaves out")
            << QStringList{"--exclude", "1:3"} << QList<int>{3} << QStringList{"misread"}
            << "Load A"
            << "String 1: left out of the figures: shot 3 (misread)";
        QTest::newRow("--no-notes") << QStringList{"--no-notes"} << QList<int>{} << QStringList{}
                                    << "STRING 01" << QString();
        QTest::newRow("--no-notes with --exclude")
            << QStringList{"--exclude", "1:3", "--no-notes"} << QList<int>{3}
            << QStringList{"--exclude"} << "STRING 01"
            << "String 1: left out of the figures: shot 3 (--exclude)";
    }
    void theNotebookAppliesAsInTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, excluded);
        QFETCH(QStringList, reasons);
        QFETCH(QString, label);
        QFETCH(QString, leftOut);
        ScopedWorkDir work;
        work.writeFile("s.csv", kNoted);
        // Notes are kept for string 1 only: the label Load A, and shot 3 left out as a misread.
        keepNotes(kNoted, 1, {QStringLiteral("Load A"), std::nullopt, QString(), {{3, "misread"}}});

        const Run json = quorvel(QStringList{"s.csv", "--json"} + arguments, work.path());
        QCOMPARE(json.err, QString());
        QCOMPARE(json.status, 0);
        const QJsonObject first = jsonOf(json).value("strings").toArray()[0].toObject();
        QJsonArray shots;
        QList<double> kept;
        const QList<double> all = {300.0, 310.0, 250.0, 305.0};
        // The expected figures are built from string 1's four shots. Excluding {1, 3} keeps 310
        // and 305, so n is 2 and min is 305; excluding nothing keeps 250 as the min.
        for (int shot = 1; shot <= all.size(); ++shot) {
            if (excluded.contains(shot))
                shots.append(shot);
            else
                kept.append(all.at(shot - 1));
        }
        // Excluded shots appear as numbers in ascending order, and their reasons follow the same
        // order.
        QCOMPARE(first.value("excluded").toArray(), shots);
        QCOMPARE(strings(first.value("excluded_reasons")), reasons);
        QCOMPARE(first.value("label").toString(), label);
        QCOMPARE(first.value("n").toInt(), kept.size());
        QCOMPARE(first.value("min").toDouble(), *std::min_element(kept.begin(), kept.end()));
        // String 2 has no notes.
        const QJsonObject second = jsonOf(json).value("strings").toArray()[1].toObject();
        QCOMPARE(second.value("label").toString(), QStringLiteral("STRING 02"));
        QCOMPARE(second.value("excluded_reasons").toArray(), QJsonArray());

        const Run table = quorvel(QStringList{"s.csv"} + arguments, work.path());
        QCOMPARE(table.status, 0);
        const QStringList lines = table.out.split(QLatin1Char('\n'));
        // value(0) gives an empty string when no line says "left out", which matches the rows that
        // leave nothing out.
        QCOMPARE(lines.filter("left out").value(0), leftOut);
        QVERIFY2(lines.value(2).endsWith("  " + label), qPrintable(table.out));
    }

    // A notebook that cannot be read is set aside as in the window, and the
    // user told that the figures are without it.
    void anUnreadableNotebookIsSaid()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", kNoted);
        // The notebook is written where the program itself looks for it.
        const QString path = notebook::notebookPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // Truncated JSON that cannot be parsed as a notebook.
        garbage.write("{ half a notebook");
        garbage.close();
        const Run run = quorvel({"s.csv", "--json"}, work.path());
        // The run still succeeds; only the error stream tells that the notebook was set aside.
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.startsWith("Quorvel: The notebook " + path + " cannot be read") &&
                     run.err.endsWith("The figures are without its labels and exclusions.\n"),
                 qPrintable(run.err));
        // n is 4: all shots count, the 250 misread included, since no notes apply.
        QCOMPARE(jsonOf(run).value("strings").toArray()[0].toObject().value("n").toInt(), 4);
    }

    // Every number an option gives is checked against the range of its kind
    // (analysis/ValueRanges.h); outside it the reason, and status 2.
    void numbersOutsideTheirRangeAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        const QString bow = fixture("demo-bfm.csv");
        const QStringList twoArrows{"--arrow", "350:300", "--arrow", "450:270"};
        const QString weight = "is not a weight (0.1 to 10000 gr)";
        const QString speed = "is not a velocity (0.1 to 10000 fps)";
        QTest::newRow("huge weight")
            << QStringList{"s.csv", "--grains", "1e300"} << "--grains: 1e+300 gr " + weight;
        QTest::newRow("weight of 0")
            << QStringList{"s.csv", "--grains", "0"} << "--grains: 0 gr " + weight;
        QTest::newRow("weight not a number")
            << QStringList{"s.csv", "--grains", "nan"} << "--grains: nan gr " + weight;
        QTest::newRow("endless speed")
            << QStringList{bow, "--grains", "400", "--fps", "inf"} << "--fps: inf fps " + speed;
        QTest::newRow("speed of light")
            << QStringList{bow, "--grains", "400", "--fps", "1e9"} << "--fps: 1e+09 fps " + speed;
        // --predict takes a weight, so it is checked against the weight range.
        QTest::newRow("a prediction for a billion grains")
            << QStringList{bow, "--predict", "1e9"} + twoArrows << "--predict: 1e+09 gr " + weight;
        QTest::newRow("an arrow too fast")
            << QStringList{bow, "--arrow", "400:20000"} << "--arrow GRAINS:FPS: 20000 fps " + speed;
        QTest::newRow("an arrow too light")
            << QStringList{bow, "--arrow", "0.01:300"} << "--arrow GRAINS:FPS: 0.01 gr " + weight;
    }
    void numbersOutsideTheirRangeAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        // --json is appended to every row; the refusal must come before any output.
        const Run run = quorvel(arguments + QStringList{"--json"}, work.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        // Only the first line of the error is compared whole; more lines may follow it.
        QCOMPARE(run.err.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Quorvel: ") + reason);
    }

    // An option that does nothing for the file is refused with the reason.
    void optionsThatDoNotApplyAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("arrow speed for shots")
            << QStringList{"s.csv", "--fps", "300"} << "--fps is the arrow speed for a bow force";
        // With both options given as they would be for a bow, the message names the file as a shot
        // file.
        QTest::newRow("arrow speed for shots, with a weight")
            << QStringList{"s.csv", "--grains", "400", "--fps", "300", "--json"}
            << "s.csv is a shot file";
        QTest::newRow("bow: speed without weight")
            << QStringList{fixture("demo-bfm.csv"), "--fps", "300"}
            << "needs both its weight and its speed";
        QTest::newRow("bow: weight without speed")
            << QStringList{fixture("demo-bfm.csv"), "--grains", "400", "--json"}
            << "give --grains and --fps together";
    }
    void optionsThatDoNotApplyAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        const Run run = quorvel(arguments, work.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    }

    // 4000 grains at 287.6 fps would carry more energy than the demo bow
    // stores: the figure is not given as if real, and the user is told why.
    void anImpossibleEfficiencyIsNotShownAsReal()
    {
        ScopedWorkDir work;
        // 4000 × 287.6² / 450240 ≈ 734.8 ft·lb. At 855.6 % that means the bow stores about 85.9
        // ft·lb.
        const QStringList arrow{fixture("demo-bfm.csv"), "--grains", "4000", "--fps", "287.6"};
        const Run table = quorvel(arrow, work.path());
        QCOMPARE(table.status, 0);
        // The table gives the warning in its own line, so the error stream stays empty.
        QCOMPARE(table.err, QString());
        const QString line =
            table.out.split(QLatin1Char('\n')).filter("Dynamic efficiency").value(0);
        QCOMPARE(line,
                 QStringLiteral("Dynamic efficiency        855.6 % cannot be: an arrow cannot "
                                "carry more energy than the bow stored; check the arrow "
                                "weight and speed"));

        const Run json = quorvel(arrow + QStringList{"--json"}, work.path());
        QCOMPARE(json.status, 0);
        const QJsonObject root = jsonOf(json);
        // JSON keeps both energies but leaves the efficiency null, gives the reason on the error
        // stream, and keeps status 0.
        QVERIFY(root.value("dynamic_efficiency_pct").isNull());
        QVERIFY(root.value("arrow_ke_ftlb").toDouble() >
                root.value("stored_energy_ftlb").toDouble());
        QCOMPARE(json.err, QStringLiteral("Quorvel: dynamic efficiency 855.6 % cannot be: an arrow "
                                          "cannot carry more energy than the bow stored; check the "
                                          "arrow weight and speed\n"));
    }

    void wrongCommandLinesAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each row is a command line that must end with status 2 and no output.
        QTest::newRow("no file") << QStringList{"--json"};
        QTest::newRow("missing file") << QStringList{"nowhere.csv"};
        QTest::newRow("grains not a number") << QStringList{"s.csv", "--grains", "heavy"};
        QTest::newRow("grains without value") << QStringList{"s.csv", "--grains"};
        QTest::newRow("unknown option") << QStringList{"s.csv", "--metric"};
        QTest::newRow("one of two files missing") << QStringList{"s.csv", "nowhere.csv"};
    }
    void wrongCommandLinesAreUsageErrors()
    {
        QFETCH(QStringList, arguments);
        ScopedWorkDir work;
        work.writeFile("s.csv", kTwoStrings);
        const Run run = quorvel(arguments, work.path());
        QCOMPARE(run.status, 2);
        QCOMPARE(run.out, QString());
        // Only the prefix is checked, since the message differs from row to row.
        QVERIFY(run.err.startsWith(QStringLiteral("Quorvel: ")));
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication, so no display is needed. The moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAnalyzeCommand)
#include "tst_analyzecommand.moc"
