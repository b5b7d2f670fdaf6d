// "Quorvel report", run as the program: the PDF's text read back with
// pdftotext (so it is text, not pictures of text), the notebook's labels,
// notes and exclusions in it (or not, with --no-notes), the units chosen,
// what the file states, a bow's figures, pages that break between strings
// with no heading left alone at a page's foot, the first page as an image,
// the command line refusing what it cannot use. The output is written the
// one safe way: never through a link or into a pipe or over one of its own
// inputs, never over a file without --overwrite, the old file whole on a
// full disk and on a signal, which ends the work at once. A report of a
// long string is drawn reduced to what the page shows.

#include "importers/Reader.h"
#include "notebook/Notebook.h"
#include "report/ShotReport.h"
#include "shots/ShotFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScopedWorkDir;
using testsupport::shotCsv;

namespace
{

using Run = testsupport::ProgramRun;

Run quorvel(const QStringList &arguments, const QString &workDir)
{
    return testsupport::runProgram(QStringList{QStringLiteral("report")} + arguments, workDir);
}

const QList<double> kRadar = testsupport::radarWithMisreads();

QList<double> shifted(double by)
{
    return testsupport::ladderRung(by);
}

QString samplePath(const char *name)
{
    return QStringLiteral(QUORVEL_TEST_DATA_DIR "/samples/") + QLatin1String(name);
}

const QString kBowFile = QStringLiteral(QUORVEL_TEST_DATA_DIR "/analysis/demo-bfm.csv");

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A plain list of velocities, one a line, `count` of them about 2770 fps.
void writeLongList(const QString &path, int count)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    out << "Velocity\n";
    for (qint64 i = 0; i < count; ++i)
        out << 2760 + double(i * 7919 % 200) / 10.0 << '\n';
}

// A word of a PDF page and where it stands, in points.
struct Word {
    QRectF box;
    QString text;
};

QList<Word> pdfWords(const QString &pdf, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                   QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000))
        return {};
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> words;
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    for (const QRegularExpressionMatch &m : word.globalMatch(html)) {
        words.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                      m.captured(5)});
    }
    return words;
}

// Waits until the process has its handler for the signal in place.
bool catchesSignal(qint64 pid, int signalNumber)
{
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    for (int i = 0; i < 10000; ++i) {
        QFile file(status);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("SigCgt:") &&
                (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1)
                return true;
        }
        QThread::msleep(1);
    }
    return false;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void figuresNotesAndLadder()
    {
        ScopedWorkDir work;
        const QByteArray csv = shotCsv({kRadar, shifted(0), shifted(2), shifted(30)});
        work.writeFile("ladder.csv", csv);
        {
            notebook::Notebook book;
            const QString key = shots::contentKey(csv);
            book.setNotes(key, 1,
                          {"Radar string", std::nullopt, "bench, 5 mph wind", {{6, "misread"}}});
            book.setNotes(key, 2, {"23.5 gr", 23.5, {}, {}});
            book.setNotes(key, 3, {"24.0 gr", 24.0, {}, {}});
            book.setNotes(key, 4, {"24.5 gr", 24.5, {}, {}});
            book.setLadderAxis({"Charge", "gr"});
            QVERIFY(book.save());
        }
        const Run run = quorvel({"ladder.csv", kBowFile, "-o", "r.pdf"}, work.path());
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
        const QString text = testsupport::pdfPages(work.filePath("r.pdf")).join('\n');
        QVERIFY2(text.contains("Quorvel report"), qPrintable(text));
        QVERIFY(text.contains("ladder.csv"));
        QVERIFY(text.contains("Radar string"));
        QVERIFY(text.contains("Notes: bench, 5 mph wind."));
        // Shot 6 out (misread): 9 shots; shot 3 then flagged, kept.
        QVERIFY(text.contains("Shot 6 (2011.0 fps) left out of the figures: misread."));
        QVERIFY(text.contains("Shot 3 (4399.0 fps) flagged"));
        // The second string: mean 2770.0, 95 % 2768.0 - 2772.0, SD 2.8.
        QVERIFY(text.contains("2770.0"));
        QVERIFY2(text.contains("2768.0 – 2772.0"), qPrintable(text));
        QVERIFY(text.contains("Ladder"));
        QVERIFY(text.contains("Charge (gr)"));
        QVERIFY(text.contains("24 gr: mean 2772.0 fps (2770.0 – 2774.0), ladder.csv, string 3; "
                              "step +2.0 fps, flat"));
        QVERIFY(text.contains("step +28.0 fps"));
        // The bow file: its figures.
        QVERIFY(text.contains("Peak draw weight: 70.00 lb"));
    }

    // The window reports the strings it keeps open: each keeps its place in
    // the file, by which its notes are found and the ladder and chart name it.
    void stringsLeftOpenKeepTheirPlaces()
    {
        ScopedWorkDir work;
        work.writeFile("ladder.csv", shotCsv({kRadar, shifted(0), shifted(2), shifted(30)}));
        report::ReportSource source{importers::readShotFile("ladder.csv"), {2, 3, 4}, {}};
        QVERIFY(source.file.isValid());
        source.file.strings.removeFirst();
        const auto notesOf = [&source](const QString &key, int position) {
            notebook::StringNotes notes;
            if (key != source.file.contentKey)
                return notes;
            notes.label = QStringLiteral("rung %1").arg(position);
            notes.ladderValue = 21.5 + position;
            if (position == 3)
                notes.excluded = {{1, "flyer"}};
            return notes;
        };
        const std::optional<report::ReportInput> input =
            report::reportInput({source}, notesOf, {"Charge", "gr"});
        QVERIFY(input);
        const report::ReportSection &section = input->sections.at(0);
        QCOMPARE(section.positions, (QList<int>{2, 3, 4}));
        QCOMPARE(section.file.strings.at(1).shownLabel(), QStringLiteral("rung 3"));
        QCOMPARE(section.notes.at(1).ladderValue, std::optional(24.5));
        QCOMPARE(section.figures.strings.at(1).excluded, QList<int>{1});
        QCOMPARE(section.figures.strings.at(1).stats.n, int(shifted(2).size()) - 1);

        report::ReportOptions options;
        QString error;
        QCOMPARE(report::writeReport(*input, "r.pdf", options, error),
                 report::ReportOutcome::Written);
        const QString text = testsupport::pdfPages(work.filePath("r.pdf")).join(' ');
        QVERIFY2(text.contains("rung 3") && text.contains("left out of the figures: flyer."),
                 qPrintable(text));
        QVERIFY(text.contains("ladder.csv, string 3; step"));
        QVERIFY(text.contains("ladder.csv, string 4; step"));
        QVERIFY(!text.contains("4399.0")); // the first string's flagged shot: not reported
    }

    // The notebook's labels, notes and shots left out apply, and the report
    // says which shots were left out and why; --no-notes reports the file
    // as it is, and says so.
    void notesApplyUnlessNoNotes_data()
    {
        QTest::addColumn<bool>("withNotes");
        QTest::newRow("notes") << true;
        QTest::newRow("--no-notes") << false;
    }
    void notesApplyUnlessNoNotes()
    {
        QFETCH(bool, withNotes);
        ScopedWorkDir work;
        const QByteArray csv = shotCsv({kRadar});
        work.writeFile("radar.csv", csv);
        {
            notebook::Notebook book;
            book.setNotes(shots::contentKey(csv), 1,
                          {"Radar string", std::nullopt, "windy", {{6, "misread"}}});
            QVERIFY(book.save());
        }
        QStringList arguments = {"radar.csv", "-o", "r.pdf"};
        if (!withNotes)
            arguments.append("--no-notes");
        const Run run = quorvel(arguments, work.path());
        QCOMPARE(run.status, 0);
        const QString text = testsupport::pdfPages(work.filePath("r.pdf")).join(' ');
        QCOMPARE(text.contains("Radar string"), withNotes);
        QCOMPARE(text.contains("Notes: windy."), withNotes);
        QCOMPARE(text.contains("Shot 6 (2011.0 fps) left out of the figures: misread."), withNotes);
        QCOMPARE(text.contains("Without the notebook"), !withNotes);
        // Ten shots with shot 6, nine without it.
        QVERIFY2(text.contains(withNotes ? " 9 " : " 10 "), qPrintable(text));
        QVERIFY(text.contains("Shot 3 (4399.0 fps) flagged"));
    }

    // The units of the window or of --metric, everywhere: the headings, the
    // figures, the charts' axes.
    void unitsFollowTheChoice_data()
    {
        QTest::addColumn<bool>("metric");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the unit's own")
            << false << QStringList{"2770.0 2768.0 – 2772.0 2.8",
                                    "Velocity (fps)",
                                    "Peak draw weight: 70.00 lb at 15.9 in",
                                    "Draw distance (in)",
                                    "Draw weight (lb)",
                                    "Stored energy: 85.89 ft·lb"};
        QTest::newRow("metric") << true << QStringList{"844.30 843.69 – 844.90 0.85",
                                                       "Velocity (m/s)",
                                                       "Peak draw weight: 31.75 kg at 40.4 cm",
                                                       "Draw distance (cm)",
                                                       "Draw weight (kg)",
                                                       "Stored energy: 116.45 J"};
    }
    void unitsFollowTheChoice()
    {
        QFETCH(bool, metric);
        QFETCH(QStringList, expected);
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({shifted(0)}));
        QStringList arguments = {"s.csv", kBowFile, "-o", "r.pdf"};
        if (metric)
            arguments.append("--metric");
        const Run run = quorvel(arguments, work.path());
        QCOMPARE(run.status, 0);
        const QString text = testsupport::pdfPages(work.filePath("r.pdf")).join(' ');
        for (const QString &part : expected)
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in: ") + text));
        // The table's headings: mean, SD, ES, min and max, with their unit.
        const QString unit = metric ? QStringLiteral("(m/s)") : QStringLiteral("(fps)");
        QCOMPARE(text.count(unit), 6); // and the chart's axis
        QCOMPARE(text.count(metric ? QStringLiteral("(fps)") : QStringLiteral("(m/s)")), 0);
    }

    // What another chronograph's file says of itself: the session's date,
    // the device's own figures; min and max; the projectile and its energy;
    // page numbers.
    void shotFileStatesWhatTheFileSays()
    {
        ScopedWorkDir work;
        const Run run =
            quorvel({samplePath("Shotview_i.csv"), "--grains", "105", "-o", "r.pdf"}, work.path());
        QCOMPARE(run.status, 0);
        const QStringList pages = testsupport::pdfPages(work.filePath("r.pdf"));
        const QString text = pages.join(' ');
        QVERIFY2(text.contains("Garmin Xero / ShotView CSV"), qPrintable(text));
        QVERIFY(text.contains("Recorded 2024-04-06 13:36."));
        QVERIFY(text.contains("Stated by the file: mean 2794.3, SD 8.5 (population, n), ES 31.7 "
                              "fps."));
        QVERIFY(text.contains("2776.5") && text.contains("2808.2"));
        // 105 gr at 2794.29 fps: 105 x 2794.29² / 450240 = 1820.91 ft·lb.
        QVERIFY(text.contains("Projectile 105.0 gr: energy 1820.91 ft·lb at the mean velocity."));
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().endsWith("Quorvel report, page 1 of 1"));
    }

    void bowReportCarriesTheBowyersFigures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one arrow")
            << QStringList{"--grains", "400", "--fps", "287.6"}
            << QStringList{"Arrow 400.0 gr at 287.6 fps: 73.48 ft·lb, dynamic efficiency 85.6 %"};
        QTest::newRow("arrows for the virtual mass")
            << QStringList{"--arrow", "350:300", "--arrow", "450:270"}
            << QStringList{"Arrow 350.0 gr at 300.0 fps: 69.96 ft·lb, dynamic efficiency 81.5 %",
                           "Arrow 450.0 gr at 270.0 fps: 72.86 ft·lb, dynamic efficiency 84.8 %",
                           "Virtual mass: 76.3 gr (energy to arrow and limbs 85.22 ft·lb)"};
        QTest::newRow("arrows that fit no bow")
            << QStringList{"--arrow", "350:270", "--arrow", "450:300"}
            << QStringList{"Virtual mass: – ("};
    }
    void bowReportCarriesTheBowyersFigures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        ScopedWorkDir work;
        const Run run = quorvel(QStringList{kBowFile, "-o", "bow.pdf"} + arguments, work.path());
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QString text = testsupport::pdfPages(work.filePath("bow.pdf")).join(' ');
        expected << "Storage factor: 1.402"
                 << "Hysteresis: 4.5 % (let down to 27.5 in)"
                 << "Draw distance (in)"
                 << "Let-off: 71.4 %";
        for (const QString &part : expected)
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in: ") + text));
    }

    // 50 strings: several pages, each string's row and what is said of it
    // on one page, the table's header and the page's number on every page.
    void fiftyStringsBreakBetweenStrings()
    {
        ScopedWorkDir work;
        QList<QList<double>> strings;
        for (int i = 0; i < 50; ++i)
            strings.append(shifted(i));
        const QByteArray csv = shotCsv(strings);
        work.writeFile("many.csv", csv);
        {
            notebook::Notebook book;
            for (int i = 1; i <= 50; ++i)
                book.setNotes(shots::contentKey(csv), i,
                              {QStringLiteral("Load %1").arg(i),
                               std::nullopt,
                               QStringLiteral("remark of load %1, long enough to wrap onto a "
                                              "second line of the small print below the row of "
                                              "its figures, which must stay with it")
                                   .arg(i),
                               {}});
            QVERIFY(book.save());
        }
        const Run run = quorvel({"many.csv", "-o", "many.pdf"}, work.path());
        QCOMPARE(run.status, 0);
        const QStringList pages = testsupport::pdfPages(work.filePath("many.pdf"));
        QVERIFY(pages.size() >= 3);
        for (int i = 1; i <= 50; ++i) {
            const QString label = QStringLiteral("Load %1 ").arg(i);
            const QString remark = QStringLiteral("remark of load %1,").arg(i);
            int found = 0;
            for (const QString &page : pages) {
                if (page.contains(label)) {
                    ++found;
                    QVERIFY2(page.contains(remark), qPrintable(label));
                    QVERIFY(page.contains("which must stay with it"));
                }
            }
            QCOMPARE(found, 1);
        }
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                QVERIFY(pages.at(i).contains("95 % of mean"));
            QVERIFY2(
                pages.at(i).endsWith(
                    QStringLiteral("Quorvel report, page %1 of %2").arg(i + 1).arg(pages.size())),
                qPrintable(pages.at(i)));
        }
    }

    // Files of 1 to 16 strings one after the other: a file's heading never
    // stands alone at the foot of a page, nor a table's header row.
    void headingsStayWithWhatFollows()
    {
        ScopedWorkDir work;
        QStringList arguments;
        for (int count = 1; count <= 16; ++count) {
            QList<QList<double>> strings;
            for (int i = 0; i < count; ++i)
                strings.append(shifted(i));
            const QString name = QStringLiteral("f%1.csv").arg(count);
            work.writeFile(name, shotCsv(strings));
            arguments.append(name);
        }
        const Run run = quorvel(arguments + QStringList{"-o", "all.pdf"}, work.path());
        QCOMPARE(run.status, 0);
        const QStringList pages = testsupport::pdfPages(work.filePath("all.pdf"));
        QVERIFY(pages.size() > 5);
        static const QRegularExpression foot(QStringLiteral("Quorvel report, page \\d+ of \\d+$"));
        for (int i = 0; i + 1 < pages.size(); ++i) {
            const QString page = QString(pages.at(i)).remove(foot).trimmed();
            QVERIFY2(!page.endsWith(".csv"), qPrintable(page.right(200))); // a file's heading
            QVERIFY2(!page.endsWith("Skipped") && !page.endsWith("(fps)"),
                     qPrintable(page.right(200))); // a table's header
        }
    }

    // 51 strings on one chart: no two words of the first page overlap (the
    // strings' numbers, the key, the table's headings all readable).
    void fiftyOneStringsStayReadable()
    {
        ScopedWorkDir work;
        QList<QList<double>> strings;
        // Strings of 3 and of 20 shots: some far narrower than their numbers.
        for (int i = 0; i < 51; ++i)
            strings.append(i % 3 == 0 ? shifted(i % 7) + shifted(i % 7) : shifted(i % 7).mid(0, 3));
        work.writeFile("s51.csv", shotCsv(strings));
        const Run run = quorvel({"s51.csv", "-o", "s51.pdf"}, work.path());
        QCOMPARE(run.status, 0);
        const QList<Word> words = pdfWords(work.filePath("s51.pdf"), 1);
        QVERIFY(words.size() > 100);
        double tableTop = INFINITY;
        for (const Word &word : words) {
            if (word.text == QLatin1String("String"))
                tableTop = std::min(tableTop, word.box.top());
        }
        int numbers = 0; // strings' numbers over the chart
        for (int i = 0; i < words.size(); ++i) {
            bool isNumber = false;
            const int number = words.at(i).text.toInt(&isNumber);
            numbers += isNumber && number >= 1 && number <= 51 && words.at(i).box.top() < tableTop;
            for (int j = i + 1; j < words.size(); ++j) {
                const QRectF both = words.at(i).box.intersected(words.at(j).box);
                QVERIFY2(both.width() < 0.5 || both.height() < 0.5,
                         qPrintable(QStringLiteral("'%1' and '%2' overlap")
                                        .arg(words.at(i).text, words.at(j).text)));
            }
        }
        QVERIFY2(numbers >= 17, qPrintable(QString::number(numbers))); // every third at least
    }

    void firstPageAsImage()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kRadar, shifted(0)}));
        const Run run = quorvel({"s.csv", "-o", "first.png"}, work.path());
        QCOMPARE(run.status, 0);
        const QImage image(work.filePath("first.png"));
        QCOMPARE(image.size(), QSize(1240, 1754)); // A4 at 150 dpi
        int dark = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                dark += qGray(image.pixel(x, y)) < 128;
        QVERIFY(dark > 500);
    }

    // 300,000 shots: drawn as the page can show them, a PDF of a page's
    // worth, not of every dot.
    void longStringDrawnReduced()
    {
        ScopedWorkDir work;
        writeLongList(work.filePath("long.txt"), 300000);
        const Run run = quorvel({"long.txt", "-o", "long.pdf"}, work.path());
        QCOMPARE(run.status, 0);
        QVERIFY2(QFileInfo(work.filePath("long.pdf")).size() < 200 * 1024,
                 qPrintable(QString::number(QFileInfo(work.filePath("long.pdf")).size())));
        QVERIFY(testsupport::pdfPages(work.filePath("long.pdf")).join(' ').contains(" 300000 "));
    }

    void refuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no output") << QStringList{"s.csv"} << "-o OUT.pdf";
        QTest::newRow("other format") << QStringList{"s.csv", "-o", "r.svg"} << "-o OUT.pdf";
        QTest::newRow("no file") << QStringList{"-o", "r.pdf"} << "needs a file";
        QTest::newRow("missing file") << QStringList{"nowhere.csv", "-o", "r.pdf"} << "nowhere.csv";
        QTest::newRow("no chronograph file")
            << QStringList{"w.csv", "-o", "r.pdf"} << "none of the formats";
        QTest::newRow("unknown option")
            << QStringList{"s.csv", "-o", "r.pdf", "--imperial"} << "unexpected '--imperial'";
        QTest::newRow("speed without weight")
            << QStringList{"s.csv", "-o", "r.pdf", "--fps", "280"} << "--grains and --fps";
        QTest::newRow("arrow without a bow")
            << QStringList{"s.csv", "-o", "r.pdf", "--arrow", "400:280"} << "bow force file";
        QTest::newRow("malformed arrow")
            << QStringList{"s.csv", "-o", "r.pdf", "--arrow", "400"} << "GRAINS:FPS";
    }
    void refuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kRadar}));
        work.writeFile("w.csv", "date,temperature\r\n2024-06-01,21\r\n");
        const Run run = quorvel(arguments, work.path());
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(work.filePath("r.pdf")));
    }

    // What stands at the output's name and is not a file the report may
    // replace is refused with the reason before anything is read or
    // written, and stays as it was; no temporary file is left behind.
    void refusesOutputs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a link") << "link"
                                << "cannot write r.pdf: it is a symbolic link";
        QTest::newRow("a folder") << "folder"
                                  << "cannot write r.pdf: it is a folder";
        QTest::newRow("a named pipe") << "fifo"
                                      << "cannot write r.pdf: it is a named pipe";
        QTest::newRow("its input") << "input"
                                   << "one of the files reported on";
        QTest::newRow("its input by a hard link") << "hard link"
                                                  << "one of the files reported on";
        QTest::newRow("a file, without --overwrite")
            << "file"
            << "r.pdf already exists; nothing was written. Add --overwrite";
    }
    void refusesOutputs()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ScopedWorkDir work;
        const QByteArray csv = shotCsv({kRadar});
        work.writeFile("s.csv", csv);
        work.writeFile("victim.pdf", "precious");
        // What is no file is refused whether --overwrite is given or not, one
        // of the inputs even with it.
        QStringList arguments = {"s.csv", "-o", "r.pdf"};
        if (kind == "input" || kind == "hard link")
            arguments.append("--overwrite");
        if (kind == "link") {
            QVERIFY(QFile::link("victim.pdf", work.filePath("r.pdf")));
        } else if (kind == "folder") {
            QVERIFY(QDir(work.path()).mkdir("r.pdf"));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(work.filePath("r.pdf")).constData(), 0600), 0);
        } else if (kind == "input") {
            work.writeFile("r.pdf", csv); // read by its content, whatever its name
            arguments = QStringList{"r.pdf", "-o", "r.pdf", "--overwrite"};
        } else if (kind == "hard link") {
            QCOMPARE(::link(QFile::encodeName(work.filePath("s.csv")).constData(),
                            QFile::encodeName(work.filePath("r.pdf")).constData()),
                     0);
        } else {
            work.writeFile("r.pdf", "precious");
        }
        const QStringList before = entriesOf(work.path());
        const Run run = quorvel(arguments, work.path());
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QCOMPARE(entriesOf(work.path()), before);
        QCOMPARE(work.readFile("victim.pdf"), QByteArray("precious"));
        QCOMPARE(work.readFile("s.csv"), csv);
        const QFileInfo out(work.filePath("r.pdf"));
        if (kind == "folder")
            QVERIFY(out.isDir());
        else if (kind == "input" || kind == "hard link")
            QCOMPARE(work.readFile("r.pdf"), csv);
        else if (kind == "file")
            QCOMPARE(work.readFile("r.pdf"), QByteArray("precious"));
    }

    void replacesWithOverwrite()
    {
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kRadar}));
        work.writeFile("r.pdf", "the old report");
        const Run run = quorvel({"s.csv", "-o", "r.pdf", "--overwrite"}, work.path());
        QCOMPARE(run.status, 0);
        QVERIFY(work.readFile("r.pdf").startsWith("%PDF"));
        QVERIFY(work.readFile("r.pdf").trimmed().endsWith("%%EOF"));
        QCOMPARE(entriesOf(work.path()), (QStringList{"r.pdf", "s.csv"}));
    }

    // A full disk: the old report stays whole, the message says the system's
    // reason, the status says it was not written.
    void fullDiskKeepsTheOldReport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("PDF") << "r.pdf";
        QTest::newRow("PNG") << "r.png";
    }
    void fullDiskKeepsTheOldReport()
    {
        QFETCH(QString, name);
        testsupport::SmallDisk disk(256 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        ScopedWorkDir work;
        work.writeFile("s.csv", shotCsv({kRadar, shifted(0)}));
        const QString out = disk.filePath(name);
        {
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the old report");
        }
        disk.fill();
        const Run run = quorvel({"s.csv", "-o", out, "--overwrite"}, work.path());
        QCOMPARE(run.status, 1);
        QVERIFY2(
            run.err.contains(QStringLiteral("cannot write %1: No space left on device").arg(out)),
            qPrintable(run.err));
        QFile old(out);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old report"));
        QCOMPARE(entriesOf(disk.path()), (QStringList{"filler", name}));
    }

    // A signal ends the report with 128 + N and the old file whole.
    void signalEndsTheReport_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
    }
    void signalEndsTheReport()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        ScopedWorkDir work;
        writeLongList(work.filePath("long.txt"), 1000000);
        work.writeFile("r.pdf", "the old report");
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.setProcessEnvironment(testsupport::headlessEnvironment());
        process.start(QStringLiteral(QUORVEL_BINARY),
                      {"report", "long.txt", "-o", "r.pdf", "--overwrite"});
        QVERIFY(process.waitForStarted());
        QVERIFY(catchesSignal(process.processId(), signalNumber));
        ::kill(pid_t(process.processId()), signalNumber);
        const Run run = testsupport::finishProgram(process);
        QCOMPARE(run.status, 128 + signalNumber);
        QVERIFY2(run.err.contains(
                     QStringLiteral("report interrupted by %1; nothing was written").arg(name)),
                 qPrintable(run.err));
        QCOMPARE(work.readFile("r.pdf"), QByteArray("the old report"));
        QCOMPARE(entriesOf(work.path()), (QStringList{"long.txt", "r.pdf"}));
    }

    // A stop asked for at any point, while the figures are computed or the
    // pages measured or drawn, to the last, leaves nothing written.
    void stopAnywhereWritesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("PDF") << "r.pdf";
        QTest::newRow("PNG") << "r.png";
    }
    void stopAnywhereWritesNothing()
    {
        QFETCH(QString, name);
        ScopedWorkDir work;
        QList<QList<double>> strings;
        for (int i = 0; i < 50; ++i)
            strings.append(shifted(i));
        work.writeFile("many.csv", shotCsv(strings));
        const shots::ShotFile read = importers::readShotFile("many.csv");
        QVERIFY(read.isValid());
        // The figures, then the pages, each asking the one stop request.
        const auto write = [&read](const QString &out, const report::ReportOptions &options,
                                   QString &error) {
            const std::optional<report::ReportInput> input =
                report::reportInput({report::ReportSource{read, {}, {}}}, {}, {}, options.stop);
            return input ? report::writeReport(*input, out, options, error)
                         : report::ReportOutcome::Stopped;
        };
        int asked = 0;
        report::ReportOptions options;
        options.stop = [&asked] {
            ++asked;
            return false;
        };
        QString error;
        const QString whole = QStringLiteral("whole.") + QFileInfo(name).suffix();
        QCOMPARE(write(whole, options, error), report::ReportOutcome::Written);
        const int checks = asked;
        QVERIFY(checks > 100); // per string, measuring and drawing
        work.writeFile(name, "the old report");
        for (const int stopAt : {1, checks / 4, checks / 2, checks - 1, checks}) {
            asked = 0;
            options.stop = [&asked, stopAt] { return ++asked >= stopAt; };
            QCOMPARE(write(name, options, error), report::ReportOutcome::Stopped);
            QCOMPARE(work.readFile(name), QByteArray("the old report"));
            QCOMPARE(entriesOf(work.path()).size(), 3);
        }
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
