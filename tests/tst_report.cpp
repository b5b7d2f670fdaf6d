// "Quorvel report", run as the program: the PDF's text read back with
// pdftotext (so it is text, not pictures of text), the notebook's labels,
// notes and exclusions in it, pages that break between strings only, the
// first page as an image, and the command line refusing what it cannot use.

#include "notebook/Notebook.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QtTest>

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
            const QString key = notebook::contentKey(csv);
            book.setNotes(key, 1,
                          {"Radar string", std::nullopt, "bench, 5 mph wind", {{6, "misread"}}});
            book.setNotes(key, 2, {"23.5 gr", 23.5, {}, {}});
            book.setNotes(key, 3, {"24.0 gr", 24.0, {}, {}});
            book.setNotes(key, 4, {"24.5 gr", 24.5, {}, {}});
            book.setLadderAxis({"Charge", "gr"});
            QVERIFY(book.save());
        }
        const Run run =
            quorvel({"ladder.csv", QStringLiteral(QUORVEL_TEST_DATA_DIR "/analysis/demo-bfm.csv"),
                     "-o", "r.pdf"},
                    work.path());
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

    // 50 strings: several pages, each string's row and what is said of it
    // on one page, the table's header on every page.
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
                book.setNotes(notebook::contentKey(csv), i,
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
        for (const QString &page : pages.mid(1))
            QVERIFY(page.contains("95 % of mean"));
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
};

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
