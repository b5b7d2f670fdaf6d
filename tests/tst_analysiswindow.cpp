// The analysis window on the offscreen platform: it opens a shot CSV file and
// a bow force CSV file written by downloads, shows their figures, switches
// units, takes a typed weight and speed, exports its table and saves its
// charts; and the main window offers it after a completed download.

#include "analysisview/AnalysisWnd.h"
#include "support/DownloadRig.h"

#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

using testsupport::ScopedWorkDir;

namespace
{
QString fixture(const char *name)
{
    return QStringLiteral(QUORVEL_TEST_DATA_DIR "/analysis/") + QLatin1String(name);
}

QString cell(const CAnalysisWnd &window, CAnalysisWnd::View view, int row, int column)
{
    const QTableWidgetItem *item = window.Table(view)->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

QString header(const CAnalysisWnd &window, CAnalysisWnd::View view, int column)
{
    return window.Table(view)->horizontalHeaderItem(column)->text();
}

// Columns as the tables show them.
enum { Mean = 4, Sd = 5, Projectile = 9, Energy = 10, PowerFactor = 12 };
enum {
    Peak = 3,
    FullDraw = 5,
    Holding = 6,
    Letoff = 7,
    Stored = 8,
    ArrowSpeed = 11,
    Efficiency = 13
};
} // namespace

class TestAnalysisWindow : public QObject
{
    Q_OBJECT

private slots:
    void showsTheFiguresOfBothFilesInEitherUnits()
    {
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QCOMPARE(window.CurrentView(), CAnalysisWnd::ShotView);
        // The demo's three strings; the second had an empty slot.
        QCOMPARE(window.Table(CAnalysisWnd::ShotView)->rowCount(), 3);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 1, 3), QStringLiteral("6"));
        QCOMPARE(header(window, CAnalysisWnd::ShotView, Mean), QStringLiteral("Mean (fps)"));
        const double meanFps = cell(window, CAnalysisWnd::ShotView, 0, Mean).toDouble();
        QVERIFY(meanFps > 286.0 && meanFps < 334.0);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, Energy), QString()); // no weight yet

        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        QCOMPARE(window.CurrentView(), CAnalysisWnd::BowView);
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, Peak), QStringLiteral("70.00"));
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, FullDraw), QStringLiteral("28.0"));
        QVERIFY(!cell(window, CAnalysisWnd::BowView, 0, Stored).isEmpty());

        window.SetUnitSystem(analysis::UnitSystem::Metric);
        QCOMPARE(header(window, CAnalysisWnd::ShotView, Mean), QStringLiteral("Mean (m/s)"));
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, Mean).toDouble(),
                 std::round(meanFps * 0.3048 * 100) / 100);
        QCOMPARE(header(window, CAnalysisWnd::BowView, Peak), QStringLiteral("Peak (kg)"));
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, Peak), QStringLiteral("31.75"));
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, FullDraw), QStringLiteral("71.1"));
        QCOMPARE(window.ChartView(CAnalysisWnd::BowView)
                     ->chart()
                     ->axes(Qt::Vertical)
                     .first()
                     ->titleText(),
                 QStringLiteral("Draw weight (kg)"));
    }

    // A weight typed in the table, in the units shown, gives the energy; a
    // string's mean becomes a bow's arrow speed.
    void typedWeightsAndSpeedsGiveEnergyAndEfficiency()
    {
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        window.SetUnitSystem(analysis::UnitSystem::Metric);
        window.Table(CAnalysisWnd::ShotView)->item(0, Projectile)->setText(QStringLiteral("25.92"));
        QCoreApplication::processEvents(); // the table is refilled after the edit
        window.SetUnitSystem(analysis::UnitSystem::Unit);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, Projectile), QStringLiteral("400.0"));
        const double mean = cell(window, CAnalysisWnd::ShotView, 0, Mean).toDouble();
        QVERIFY(qAbs(cell(window, CAnalysisWnd::ShotView, 0, PowerFactor).toDouble() - 0.4 * mean) <
                0.1);

        window.SetGrains(CAnalysisWnd::BowView, 0, 400.0);
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, Efficiency), QString());
        window.SetArrowSpeedFromString(0, 0);
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, ArrowSpeed),
                 cell(window, CAnalysisWnd::ShotView, 0, Mean));
        const double efficiency = cell(window, CAnalysisWnd::BowView, 0, Efficiency).toDouble();
        QVERIFY(efficiency > 0.0 && efficiency < 100.0);
    }

    void exportsTheTableAndSavesTheCharts()
    {
        ScopedWorkDir work;
        CAnalysisWnd window(400.0); // a weight from the settings
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        QVERIFY(!cell(window, CAnalysisWnd::ShotView, 0, Energy).isEmpty());

        QVERIFY(window.ExportTable(CAnalysisWnd::ShotView, work.filePath("table.csv")));
        const QList<QByteArray> lines = work.readFile("table.csv").split('\n');
        QVERIFY(lines[0].startsWith("File,String,Shots,Mean (fps),SD (fps)"));
        QVERIFY(lines[1].startsWith("demo-shots.csv,1,5,"));

        for (CAnalysisWnd::View view : {CAnalysisWnd::ShotView, CAnalysisWnd::BowView}) {
            QVERIFY(window.SaveChart(view, work.filePath("chart.png")));
            const QImage image(work.filePath("chart.png"));
            QVERIFY(!image.isNull());
            QCOMPARE(image.size(), window.ChartView(view)->size());
            QVERIFY(window.SaveChart(view, work.filePath("chart.svg")));
            const QByteArray svg = work.readFile("chart.svg");
            QVERIFY(svg.contains("<svg"));
            QVERIFY(svg.contains("</svg>"));
        }
    }

    void refusesAFileNoDownloadWrote()
    {
        ScopedWorkDir work;
        platform::RecordingModalHost host;
        platform::setModalHost(&host);
        work.writeFile("scores.csv", "name,score\r\nann,3\r\n");
        CAnalysisWnd window;
        QVERIFY(!window.OpenFile(work.filePath("scores.csv")));
        platform::setModalHost(nullptr);
        QCOMPARE(host.boxes.size(), 1);
        QVERIFY(
            host.boxes[0].text.contains(QStringLiteral("not a CSV file written by a download")));
        QCOMPARE(window.Table(CAnalysisWnd::ShotView)->rowCount(), 0);
    }

    // The offer appears after a completed download, opens its file, and goes
    // after a download that did not complete.
    void mainWindowOffersTheCompletedDownload()
    {
        testsupport::WindowRig rig;
        auto *offer = rig.dialog->findChild<QLabel *>(QStringLiteral("analyzeOffer"));
        QVERIFY(offer);
        QVERIFY(offer->isHidden());
        rig.downloadBfm();
        QVERIFY(!offer->isHidden());
        QCOMPARE(offer->focusPolicy(), Qt::NoFocus);
        rig.dialog->OnSysCommand(IDM_ANALYSIS, 0);
        auto *window = rig.dialog->findChild<CAnalysisWnd *>();
        QVERIFY(window);
        QCOMPARE(window->Table(CAnalysisWnd::BowView)->rowCount(), 1);

        sim::Faults off;
        off.noEnqAnswer = true;
        rig.unit.setFaults(off);
        rig.retrieveShots();
        QVERIFY(offer->isHidden());
    }
};

QTEST_MAIN(TestAnalysisWindow)
#include "tst_analysiswindow.moc"
