// The analysis window's honest numbers on the offscreen platform: intervals
// and flagged shots in the shot table and the chart, shots taken out of a
// string's figures from a shot's menu and put back, labels, ladder values
// and notes typed in the table and kept in the notebook by the file's
// content, the ladder view, and the printable report of what is open.

#include "analysis/Uncertainty.h"
#include "analysisview/AnalysisWnd.h"
#include "analysisview/ChartArea.h"
#include "analysisview/LadderPage.h"
#include "platform/RecordingModalHost.h"
#include "shots/ShotFile.h"
#include "support/TableTyping.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScatterSeries>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using testsupport::ScopedWorkDir;

namespace
{

// Columns of the shot table.
enum {
    String = 2,
    Shots = 3,
    Mean = 4,
    MeanCi = 5,
    Sd = 6,
    SdCi = 7,
    Marked = 11,
    LadderValue = 16,
    Notes = 17
};

// A radar's string with two misreads, then three rungs of a charge ladder:
// 23.5 and 24.0 gr do not differ measurably, 24.5 gr is 28 fps faster.
const QList<double> kRadar = testsupport::radarWithMisreads();

QByteArray ladderCsv()
{
    using testsupport::ladderRung;
    return testsupport::shotCsv({kRadar, ladderRung(0), ladderRung(2), ladderRung(30)});
}

// ladderCsv() open in a window, in a working folder and data home of its own.
struct LadderWindow {
    ScopedWorkDir work;
    CAnalysisWnd window;

    LadderWindow()
    {
        work.writeFile("ladder.csv", ladderCsv());
        window.show();
    }
    [[nodiscard]] bool open() { return window.OpenFile(work.filePath("ladder.csv")); }
};

QString cell(const CAnalysisWnd &window, int row, int column)
{
    return testsupport::cellText(window.Table(CAnalysisWnd::ShotView), row, column);
}

void typeInto(CAnalysisWnd &window, int row, int column, const QString &text)
{
    testsupport::typeIntoCell(window.Table(CAnalysisWnd::ShotView), row, column, text);
}

// The action of a shot's menu whose text starts so; null when none.
QAction *menuAction(QMenu *menu, const QString &start)
{
    for (QAction *action : menu->actions()) {
        if (action->text().startsWith(start))
            return action;
    }
    return nullptr;
}

// The points of the chart's series of that name.
QList<QPointF> markedPoints(const CAnalysisWnd &window, const QString &name)
{
    for (QAbstractSeries *series : window.ChartView(CAnalysisWnd::ShotView)->chart()->series()) {
        auto *scatter = qobject_cast<QScatterSeries *>(series);
        if (scatter && scatter->name() == name)
            return scatter->points();
    }
    return {};
}

const QString kFlagged = QStringLiteral("Flagged by Grubbs' test (kept)");
const QString kLeftOut = QStringLiteral("Left out of the figures");

} // namespace

class TestStringNotes : public QObject
{
    Q_OBJECT

    platform::RecordingModalHost m_host;

private slots:
    void init()
    {
        m_host.clear();
        platform::setModalHost(&m_host);
    }
    void cleanup() { platform::setModalHost(nullptr); }

    // Both misreads are flagged and stay in the figures until the user takes
    // them out; the table and the chart show it, with the reasons.
    void flaggedShotsAndShotsTakenOut()
    {
        LadderWindow rig;
        QVERIFY(rig.open());
        CAnalysisWnd &window = rig.window;

        const analysis::StringFigures all = analysis::stringFigures(kRadar);
        QCOMPARE(cell(window, 0, Shots), QStringLiteral("10"));
        QCOMPARE(cell(window, 0, Mean), QString::number(*all.stats.mean, 'f', 1));
        QCOMPARE(cell(window, 0, MeanCi), QStringLiteral("%1 – %2")
                                              .arg(all.meanCi95->low, 0, 'f', 1)
                                              .arg(all.meanCi95->high, 0, 'f', 1));
        QVERIFY(!cell(window, 0, SdCi).isEmpty());
        QCOMPARE(cell(window, 0, Marked), QStringLiteral("shot 3 flagged; shot 6 flagged"));
        QCOMPARE(cell(window, 1, Marked), QString());
        QCOMPARE(markedPoints(window, kFlagged), QList<QPointF>({{3, 4399}, {6, 2011}}));

        // Right-clicked in the chart, a shot offers its menu.
        QChartView *view = window.ChartView(CAnalysisWnd::ShotView);
        QChart *chart = view->chart();
        const QPoint at = view->mapFromScene(
            chart->mapToScene(chart->mapToPosition({6, 2011}, chart->series().first())));
        emit view->customContextMenuRequested(at + QPoint(3, -2));
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(popup);
        QVERIFY(popup->title().startsWith(QStringLiteral("Shot 6: 2011.0 fps, flagged")));
        popup->close();

        // The 2011 taken out as a misread from its menu: nine shots, and the
        // 4399 still flagged among them.
        QScopedPointer<QMenu> menu(window.CreateShotMenu(0, 6, &window));
        QVERIFY(menu->title().startsWith(QStringLiteral("Shot 6: 2011.0 fps, flagged")));
        QAction *misread = menuAction(menu.data(), QStringLiteral("misread"));
        QVERIFY(misread);
        misread->trigger();
        const analysis::StringFigures kept = analysis::stringFigures(kRadar, {6});
        QCOMPARE(cell(window, 0, Shots), QStringLiteral("9"));
        QCOMPARE(cell(window, 0, Mean), QString::number(*kept.stats.mean, 'f', 1));
        QCOMPARE(cell(window, 0, Sd), QString::number(*kept.stats.sd, 'f', 1));
        QCOMPARE(cell(window, 0, Marked), QStringLiteral("shot 3 flagged; shot 6 out (misread)"));
        QVERIFY(
            testsupport::cellText(window.Table(CAnalysisWnd::ShotView), 0, Marked, Qt::ToolTipRole)
                .contains(QStringLiteral("Shot 6 (2011.0 fps) is left out of the figures: "
                                         "misread.")));
        QCOMPARE(markedPoints(window, kFlagged), QList<QPointF>({{3, 4399}}));
        QCOMPARE(markedPoints(window, kLeftOut), QList<QPointF>({{6, 2011}}));

        // A reason of the user's own words; cancelling the question leaves the shot in.
        menu.reset(window.CreateShotMenu(0, 3, &window));
        menuAction(menu.data(), QStringLiteral("other"))->trigger();
        QCOMPARE(m_host.textRequests.size(), 1);
        QCOMPARE(cell(window, 0, Shots), QStringLiteral("9"));
        m_host.queueTextAnswer(QStringLiteral("chronograph bumped"));
        menuAction(menu.data(), QStringLiteral("other"))->trigger();
        QCOMPARE(cell(window, 0, Shots), QStringLiteral("8"));
        QCOMPARE(window.StringNotes(0).reasonFor(3), QStringLiteral("chronograph bumped"));

        // Put back from its menu: the figures are those of nine shots again.
        menu.reset(window.CreateShotMenu(0, 3, &window));
        QVERIFY(menu->title().contains(QStringLiteral("left out (chronograph bumped)")));
        menuAction(menu.data(), QStringLiteral("&Put shot 3 back"))->trigger();
        QCOMPARE(cell(window, 0, Mean), QString::number(*kept.stats.mean, 'f', 1));

        // Refused: a shot that is not there, one out already, the last one kept.
        QVERIFY(!window.ExcludeShot(0, 11, QStringLiteral("flyer")));
        QVERIFY(!window.ExcludeShot(0, 6, QStringLiteral("flyer")));
        QCOMPARE(window.StringNotes(0).reasonFor(6), QStringLiteral("misread"));
        QVERIFY(m_host.boxes.isEmpty());
    }

    // The German Android file's second shot, 425.5 m/s among 470-488, is
    // flagged, and said in the file's own m/s in the metric view.
    void aSampleFilesMisreadIsFlagged()
    {
        ScopedWorkDir work;
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(QStringLiteral(QUORVEL_TEST_DATA_DIR "/samples/Shotview_a.csv")));
        window.SetUnitSystem(analysis::UnitSystem::Metric);
        QCOMPARE(cell(window, 0, Marked), QStringLiteral("shot 2 flagged"));
        QVERIFY(
            testsupport::cellText(window.Table(CAnalysisWnd::ShotView), 0, Marked, Qt::ToolTipRole)
                .startsWith(QStringLiteral("Shot 2 (425.50 m/s) is flagged")));
    }

    // Typed in the table, kept in the notebook by the file's content: a copy
    // of the file opened elsewhere, in another window, shows them.
    void notesAreKeptByTheFilesContent()
    {
        ScopedWorkDir work;
        work.writeFile("ladder.csv", ladderCsv());
        {
            CAnalysisWnd window;
            window.show();
            QVERIFY(window.OpenFile(work.filePath("ladder.csv")));
            typeInto(window, 1, String, QStringLiteral("23.5 gr H4350"));
            typeInto(window, 1, LadderValue, QStringLiteral("23.5"));
            typeInto(window, 1, Notes, QStringLiteral("cold barrel"));
            typeInto(window, 0, String, QStringLiteral("1")); // unchanged: no label
            QVERIFY(window.ExcludeShot(0, 6, QStringLiteral("misread")));
            QCOMPARE(cell(window, 1, String), QStringLiteral("23.5 gr H4350"));
            QCOMPARE(cell(window, 1, LadderValue), QStringLiteral("23.5"));
            QCOMPARE(window.StringNotes(0).label, QString());
        }
        QVERIFY(QDir().mkpath(work.filePath("elsewhere")));
        work.writeFile("elsewhere/copy.csv", ladderCsv());
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(work.filePath("elsewhere/copy.csv")));
        const notebook::StringNotes notes = window.StringNotes(1);
        QCOMPARE(notes.label, QStringLiteral("23.5 gr H4350"));
        QCOMPARE(notes.ladderValue, std::optional<double>(23.5));
        QCOMPARE(notes.notes, QStringLiteral("cold barrel"));
        QCOMPARE(cell(window, 0, Shots), QStringLiteral("9"));
        QCOMPARE(cell(window, 0, Marked), QStringLiteral("shot 3 flagged; shot 6 out (misread)"));
        QVERIFY(m_host.boxes.isEmpty());
    }

    // Ladder values typed quickly down the column with 35 strings open: each
    // value is typed, Enter and the down arrow pressed, the next typed, all
    // before the window has saved the one before. Every value is kept, as
    // typed, in the table and in the notebook, and ladder values are free:
    // 0 and below are values too, only a text that is no finite number is
    // refused.
    void ladderValuesTypedQuicklyAreAllKept()
    {
        constexpr int kStrings = 35;
        ScopedWorkDir work;
        QList<QList<double>> strings;
        for (int i = 0; i < kStrings; ++i)
            strings << testsupport::ladderRung(i);
        work.writeFile("many.csv", testsupport::shotCsv(strings));
        QStringList typed;
        for (int row = 0; row < kStrings; ++row)
            typed << QString::number(23.0 + row / 10.0, 'g', QLocale::FloatingPointShortest);
        typed[1] = QStringLiteral("-0.5");
        typed[2] = QStringLiteral("0");
        {
            CAnalysisWnd window;
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QVERIFY(window.OpenFile(work.filePath("many.csv")));
            QTableView *table = window.Table(CAnalysisWnd::ShotView);
            table->setFocus();
            testsupport::setCurrentCell(table, 0, LadderValue);
            // An editor's commit that comes after its editor closed (Enter,
            // then the arrow, before the window caught up) is no fault.
            QTest::failOnWarning(QRegularExpression(QStringLiteral("commitData")));
            for (int row = 0; row < kStrings; ++row) {
                // Keys go where the focus is, as the user's do: the first
                // opens the cell's editor.
                for (const QChar key : typed.at(row))
                    QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                if (row + 1 < kStrings)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            }
            // Only now do the commits and saves queued meanwhile run.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            for (int row = 0; row < kStrings; ++row) {
                QCOMPARE(cell(window, row, LadderValue), typed.at(row));
                QCOMPARE(window.StringNotes(row).ladderValue,
                         std::optional<double>(typed.at(row).toDouble()));
            }

            typeInto(window, 3, LadderValue, QStringLiteral("inf"));
            QCOMPARE(cell(window, 3, LadderValue), typed.at(3));
            QCOMPARE(window.statusBar()->currentMessage(),
                     QStringLiteral("Not taken: \"inf\" is not a number that can be measured; "
                                    "the cell keeps its value."));
        }
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(work.filePath("many.csv")));
        for (int row = 0; row < kStrings; ++row)
            QCOMPARE(cell(window, row, LadderValue), typed.at(row));
    }

    // A notebook that cannot be read is set aside and said; the window still
    // keeps what is typed from then on.
    void anUnreadableNotebookIsSetAsideAndSaid()
    {
        ScopedWorkDir work;
        const QString book = notebook::notebookPath();
        QVERIFY(QDir().mkpath(QFileInfo(book).path()));
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ \"format\": \"quorvel-notebook\", \"files\": [");
        file.close();
        work.writeFile("ladder.csv", ladderCsv());
        CAnalysisWnd window;
        window.show();
        QCOMPARE(m_host.boxes.size(), 1);
        QVERIFY2(m_host.boxes[0].text.contains(QStringLiteral("cannot be read")),
                 qPrintable(m_host.boxes[0].text));
        QCOMPARE(QDir(QFileInfo(book).path())
                     .entryList({QStringLiteral("notebook.json.unreadable-*")})
                     .size(),
                 1);
        QVERIFY(window.OpenFile(work.filePath("ladder.csv")));
        window.SetNotesText(1, QStringLiteral("kept"));
        QCOMPARE(notebook::Notebook().notes(shots::contentKey(ladderCsv()), 2).notes,
                 QStringLiteral("kept"));
    }

    // A notebook that cannot be written: the box gives the system's reason,
    // and the notes hold in the window.
    void aNotebookThatCannotBeWrittenSaysWhy()
    {
        ScopedWorkDir work;
        const testsupport::SmallDisk disk(1 << 20);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(disk.path())); // put back by work
        QCOMPARE(::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr,
                         MS_REMOUNT | MS_RDONLY, nullptr),
                 0);
        work.writeFile("ladder.csv", ladderCsv());
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(work.filePath("ladder.csv")));
        window.SetNotesText(1, QStringLiteral("kept here"));
        QCOMPARE(m_host.boxes.size(), 1);
        QVERIFY2(m_host.boxes[0].text.contains(QString::fromLocal8Bit(std::strerror(EROFS))),
                 qPrintable(m_host.boxes[0].text));
        QCOMPARE(window.StringNotes(1).notes, QStringLiteral("kept here"));
    }

    // The strings with a value as a ladder, its name chosen on the ladder
    // page; the report of what is open saved from the window.
    void ladderAndReport()
    {
        LadderWindow rig;
        QVERIFY(rig.open());
        CAnalysisWnd &window = rig.window;
        QVERIFY(!window.ChartArea(CAnalysisWnd::LadderView)->ChartShown());
        window.SetLadderValue(1, 23.5);
        window.SetLadderValue(2, 24.0);
        window.SetLadderValue(3, 24.5);
        QVERIFY(window.ExcludeShot(0, 6, QStringLiteral("misread")));

        window.ShowView(CAnalysisWnd::LadderView);
        CLadderPage *ladder = window.LadderPage();
        ladder->NameEdit()->setFocus();
        QTest::keyClicks(ladder->NameEdit(), QStringLiteral("Charge"));
        ladder->UnitEdit()->setFocus(); // the name is finished
        QTest::keyClicks(ladder->UnitEdit(), QStringLiteral("gr"));
        QTest::keyClick(ladder->UnitEdit(), Qt::Key_Return);
        QCOMPARE(window.LadderAxis().title(), QStringLiteral("Charge (gr)"));
        QCOMPARE(testsupport::headerText(window.Table(CAnalysisWnd::ShotView), LadderValue),
                 QStringLiteral("Charge (gr)"));
        QCOMPARE(notebook::Notebook().ladderAxis().title(), QStringLiteral("Charge (gr)"));

        QVERIFY(window.ChartArea(CAnalysisWnd::LadderView)->ChartShown());
        const QTableView *rungs = window.Table(CAnalysisWnd::LadderView);
        QCOMPARE(testsupport::rowCount(rungs), 3);
        QCOMPARE(testsupport::headerText(rungs, 0), QStringLiteral("Charge (gr)"));
        QCOMPARE(testsupport::cellText(rungs, 1, 6),
                 QStringLiteral("+2.0  (no measurable change)"));
        QCOMPARE(testsupport::cellText(rungs, 2, 6), QStringLiteral("+28.0"));
        QCOMPARE(window.LadderPage()->Ladder().flatStretches, (QList<std::pair<int, int>>{{0, 1}}));

        // "Save report...": the dialog is the window's, the PDF holds what is open.
        m_host.queueSaveAnswer(rig.work.filePath("loads.pdf"));
        window.findChild<QPushButton *>(QStringLiteral("saveReport"))->click();
        QCOMPARE(m_host.saveRequests.size(), 1);
        QCOMPARE(m_host.saveRequests[0].owner, &window);
        QVERIFY(rig.work.readFile("loads.pdf").startsWith("%PDF"));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Written: ") + rig.work.filePath("loads.pdf"));
        const QString pdf = testsupport::pdfPages(rig.work.filePath("loads.pdf")).join(' ');
        QVERIFY2(pdf.contains(QStringLiteral("Shot 6 (2011.0 fps) left out of the figures: "
                                             "misread.")),
                 qPrintable(pdf));
        QVERIFY(pdf.contains(QStringLiteral("Charge (gr)")));
        QVERIFY(pdf.contains(QStringLiteral("step +28.0 fps")));

        // The report is in the window's units.
        window.SetUnitSystem(analysis::UnitSystem::Metric);
        m_host.queueSaveAnswer(rig.work.filePath("metric.pdf"));
        window.findChild<QPushButton *>(QStringLiteral("saveReport"))->click();
        const QString metric = testsupport::pdfPages(rig.work.filePath("metric.pdf")).join(' ');
        QVERIFY2(metric.contains(QStringLiteral("Shot 6 (612.95 m/s) left out of the figures: "
                                                "misread.")),
                 qPrintable(metric));
        QVERIFY(metric.contains(QStringLiteral("Velocity (m/s)")));
        QVERIFY(metric.contains(QStringLiteral("step +8.53 m/s")));
        QVERIFY(!metric.contains(QStringLiteral("fps")));

        // A report that cannot be written says why.
        m_host.queueSaveAnswer(rig.work.filePath("no/such/folder/loads.pdf"));
        window.findChild<QPushButton *>(QStringLiteral("saveReport"))->click();
        QCOMPARE(m_host.boxes.size(), 1);
        QCOMPARE(m_host.boxes[0].text, QStringLiteral("Cannot write %1: No such file or directory")
                                           .arg(rig.work.filePath("no/such/folder/loads.pdf")));
    }
};

QTEST_MAIN(TestStringNotes)
#include "tst_stringnotes.moc"
