// The analysis window on the offscreen platform: it opens a shot CSV file and
// a bow force CSV file written by downloads, and other chronographs' files
// chosen or dropped on it, shows their figures beside what the devices say, switches
// units, takes a typed weight and speed, exports its table and saves its
// charts, with a bow's storage factor, hysteresis, stiffness and the
// virtual mass of its arrows; the main window offers it after a completed download; and its
// History tab lists the archive, opens, exports and deletes downloads.

#include "analysis/BowDesign.h"
#include "analysis/NumberText.h"
#include "analysis/ShotStatistics.h"
#include "analysis/VirtualMass.h"
#include "analysisview/AnalysisWnd.h"
#include "analysisview/BowForcePage.h"
#include "analysisview/ChartArea.h"
#include "analysisview/ChartLegend.h"
#include "archive/DownloadArchive.h"
#include "importers/Reader.h"
#include "importers/TextInput.h"
#include "platform/Interruption.h"
#include "support/ArchiveRecords.h"
#include "support/DownloadRig.h"
#include "support/TableTyping.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using testsupport::ScopedWorkDir;

namespace
{
QString fixture(const char *name)
{
    return QStringLiteral(QUORVEL_TEST_DATA_DIR "/analysis/") + QLatin1String(name);
}

QString sample(const char *name)
{
    return QStringLiteral(QUORVEL_TEST_DATA_DIR "/samples/") + QLatin1String(name);
}

// Files dropped on the window as a file manager drops them.
void dropFiles(CAnalysisWnd &window, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

QString cell(const CAnalysisWnd &window, CAnalysisWnd::View view, int row, int column)
{
    return testsupport::cellText(window.Table(view), row, column);
}

QString header(const CAnalysisWnd &window, CAnalysisWnd::View view, int column)
{
    return testsupport::headerText(window.Table(view), column);
}

int columnNamed(const CAnalysisWnd &window, CAnalysisWnd::View view, const QString &name)
{
    for (int column = 0; column < window.Table(view)->model()->columnCount(); ++column) {
        if (header(window, view, column) == name)
            return column;
    }
    return -1;
}

// The force curve itself among a bow chart's series: the one the legend names.
QLineSeries *namedCurve(QChart *chart)
{
    for (QAbstractSeries *series : chart->series()) {
        if (auto *line = qobject_cast<QLineSeries *>(series); line && !line->name().isEmpty())
            return line;
    }
    return nullptr;
}

// Columns as the tables show them.
enum {
    File = 1,
    String = 2,
    Shots = 3,
    Mean = 4,
    MeanCi = 5,
    Sd = 6,
    SdCi = 7,
    Marked = 11,
    Projectile = 12,
    Energy = 13,
    PowerFactor = 15,
    LadderValue = 16,
    Notes = 17,
    FromTheFile = 18
};
enum {
    Peak = 3,
    FullDraw = 5,
    Holding = 6,
    Letoff = 7,
    Stored = 8,
    ArrowSpeed = 11,
    Efficiency = 13
};

// Bow columns the window tests type into.
enum { BowArrow = 10 };

// The number cells the window tests type into, in every table.
enum NumberPlace { ShotProjectile, BowArrowWeight, BowArrowSpeed, FitArrowWeight, FitArrowSpeed };

QString status(const CAnalysisWnd &window)
{
    return window.statusBar()->currentMessage();
}

// Enough strings that a legend of one entry a line outgrows any chart.
constexpr int kManyStrings = 35;

// The texts of a chart that Qt Charts cut to fit ("..."), or that lie
// outside the view: its title, the axis titles and labels, the legend's
// entries, the marks' labels.
QStringList cutTexts(QChartView *view)
{
    QStringList cut;
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    for (QGraphicsItem *item : view->scene()->items()) {
        const auto *text = dynamic_cast<QGraphicsTextItem *>(item);
        if (!text || !text->isVisible() || text->toPlainText().isEmpty())
            continue;
        if (text->toPlainText().contains(QLatin1String("...")))
            cut << text->toPlainText();
        else if (!shown.contains(text->sceneBoundingRect()))
            cut << text->toPlainText() + QStringLiteral(" (outside)");
    }
    return cut;
}

// The entries of a legend that do not show whole in its width.
QStringList entriesCut(const CChartLegend *legend)
{
    QStringList cut;
    for (int i = 0; i < legend->count(); ++i) {
        if (legend->visualItemRect(legend->item(i)).right() >= legend->viewport()->width())
            cut << legend->item(i)->text();
    }
    return cut;
}

// Lets the window lay itself out and the charts place their parts.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// History columns.
enum { Kind = 1, BroughtIn = 2, Folder = 3 };

// An archive of the demo downloads in a data home of the test's own, and a
// modal host that answers the window's boxes.
struct HistoryRig {
    QTemporaryDir home;
    testsupport::ScopedEnvironment dataHome{"XDG_DATA_HOME", QFile::encodeName(home.path())};
    QString root = home.path() + QStringLiteral("/quorvel/downloads");
    QStringList folders = testsupport::writeDemoArchive(root);
    platform::RecordingModalHost host;
    CAnalysisWnd window;

    HistoryRig()
    {
        platform::setModalHost(&host);
        window.ShowHistory();
        window.show();
    }
    ~HistoryRig() { platform::setModalHost(nullptr); }

    QTreeWidget *list() const { return window.HistoryList(); }
    QPushButton *button(const char *name) const
    {
        return window.findChild<QPushButton *>(QLatin1String(name));
    }
    QStringList column(int column) const
    {
        QStringList texts;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            texts << list()->topLevelItem(i)->text(column);
        return texts;
    }
    // False when a row is not there.
    [[nodiscard]] bool select(const QList<int> &rows) const
    {
        list()->clearSelection();
        for (const int row : rows) {
            if (row >= list()->topLevelItemCount())
                return false;
            list()->topLevelItem(row)->setSelected(true);
        }
        return true;
    }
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
        QCOMPARE(testsupport::rowCount(window.Table(CAnalysisWnd::ShotView)), 3);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 1, 3), QStringLiteral("6"));
        QCOMPARE(header(window, CAnalysisWnd::ShotView, Mean), QStringLiteral("Mean (fps)"));
        const double meanFps = cell(window, CAnalysisWnd::ShotView, 0, Mean).toDouble();
        QVERIFY(meanFps > 286.0 && meanFps < 334.0);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, Energy), analysis::kNoFigure); // no weight yet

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
        QTableView *shots = window.Table(CAnalysisWnd::ShotView);
        QVERIFY(
            shots->model()->setData(shots->model()->index(0, Projectile), QStringLiteral("25.92")));
        QCoreApplication::processEvents(); // the table is refilled after the edit
        window.SetUnitSystem(analysis::UnitSystem::Unit);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, Projectile), QStringLiteral("400.0"));
        const double mean = cell(window, CAnalysisWnd::ShotView, 0, Mean).toDouble();
        QVERIFY(qAbs(cell(window, CAnalysisWnd::ShotView, 0, PowerFactor).toDouble() - 0.4 * mean) <
                0.1);

        window.SetGrains(CAnalysisWnd::BowView, 0, 400.0);
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, Efficiency), analysis::kNoFigure);
        window.SetArrowSpeedFromString(0, 0);
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, ArrowSpeed),
                 cell(window, CAnalysisWnd::ShotView, 0, Mean));
        // The speed put back as it shows stays the string's mean, unrounded.
        const BowCurveEntry fromMean = window.BowForcePage()->Entries().at(0);
        testsupport::typeIntoCell(window.Table(CAnalysisWnd::BowView), 0, ArrowSpeed,
                                  cell(window, CAnalysisWnd::BowView, 0, ArrowSpeed));
        QCOMPARE(window.BowForcePage()->Entries().at(0).fps, fromMean.fps);
        QCOMPARE(window.BowForcePage()->Entries().at(0).fpsSource, fromMean.fpsSource);
        const double efficiency = cell(window, CAnalysisWnd::BowView, 0, Efficiency).toDouble();
        QVERIFY(efficiency > 0.0 && efficiency < 100.0);
    }

    // Storage factor, hysteresis and where the let-down ends, in their own
    // columns; the stiffness of the draw under the curve; the loop hatched.
    void bowViewShowsTheBowDesignFigures()
    {
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        const auto design = [&](const char *name) {
            return cell(window, CAnalysisWnd::BowView, 0,
                        columnNamed(window, CAnalysisWnd::BowView, QLatin1String(name)));
        };
        const analysis::BfmCurve curve = *importers::readShotFile(fixture("demo-bfm.csv")).curve;
        const analysis::BowFigures bow = analysis::bowFigures(curve);
        QCOMPARE(design("Storage factor"),
                 QString::number(*analysis::storageFactor(curve, bow), 'f', 3));
        QCOMPARE(design("Hysteresis (%)"),
                 QString::number(analysis::hysteresis(curve, bow)->pct, 'f', 1));
        QCOMPARE(design("Let down to (in)"), QStringLiteral("27.5"));
        QCOMPARE(design("Virtual mass (gr)"), analysis::kNoFigure); // no arrows yet

        const QList<QAbstractSeries *> stiffness = window.StiffnessChartView()->chart()->series();
        QCOMPARE(stiffness.size(), 1);
        const auto *slopes = qobject_cast<QLineSeries *>(stiffness.first());
        QCOMPARE(slopes->count(), bow.fullDrawRow + 1); // every draw row
        QVERIFY(slopes->at(0).y() > 0.0);               // rising off the brace
        // The draw falls off the peak into the valley: the slope is least past the peak.
        const QList<QPointF> points = slopes->points();
        const auto least = std::min_element(points.cbegin(), points.cend(),
                                            [](QPointF a, QPointF b) { return a.y() < b.y(); });
        QVERIFY(least->y() < 0.0 && least->x() > bow.peakIn);

        int hatched = 0;
        for (QAbstractSeries *series : window.ChartView(CAnalysisWnd::BowView)->chart()->series()) {
            if (auto *area = qobject_cast<QAreaSeries *>(series))
                hatched += area->brush().style() == Qt::BDiagPattern;
        }
        QCOMPARE(hatched, 1);
    }

    void curvesCompareFromBraceAndNormalised_data()
    {
        QTest::addColumn<int>("axis");
        QTest::addColumn<bool>("normalised");
        QTest::addColumn<QString>("xTitle");
        QTest::addColumn<QString>("yTitle");
        QTest::addColumn<double>("firstX");
        QTest::addColumn<double>("peakY");
        // The demo bow is braced at 7 in and peaks at 70 lb.
        QTest::newRow("draw distance") << 0 << false << "Draw distance (in)"
                                       << "Draw weight (lb)" << 7.0 << 70.0;
        QTest::newRow("from brace") << 1 << false << "Distance from brace (in)"
                                    << "Draw weight (lb)" << 0.0 << 70.0;
        QTest::newRow("normalised") << 0 << true << "Draw distance (in)"
                                    << "Draw weight (% of peak)" << 7.0 << 100.0;
        QTest::newRow("from brace, normalised") << 1 << true << "Distance from brace (in)"
                                                << "Draw weight (% of peak)" << 0.0 << 100.0;
    }
    void curvesCompareFromBraceAndNormalised()
    {
        QFETCH(int, axis);
        QFETCH(bool, normalised);
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        window.findChild<QComboBox *>(QStringLiteral("bowAxis"))->setCurrentIndex(axis);
        window.findChild<QCheckBox *>(QStringLiteral("bowNormalised"))->setChecked(normalised);
        QChart *chart = window.ChartView(CAnalysisWnd::BowView)->chart();
        QTEST(chart->axes(Qt::Horizontal).first()->titleText(), "xTitle");
        QTEST(chart->axes(Qt::Vertical).first()->titleText(), "yTitle");
        QTEST(window.StiffnessChartView()->chart()->axes(Qt::Horizontal).first()->titleText(),
              "xTitle");
        const QLineSeries *curve = namedCurve(chart);
        QVERIFY(curve);
        QTEST(curve->at(0).x(), "firstX");
        double peak = 0.0;
        for (const QPointF &p : curve->points())
            peak = std::max(peak, p.y());
        QTEST(peak, "peakY");
    }

    // Arrows from strings' means and one typed: the fit over them in the
    // table, each arrow's efficiency and the predicted speed in the panel.
    void virtualMassFromStringsAndTypedArrows()
    {
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        const shots::ShotFile shots = importers::readShotFile(fixture("demo-shots.csv"));
        const auto mean = [&](int string) {
            return *analysis::stringStatistics(shots.strings[string].velocitiesFps()).mean;
        };
        window.AddFitArrowFromString(0, 300.0, 2); // the fastest string, the lightest arrow
        window.AddFitArrowFromString(0, 375.0, 0);
        CArrowFitPanel *panel = window.FitPanel();
        QTableView *arrows = panel->Table();
        QCOMPARE(testsupport::rowCount(arrows), 2);
        QVERIFY(testsupport::cellText(arrows, 0, 2).contains(QStringLiteral("string 3")));
        // A speed from a string's mean put back as it shows stays that mean.
        const QString fromMean = testsupport::cellText(arrows, 0, 1);
        testsupport::typeIntoCell(arrows, 0, 1, fromMean);
        QVERIFY(testsupport::cellText(arrows, 0, 2).contains(QStringLiteral("string 3")));
        QCOMPARE(window.BowForcePage()->Entries().at(0).fitArrows.at(0).fps,
                 std::optional(mean(2)));

        // A third arrow typed into the panel; the arrow chosen stays chosen.
        testsupport::setCurrentCell(arrows, 1, 0);
        window.findChild<QPushButton *>(QStringLiteral("addArrow"))->click();
        QCOMPARE(testsupport::rowCount(arrows), 3);
        QCOMPARE(arrows->currentIndex().row(), 1);
        testsupport::typeIntoCell(arrows, 2, 0, QStringLiteral("418"));
        testsupport::typeIntoCell(arrows, 2, 1, QStringLiteral("287.6"));

        const analysis::VirtualMassResult fit =
            analysis::fitVirtualMass({{300.0, mean(2)}, {375.0, mean(0)}, {418.0, 287.6}});
        QVERIFY(fit.fit);
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0,
                      columnNamed(window, CAnalysisWnd::BowView, "Virtual mass (gr)")),
                 QString::number(fit.fit->virtualMassGr, 'f', 1));
        const double stored =
            analysis::bowFigures(*importers::readShotFile(fixture("demo-bfm.csv")).curve)
                .storedEnergyFtLb;
        QCOMPARE(
            testsupport::cellText(arrows, 2, 4),
            QString::number(analysis::kineticEnergyFtLb(418.0, 287.6) / stored * 100.0, 'f', 1));

        auto *predict = window.findChild<QLineEdit *>(QStringLiteral("predictGrains"));
        predict->setText(QStringLiteral("400"));
        emit predict->editingFinished();
        QVERIFY2(panel->ResultText().contains(
                     QStringLiteral("an arrow of 400.0 gr flies at %1 fps")
                         .arg(QString::number(fit.fit->predictedFps(400.0), 'f', 1))),
                 qPrintable(panel->ResultText()));
        // A weight that is none is refused there too, and the one asked stays.
        predict->setText(QStringLiteral("1e300"));
        emit predict->editingFinished();
        QCOMPARE(predict->text(), QStringLiteral("400.0"));
        QCOMPARE(status(window), QStringLiteral("Not taken: 1e+300 gr is not a weight (0.1 to "
                                                "10000 gr); the cell keeps its value."));
        QVERIFY(panel->ResultText().contains(QStringLiteral("an arrow of 400.0 gr")));

        // Speeds rising with the weight: no fit, and the panel says why.
        window.SetFitArrows(0, {{300.0, 280.0, {}}, {400.0, 290.0, {}}});
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0,
                      columnNamed(window, CAnalysisWnd::BowView, "Virtual mass (gr)")),
                 analysis::kNoFigure);
        QVERIFY2(panel->ResultText().contains(QStringLiteral("speeds must fall")),
                 qPrintable(panel->ResultText()));

        // An arrow that would carry more than the bow stored is said, not shown.
        window.SetFitArrows(0, {{4000.0, 287.6, {}}, {5000.0, 250.0, {}}});
        QCOMPARE(testsupport::cellText(arrows, 0, 4), QStringLiteral("not possible"));
        QVERIFY(testsupport::cellText(arrows, 0, 4, Qt::ToolTipRole)
                    .contains(QStringLiteral("check the arrow weight")));
        QCOMPARE(testsupport::cellText(arrows, 0, 4, Qt::ForegroundRole),
                 QStringLiteral("#c00000"));
    }

    void exportsTheTableAndSavesTheCharts()
    {
        ScopedWorkDir work;
        CAnalysisWnd window(400.0); // a weight from the settings
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        QVERIFY(!cell(window, CAnalysisWnd::ShotView, 0, Energy).isEmpty());

        // Ladder values show as typed; an interval is written as two numbers.
        window.SetLadderValue(0, 24.0);
        window.SetLadderValue(1, 24.2);
        window.SetLadderValue(2, 23.125);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, LadderValue), QStringLiteral("24"));
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 1, LadderValue), QStringLiteral("24.2"));
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 2, LadderValue), QStringLiteral("23.125"));
        QCOMPARE(window.ExportTable(CAnalysisWnd::ShotView, work.filePath("table.csv")), QString());
        const QList<QByteArray> lines = work.readFile("table.csv").split('\n');
        QVERIFY2(lines[0].startsWith("File,String,Shots,Mean (fps),95 % of mean low (fps),"
                                     "95 % of mean high (fps),SD (fps),95 % of SD low (fps),"
                                     "95 % of SD high (fps),ES (fps)"),
                 lines[0].constData());
        QVERIFY(lines[1].startsWith("demo-shots.csv,1,5,"));
        const QStringList header = importers::cellsOf(QString::fromUtf8(lines[0].trimmed()));
        for (int row = 0; row < 3; ++row) {
            const QStringList fields =
                importers::cellsOf(QString::fromUtf8(lines[row + 1].trimmed()));
            QCOMPARE(fields.size(), header.size());
            const QStringList shown =
                cell(window, CAnalysisWnd::ShotView, row, MeanCi).split(QStringLiteral(" – "));
            QCOMPARE(fields[4], shown[0]); // after the file, string, shots and mean
            QCOMPARE(fields[5], shown[1]);
            bool low = false, high = false;
            QVERIFY(fields[4].toDouble(&low) < fields[5].toDouble(&high) && low && high);
            QCOMPARE(fields[header.indexOf(QStringLiteral("Ladder value"))],
                     QString::fromLatin1(row == 0   ? "24"
                                         : row == 1 ? "24.2"
                                                    : "23.125"));
        }
        QCOMPARE(window.ExportTable(CAnalysisWnd::LadderView, work.filePath("ladder.csv")),
                 QString());
        const QList<QByteArray> rungs = work.readFile("ladder.csv").split('\n');
        QVERIFY2(rungs[0].startsWith("Ladder value,String,Shots,Mean (fps),95 % of mean low (fps),"
                                     "95 % of mean high (fps),SD (fps)"),
                 rungs[0].constData());
        QVERIFY(rungs[1].startsWith("23.125,"));
        QVERIFY(rungs[2].startsWith("24,"));
        QVERIFY(rungs[3].startsWith("24.2,"));

        // The chart as shown, and beside it every entry of its legend whole.
        for (CAnalysisWnd::View view : {CAnalysisWnd::ShotView, CAnalysisWnd::BowView}) {
            window.ShowView(view);
            settle();
            const CChartLegend *legend = window.ChartArea(view)->Legend();
            QVERIFY(legend && legend->count() > 0);
            QCOMPARE(window.SaveChart(view, work.filePath("chart.png")), QString());
            const QImage image(work.filePath("chart.png"));
            QVERIFY(!image.isNull());
            const QSize chart = window.ChartView(view)->size();
            QCOMPARE(image.size(), QSize(chart.width() + legend->WholeSize().width(),
                                         std::max(chart.height(), legend->WholeSize().height())));
            QCOMPARE(window.SaveChart(view, work.filePath("chart.svg")), QString());
            const QByteArray svg = work.readFile("chart.svg");
            QVERIFY(svg.contains("<svg"));
            QVERIFY(svg.contains("</svg>"));
            for (const QString &entry : legend->Entries())
                QVERIFY2(svg.contains(entry.toHtmlEscaped().toUtf8()), qPrintable(entry));
        }

        // A link or a pipe at the name is refused with the reason; nothing
        // is written through it and nothing waits on the pipe.
        const QString link = work.filePath("link.csv");
        const QByteArray table = work.readFile("table.csv");
        QVERIFY(QFile::link(work.filePath("table.csv"), link));
        QCOMPARE(window.ExportTable(CAnalysisWnd::ShotView, link),
                 QStringLiteral("cannot write %1: it is a symbolic link").arg(link));
        QCOMPARE(work.readFile("table.csv"), table);
        const QString pipe = work.filePath("pipe.png");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QCOMPARE(window.SaveChart(CAnalysisWnd::ShotView, pipe),
                 QStringLiteral("cannot write %1: it is a named pipe, not a file").arg(pipe));
    }

    // The window fits a small screen (the offscreen one is 800 x 600); an
    // empty view says what to do instead of drawing empty axes.
    void fitsTheScreenAndSaysWhatToDoWhenEmpty()
    {
        CAnalysisWnd window;
        window.show();
        const QRect available = window.screen()->availableGeometry();
        QVERIFY2(window.frameGeometry().width() <= available.width() &&
                     window.frameGeometry().height() <= available.height(),
                 qPrintable(QStringLiteral("%1 x %2")
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
        for (const CAnalysisWnd::View view : {CAnalysisWnd::ShotView, CAnalysisWnd::BowView}) {
            QVERIFY(!window.ChartArea(view)->ChartShown());
            QVERIFY(window.ChartArea(view)->Hint()->text().contains(QStringLiteral("Open...")));
        }
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QVERIFY(window.ChartArea(CAnalysisWnd::ShotView)->ChartShown());
        QVERIFY(!window.ChartArea(CAnalysisWnd::BowView)->ChartShown());
        window.RemoveRows(CAnalysisWnd::ShotView, {0, 1, 2});
        QVERIFY(!window.ChartArea(CAnalysisWnd::ShotView)->ChartShown());
    }

    // At the sizes the window takes on a 1366 x 768 and on an 800 x 600
    // screen, with 35 strings (several of one label) and two bows, no chart
    // text is cut to "...", every control shows whole, and a picture of each
    // view is left for review.
    void fitsSmallScreensWithManyStrings_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366 x 768") << QSize(1350, 700);
        QTest::newRow("800 x 600") << QSize(784, 540);
    }
    void fitsSmallScreensWithManyStrings()
    {
        QFETCH(QSize, size);
        ScopedWorkDir work;
        QList<QList<double>> strings;
        for (int i = 0; i < kManyStrings; ++i)
            strings << testsupport::ladderRung(i * 3);
        work.writeFile("ladder.csv", testsupport::shotCsv(strings));
        QVERIFY(QFile::copy(fixture("demo-bfm.csv"), work.filePath("bow-a.csv")));
        QVERIFY(QFile::copy(fixture("demo-bfm.csv"), work.filePath("bow-b.csv")));
        CAnalysisWnd window(400.0);
        window.resize(size);
        window.show();
        QVERIFY(window.OpenFile(work.filePath("ladder.csv")));
        for (int row = 0; row < kManyStrings; ++row) {
            if (row % 5 == 0)
                window.SetLabel(row, QStringLiteral("H4350"));
            window.SetLadderValue(row, 23.0 + row * 0.1);
        }
        QVERIFY(window.OpenFile(work.filePath("bow-a.csv")));
        QVERIFY(window.OpenFile(work.filePath("bow-b.csv")));
        QCOMPARE(window.size(), size); // no least size larger than the screen

        const QString artifacts = qEnvironmentVariable("QUORVEL_TEST_ARTIFACTS");
        QStringList cut;
        for (const CAnalysisWnd::View view :
             {CAnalysisWnd::ShotView, CAnalysisWnd::BowView, CAnalysisWnd::LadderView}) {
            window.ShowView(view);
            settle();
            for (QChartView *chart : window.findChildren<QChartView *>()) {
                if (chart->isVisible() && !cutTexts(chart).isEmpty())
                    cut << chart->objectName() + QStringLiteral(": ") +
                               cutTexts(chart).join(QStringLiteral(" | "));
            }
            if (view == CAnalysisWnd::BowView) {
                // The stiffness under the force curve, on the same distances
                // to the pixel.
                const auto plotArea = [&](QChartView *chart) {
                    return chart->chart()->plotArea().translated(chart->mapTo(&window, QPoint()));
                };
                const QRectF force = plotArea(window.ChartView(CAnalysisWnd::BowView));
                const QRectF stiffness = plotArea(window.StiffnessChartView());
                QVERIFY2(qAbs(force.left() - stiffness.left()) < 1.0 &&
                             qAbs(force.right() - stiffness.right()) < 1.0,
                         qPrintable(QStringLiteral("%1-%2 over %3-%4")
                                        .arg(force.left())
                                        .arg(force.right())
                                        .arg(stiffness.left())
                                        .arg(stiffness.right())));
            }
            if (!artifacts.isEmpty())
                QVERIFY(window.grab().save(
                    QDir(artifacts).filePath(QStringLiteral("analysis-%1-%2x%3.png")
                                                 .arg(int(view))
                                                 .arg(size.width())
                                                 .arg(size.height()))));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));

        // Every string in the legend, each whole and told apart by its
        // number, even those of one label; the list scrolls to the last.
        window.ShowView(CAnalysisWnd::ShotView);
        settle();
        CChartLegend *legend = window.ChartArea(CAnalysisWnd::ShotView)->Legend();
        QVERIFY(legend && legend->isVisible());
        const QStringList entries = legend->Entries();
        QCOMPARE(entries.size(), kManyStrings);
        QCOMPARE(QSet<QString>(entries.begin(), entries.end()).size(), kManyStrings);
        QCOMPARE(entries.at(5), QStringLiteral("6: H4350, mean 2785.0 fps"));
        QCOMPARE(entries.at(6), QStringLiteral("7: ladder.csv string 7, mean 2788.0 fps"));
        QCOMPARE(legend->item(5)->toolTip(),
                 QStringLiteral("6: H4350 (ladder.csv string 6), mean 2785.0 fps"));
        QVERIFY(legend->verticalScrollBar()->maximum() > 0);
        legend->scrollToItem(legend->item(kManyStrings - 1));
        QVERIFY2(
            legend->viewport()->rect().contains(
                legend->visualItemRect(legend->item(kManyStrings - 1))),
            qPrintable(QStringLiteral("%1 x %2 in %3 x %4")
                           .arg(legend->visualItemRect(legend->item(kManyStrings - 1)).right())
                           .arg(legend->visualItemRect(legend->item(kManyStrings - 1)).bottom())
                           .arg(legend->viewport()->width())
                           .arg(legend->viewport()->height())));
        QCOMPARE(entriesCut(legend), QStringList());
        // A saved chart keeps them all.
        const QString saved =
            artifacts.isEmpty()
                ? work.filePath("chart.png")
                : QDir(artifacts).filePath(QStringLiteral("analysis-saved-%1x%2.png")
                                               .arg(size.width())
                                               .arg(size.height()));
        QCOMPARE(window.SaveChart(CAnalysisWnd::ShotView, saved), QString());
        QVERIFY(QImage(saved).height() >= kManyStrings * legend->fontMetrics().height());
        // No two strings share a colour.
        QSet<QRgb> colours;
        for (QAbstractSeries *series :
             window.ChartView(CAnalysisWnd::ShotView)->chart()->series()) {
            if (auto *line = qobject_cast<QLineSeries *>(series); line && !line->name().isEmpty())
                colours.insert(line->pen().color().rgb());
        }
        QCOMPARE(colours.size(), kManyStrings);
    }

    // A file already open is not added again; rows go with Delete, the
    // Remove button or the context menu's entry.
    void opensAFileOnceAndRemovesRows()
    {
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QTableView *table = window.Table(CAnalysisWnd::ShotView);
        QCOMPARE(testsupport::rowCount(table), 3);
        QCOMPARE(status(window), QStringLiteral("demo-shots.csv is open already."));

        testsupport::setCurrentCell(table, 0, 1);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(testsupport::rowCount(table), 2);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, 2), QStringLiteral("2"));
        testsupport::setCurrentCell(table, 1, 1);
        window.findChild<QPushButton *>(QStringLiteral("remove"))->click();
        QCOMPARE(testsupport::rowCount(table), 1);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, 2), QStringLiteral("2"));

        // Opened again, the strings taken out come back, once.
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QCOMPARE(testsupport::rowCount(table), 3);

        // A file written again under the same name (a new download) opens
        // beside the old figures.
        ScopedWorkDir work;
        work.writeFile("shots.csv", "STRING 01\r\nSHOT,VELOCITY\r\n1,300.0\r\n");
        QVERIFY(window.OpenFile(work.filePath("shots.csv")));
        work.writeFile("shots.csv", "STRING 01\r\nSHOT,VELOCITY\r\n1,310.0\r\n");
        QVERIFY(window.OpenFile(work.filePath("shots.csv")));
        QCOMPARE(testsupport::rowCount(table), 5);
        QVERIFY(window.OpenFile(work.filePath("shots.csv")));
        QCOMPARE(testsupport::rowCount(table), 5);
    }

    // What is typed into a number cell, in any of the window's tables, is
    // checked in the user's locale as it is typed, against the range of its
    // kind in the units shown; a text that is no usable number is refused
    // with the reason and the cell keeps its value.
    void numberCellsTakeOnlyUsableNumbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("place");
        QTest::addColumn<bool>("metric");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("problem"); // empty: taken
        QTest::addColumn<QString>("shown");   // the cell afterwards
        const auto row = [](const char *name, const char *locale, NumberPlace place, bool metric,
                            const QString &typed, const QString &problem, const char *shown) {
            QTest::newRow(name) << QString::fromLatin1(locale) << int(place) << metric << typed
                                << problem << QString::fromLatin1(shown);
        };
        const QString weights = QStringLiteral("gr is not a weight (0.1 to 10000 gr)");
        row("a number", "C", BowArrowWeight, false, "400.5", "", "400.5");
        row("decimal comma, German", "de_DE", BowArrowWeight, false, "400,5", "", "400.5");
        row("decimal point, German", "de_DE", BowArrowWeight, false, "400.5", "", "400.5");
        row("decimal comma, English", "en_US", BowArrowWeight, false, "400,5", "", "400.5");
        row("letters", "C", BowArrowWeight, false, "abc", "\"abc\" is not a number", "350.0");
        row("infinity", "C", BowArrowWeight, false, "inf",
            "\"inf\" is not a number that can be measured", "350.0");
        row("negative", "de_DE", BowArrowWeight, false, "-5", "-5 " + weights, "350.0");
        row("zero", "C", BowArrowWeight, false, "0", "0 " + weights, "350.0");
        row("absurd", "C", BowArrowWeight, false, "1e300", "1e+300 " + weights, "350.0");
        row("too fast", "C", BowArrowSpeed, false, "20000",
            "20000 fps is not a velocity (0.1 to 10000 fps)", "300.0");
        row("projectile too heavy", "C", ShotProjectile, false, "20000", "20000 " + weights,
            "350.0");
        row("metric, in range", "C", BowArrowWeight, true, "30", "", "30.00");
        row("metric, too heavy", "C", BowArrowWeight, true, "1000",
            "1000 g is not a weight (0.00647989 to 647.989 g)", "22.68");
        row("fit arrow, letters", "C", FitArrowWeight, false, "abc", "\"abc\" is not a number",
            "350.0");
        row("fit arrow, absurd", "C", FitArrowWeight, false, "1e300", "1e+300 " + weights, "350.0");
        row("fit arrow, a number", "C", FitArrowWeight, false, "425", "", "425.0");
        row("fit speed, typographic minus", "C", FitArrowSpeed, false, "−350",
            "-350 fps is not a velocity (0.1 to 10000 fps)", "300.0");
        row("fit speed, metric", "C", FitArrowSpeed, true, "3500",
            "3500 m/s is not a velocity (0.03048 to 3048 m/s)", "91.44");
    }
    void numberCellsTakeOnlyUsableNumbers()
    {
        QFETCH(QString, locale);
        QFETCH(int, place);
        QFETCH(bool, metric);
        QFETCH(QString, typed);
        QFETCH(QString, problem);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        CAnalysisWnd window(350.0);
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        window.SetArrowSpeed(0, 300.0);
        window.SetFitArrows(0, {{350.0, 300.0, {}}});
        if (metric)
            window.SetUnitSystem(analysis::UnitSystem::Metric);
        const auto [table, column] = [&]() -> std::pair<QTableView *, int> {
            switch (NumberPlace(place)) {
            case ShotProjectile:
                window.ShowView(CAnalysisWnd::ShotView);
                return {window.Table(CAnalysisWnd::ShotView), Projectile};
            case BowArrowWeight:
                return {window.Table(CAnalysisWnd::BowView), BowArrow};
            case BowArrowSpeed:
                return {window.Table(CAnalysisWnd::BowView), ArrowSpeed};
            case FitArrowWeight:
                return {window.FitPanel()->Table(), 0};
            case FitArrowSpeed:
                return {window.FitPanel()->Table(), 1};
            }
            return {nullptr, 0};
        }();
        QString whileTyping;
        testsupport::typeIntoCell(table, 0, column, typed, [&] { whileTyping = status(window); });
        QCOMPARE(whileTyping, problem);
        QCOMPARE(testsupport::cellText(table, 0, column), shown);
        if (!problem.isEmpty())
            QCOMPARE(status(window),
                     QStringLiteral("Not taken: %1; the cell keeps its value.").arg(problem));
    }

    // The table shows each change at once; a cell being typed in keeps what
    // is typed while its row and the others change, and takes it on Enter.
    void aCellBeingTypedInKeepsItsTextWhileTheTableChanges()
    {
        ScopedWorkDir work; // strings of their own: the label goes into the notebook
        work.writeFile("typed.csv", testsupport::shotCsv({{2701.5, 2705.5}, {2690.5, 2693.5}}));
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(work.filePath("typed.csv")));
        QTableView *table = window.Table(CAnalysisWnd::ShotView);
        QString whileTyping;
        testsupport::typeIntoCell(table, 0, Projectile, QStringLiteral("155"), [&] {
            window.SetGrains(CAnalysisWnd::ShotView, 1, 300.0);
            window.SetLabel(0, QStringLiteral("H4350"));
            const auto *editor = table->viewport()->findChild<QLineEdit *>();
            whileTyping = editor ? editor->text() : QStringLiteral("<no editor>");
        });
        QCOMPARE(whileTyping, QStringLiteral("155"));
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, Projectile), QStringLiteral("155.0"));
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 1, Projectile), QStringLiteral("300.0"));
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, 2), QStringLiteral("H4350"));
    }

    // 4000 grains at 287.6 fps would carry more energy than the demo bow
    // stores: no efficiency figure, and the reason.
    void anImpossibleEfficiencyIsNotShownAsReal()
    {
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-bfm.csv")));
        window.SetGrains(CAnalysisWnd::BowView, 0, 4000.0);
        window.SetArrowSpeed(0, 287.6);
        const QTableView *bows = window.Table(CAnalysisWnd::BowView);
        QCOMPARE(testsupport::cellText(bows, 0, Efficiency), QStringLiteral("not possible"));
        const QString tip = testsupport::cellText(bows, 0, Efficiency, Qt::ToolTipRole);
        QVERIFY2(tip.contains(QStringLiteral("855.6 % cannot be")) &&
                     tip.endsWith(QStringLiteral("check the arrow weight and speed")),
                 qPrintable(tip));
        window.SetGrains(CAnalysisWnd::BowView, 0, 400.0);
        QCOMPARE(cell(window, CAnalysisWnd::BowView, 0, Efficiency), QStringLiteral("85.6"));
    }

    // The save dialogs open over the analysis window, and its status bar
    // says what was written.
    void savesOverTheAnalysisWindowAndSaysSo_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::newRow("table") << "Export &table..."
                               << "table.csv";
        QTest::newRow("chart") << "Save &chart..."
                               << "chart.png";
    }
    void savesOverTheAnalysisWindowAndSaysSo()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        ScopedWorkDir work;
        platform::RecordingModalHost host;
        platform::setModalHost(&host);
        const auto restore = qScopeGuard([] { platform::setModalHost(nullptr); });
        CAnalysisWnd window;
        window.show();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        host.queueSaveAnswer(work.filePath(name));
        const QList<QPushButton *> buttons = window.findChildren<QPushButton *>();
        const auto found = std::find_if(buttons.begin(), buttons.end(),
                                        [&](QPushButton *b) { return b->text() == button; });
        QVERIFY(found != buttons.end());
        (*found)->click();
        QCOMPARE(host.saveRequests.size(), 1);
        QCOMPARE(host.saveRequests[0].owner, &window);
        QVERIFY(QFileInfo(work.filePath(name)).size() > 0);
        QCOMPARE(status(window), QStringLiteral("Written: ") + work.filePath(name));
        QVERIFY(host.boxes.isEmpty());
    }

    // What cannot be read is refused at once; a large file reads off the
    // window's thread, and a signal (or closing the window) stops it.
    void readsOnlyFilesAndStopsOnASignal()
    {
        ScopedWorkDir work;
        platform::RecordingModalHost host;
        platform::setModalHost(&host);
        const auto restore = qScopeGuard([] { platform::setModalHost(nullptr); });
        QVERIFY(::mkfifo(QFile::encodeName(work.filePath("pipe.csv")).constData(), 0600) == 0);
        CAnalysisWnd window;
        window.show();
        QVERIFY(!window.OpenFile(work.filePath("pipe.csv")));
        QCOMPARE(host.boxes.size(), 1);
        QVERIFY2(host.boxes[0].text.endsWith(
                     QStringLiteral("pipe.csv cannot be read: it is a named pipe, not a file")),
                 qPrintable(host.boxes[0].text));

        work.writeFile("large.csv", "STRING 01\r\nSHOT,VELOCITY\r\n" +
                                        QByteArray("1,300.0\r\n").repeated(6000000));
        // Runs only if the window's thread is free while the file reads.
        QTimer::singleShot(0, [] { platform::requestInterrupt(SIGTERM); });
        const bool opened = window.OpenFile(work.filePath("large.csv"));
        platform::resetInterruptForTesting();
        QVERIFY(!opened);
        QCOMPARE(testsupport::rowCount(window.Table(CAnalysisWnd::ShotView)), 0);
        QCOMPARE(host.boxes.size(), 1); // stopped, not refused

        // Closed, the window still opens a file before it shows again (as
        // "Analyze this download..." does).
        window.hide();
        QVERIFY(window.OpenFile(fixture("demo-shots.csv")));
        QCOMPARE(testsupport::rowCount(window.Table(CAnalysisWnd::ShotView)), 3);
    }

    // One file of each format dropped at once: a row per string with its
    // label, file and format, the device's figures beside Quorvel's; a file
    // in m/s shows its own figures when the window is metric.
    void opensEveryFormatAtOnce()
    {
        platform::RecordingModalHost host;
        platform::setModalHost(&host);
        CAnalysisWnd window;
        window.show();
        dropFiles(window, {sample("Shotview_i.csv"), sample("Shotview_a.csv"),
                           sample("SR0087 Report.csv"), sample("magnetospeed-20190624.CSV"),
                           sample("two-box-list.csv"), sample("SM_shotslog_Jan_26.csv"),
                           fixture("demo-shots.csv"), sample("Shotview_i.xlsx"),
                           sample("Shotview_a.xls"), sample("06-18-2024_15-47-11.fit")});
        platform::setModalHost(nullptr);
        QCOMPARE(host.boxes.size(), 0);
        QCOMPARE(testsupport::rowCount(window.Table(CAnalysisWnd::ShotView)),
                 1 + 1 + 1 + 4 + 1 + 2 + 3 + 14 + 7 + 1);
        const auto shot = CAnalysisWnd::ShotView;
        QCOMPARE(cell(window, shot, 0, File),
                 QStringLiteral("Shotview_i.csv (Garmin Xero / ShotView CSV)"));
        QCOMPARE(cell(window, shot, 0, String), QStringLiteral("105 hybrid 31.0gt"));
        QCOMPARE(cell(window, shot, 0, Sd), QStringLiteral("8.7"));
        QVERIFY2(cell(window, shot, 0, FromTheFile)
                     .startsWith(QStringLiteral(
                         "Device: mean 2794.3, SD 8.5, ES 31.7 fps; its SD divides by "
                         "n (population SD)")),
                 qPrintable(cell(window, shot, 0, FromTheFile)));
        QCOMPARE(cell(window, shot, 2, String), QStringLiteral("Series 0087"));
        QCOMPARE(cell(window, shot, 2, File),
                 QStringLiteral("SR0087 Report.csv (LabRadar series report)"));
        QCOMPARE(cell(window, shot, 3, String), QStringLiteral("Series 15"));
        QCOMPARE(cell(window, shot, 7, Shots), QStringLiteral("75"));
        QCOMPARE(cell(window, shot, 8, String), QStringLiteral("real 50"));
        QVERIFY(
            cell(window, shot, 8, FromTheFile).contains(QStringLiteral("2 sighter(s) left out")));
        // A download's own file as before: its file name and string number.
        QCOMPARE(cell(window, shot, 10, File), QStringLiteral("demo-shots.csv"));
        QCOMPARE(cell(window, shot, 10, String), QStringLiteral("1"));
        // The workbooks a row per session, the FIT file its one session.
        QCOMPARE(cell(window, shot, 13, File),
                 QStringLiteral("Shotview_i.xlsx (ShotView workbook (.xlsx))"));
        QCOMPARE(cell(window, shot, 13, Shots), QStringLiteral("77"));
        QCOMPARE(cell(window, shot, 14, Shots), QStringLiteral("20"));
        QCOMPARE(cell(window, shot, 27, File),
                 QStringLiteral("Shotview_a.xls (ShotView workbook (.xls))"));
        QCOMPARE(cell(window, shot, 28, Shots), QStringLiteral("10"));
        QCOMPARE(cell(window, shot, 28, Mean), cell(window, shot, 1, Mean));
        QCOMPARE(cell(window, shot, 34, File),
                 QStringLiteral("06-18-2024_15-47-11.fit (Garmin Xero FIT session)"));
        QCOMPARE(cell(window, shot, 34, Shots), QStringLiteral("10"));
        // The German ShotView file states its projectile: energy at once.
        QVERIFY(!cell(window, shot, 1, Energy).isEmpty());

        window.SetUnitSystem(analysis::UnitSystem::Metric);
        QCOMPARE(cell(window, shot, 1, Mean), QStringLiteral("474.13"));
        QVERIFY(cell(window, shot, 1, FromTheFile)
                    .startsWith(QStringLiteral("Device: mean 474.10, SD 17.10, ES 62.80 m/s")));
    }

    void openAsksForFilesThroughTheHost()
    {
        platform::RecordingModalHost host;
        platform::setModalHost(&host);
        CAnalysisWnd window;
        host.queueOpenAnswer({sample("SR0090 Report.csv"), sample("two-box-list.csv")});
        QPushButton *open = nullptr;
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("&Open..."))
                open = button;
        }
        QVERIFY(open);
        open->click();
        platform::setModalHost(nullptr);
        QCOMPARE(host.openRequests.size(), 1);
        QCOMPARE(testsupport::rowCount(window.Table(CAnalysisWnd::ShotView)), 2);
        QCOMPARE(cell(window, CAnalysisWnd::ShotView, 0, Mean), QStringLiteral("2774.4"));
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
            host.boxes[0].text.contains(QStringLiteral("is none of the formats Quorvel reads")));
        QVERIFY(host.boxes[0].text.contains(QStringLiteral("scores.csv")));
        QCOMPARE(testsupport::rowCount(window.Table(CAnalysisWnd::ShotView)), 0);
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
        // Beside the window's own button, clear of it.
        const auto *button = rig.dialog->findChild<QPushButton *>(QStringLiteral("analysis"));
        QVERIFY(!offer->geometry().intersects(button->geometry()));
        QVERIFY(offer->width() >= offer->sizeHint().width());
        const QString artifacts = qEnvironmentVariable("QUORVEL_TEST_ARTIFACTS");
        if (!artifacts.isEmpty())
            QVERIFY(rig.dialog->grab().save(
                QDir(artifacts).filePath(QStringLiteral("main-window-offer.png"))));
        rig.dialog->OnSysCommand(IDM_ANALYSIS, 0);
        auto *window = rig.dialog->findChild<CAnalysisWnd *>();
        QVERIFY(window);
        QCOMPARE(testsupport::rowCount(window->Table(CAnalysisWnd::BowView)), 1);

        sim::Faults off;
        off.noEnqAnswer = true;
        rig.unit.setFaults(off);
        rig.retrieveShots();
        QVERIFY(offer->isHidden());
    }

    // Every download with its summary, the damaged one greyed with its reason
    // and nothing but Delete for it; a download written while the window
    // is open shows when the tab is shown again.
    void historyListsTheArchive()
    {
        HistoryRig rig;
        QCOMPARE(rig.folders.size(), 4);
        QCOMPARE(rig.column(Kind),
                 QStringList({"Bow force", "Shot strings", "Shot strings", "Bow force"}));
        QCOMPARE(rig.column(BroughtIn),
                 QStringList({"215 samples, peak 70.00 lb", "3 strings, 15 shots",
                              "damaged: memory.bin has 100 bytes, not 8192",
                              "no CSV file, incomplete"}));
        QCOMPARE(rig.column(Folder),
                 QStringList({"20261217T084612Z-bfm", "20261217T084512Z-shots",
                              "20261216T084512Z-shots", "20261214T084512Z-bfm"}));
        const QTreeWidgetItem *damaged = rig.list()->topLevelItem(2);
        QCOMPARE(damaged->foreground(BroughtIn).color(),
                 rig.window.palette().color(QPalette::Disabled, QPalette::Text));
        QCOMPARE(damaged->toolTip(BroughtIn), QStringLiteral("memory.bin has 100 bytes, not 8192"));

        const auto enabled = [&] {
            return QList<bool>{rig.button("historyOpen")->isEnabled(),
                               rig.button("historyExport")->isEnabled(),
                               rig.button("historyDelete")->isEnabled()};
        };
        QVERIFY(rig.select({2}));
        QCOMPARE(enabled(), QList<bool>({false, false, true}));
        QVERIFY(rig.select({3})); // no CSV file to open, but a log to export
        QCOMPARE(enabled(), QList<bool>({false, true, true}));
        QVERIFY(rig.select({0, 1}));
        QCOMPARE(enabled(), QList<bool>({true, false, true}));
        QVERIFY(rig.select({1}));
        const QString details =
            rig.window.findChild<QPlainTextEdit *>(QStringLiteral("historyDetails"))->toPlainText();
        QVERIFY2(details.contains(QStringLiteral("Port       /dev/ttyUSB0")), qPrintable(details));
        QVERIFY(details.contains(QStringLiteral("Exchange   2 sent, 3 received, 0 failed")));
        QVERIFY(details.contains(QStringLiteral("Memory     8192 of 8192 bytes arrived")));

        archive::DownloadArchive(rig.root).write(
            testsupport::demoRecord("shots", QDateTime(QDate(2026, 12, 18), QTime(7, 0), Qt::UTC)));
        rig.window.ShowView(CAnalysisWnd::ShotView);
        rig.window.ShowHistory();
        QCOMPARE(rig.list()->topLevelItemCount(), 5);
        QCOMPARE(rig.column(Folder).first(), QStringLiteral("20261218T070000Z-shots"));
        QCOMPARE(rig.column(Folder)[2], QStringLiteral("20261217T084512Z-shots"));
        QVERIFY(rig.list()->topLevelItem(2)->isSelected()); // the selection stays
    }

    // Two shot downloads open as one table and chart, each named by its
    // file and date; the bow force download beside them opens in its view.
    void historyOpensDownloadsForComparison()
    {
        HistoryRig rig;
        archive::DownloadArchive(rig.root).write(
            testsupport::demoRecord("shots", QDateTime(QDate(2026, 12, 10), QTime(7, 0), Qt::UTC)));
        rig.window.ShowHistory();
        QVERIFY(rig.select({0, 1, 4}));
        rig.button("historyOpen")->click();
        QVERIFY(rig.host.boxes.isEmpty());
        QCOMPARE(testsupport::rowCount(rig.window.Table(CAnalysisWnd::ShotView)), 6);
        QCOMPARE(testsupport::rowCount(rig.window.Table(CAnalysisWnd::BowView)), 1);
        const QString first = cell(rig.window, CAnalysisWnd::ShotView, 0, 1);
        const QString last = cell(rig.window, CAnalysisWnd::ShotView, 5, 1);
        QVERIFY2(first.startsWith(QStringLiteral("shots-demo.csv, 2026-12-1")), qPrintable(first));
        QVERIFY2(last.startsWith(QStringLiteral("shots-demo.csv, 2026-12-1")), qPrintable(last));
        QVERIFY(first != last);
        int named = 0; // one legend entry per string, both downloads' strings in one chart
        for (const QAbstractSeries *series :
             rig.window.ChartView(CAnalysisWnd::ShotView)->chart()->series())
            named += !series->name().isEmpty();
        QCOMPARE(named, 6);
        // Each legend entry tells its string apart from the others, whole:
        // one a line, in a legend as wide as the longest name.
        rig.window.resize(1100, 760);
        rig.window.ShowView(CAnalysisWnd::ShotView);
        settle();
        const CChartLegend *legend = rig.window.ChartArea(CAnalysisWnd::ShotView)->Legend();
        const QStringList entries = legend->Entries();
        QCOMPARE(QSet<QString>(entries.begin(), entries.end()).size(), 6);
        QCOMPARE(entriesCut(legend), QStringList());
        QCOMPARE(cell(rig.window, CAnalysisWnd::BowView, 0, Peak), QStringLiteral("70.00"));
    }

    // A download already open is not added again; one that ended before
    // any CSV data was written says so rather than call its file no CSV file.
    void historyOpensEachDownloadOnceAndTellsWhatBecameOfIt()
    {
        HistoryRig rig;
        QVERIFY(rig.select({1}));
        rig.button("historyOpen")->click();
        rig.button("historyOpen")->click();
        QCOMPARE(testsupport::rowCount(rig.window.Table(CAnalysisWnd::ShotView)), 3);
        QVERIFY2(status(rig.window).endsWith(QStringLiteral(" is open already.")),
                 qPrintable(status(rig.window)));

        archive::DownloadRecord failed =
            testsupport::demoRecord("shots", QDateTime(QDate(2026, 12, 18), QTime(7, 0), Qt::UTC));
        failed.complete = false;
        failed.csv = QByteArray();
        archive::DownloadArchive(rig.root).write(failed);
        rig.window.ShowHistory();
        QVERIFY(rig.select({0}));
        QVERIFY(!rig.window.OpenArchived(
            {rig.list()->topLevelItem(0)->data(0, Qt::UserRole).toString()}));
        QCOMPARE(rig.host.boxes.size(), 1);
        QVERIFY2(rig.host.boxes[0].text.endsWith(
                     QStringLiteral("ended early: no CSV data was written.")),
                 qPrintable(rig.host.boxes[0].text));
        QCOMPARE(rig.host.boxes[0].window, &rig.window);
    }

    // In metric units the list gives the peak weight in kg; a complete
    // download that read only the memory in use does not read as a loss.
    void historySpeaksTheUnitsShownAndCompleteDownloadsReadComplete()
    {
        HistoryRig rig;
        rig.window.SetUnitSystem(analysis::UnitSystem::Metric);
        QCOMPARE(rig.column(BroughtIn).first(), QStringLiteral("215 samples, peak 31.75 kg"));
        QVERIFY(rig.select({0}));
        const QString details =
            rig.window.findChild<QPlainTextEdit *>(QStringLiteral("historyDetails"))->toPlainText();
        QVERIFY2(details.contains(QStringLiteral("Brought in 215 samples, peak 31.75 kg")),
                 qPrintable(details));

        archive::DownloadRecord small =
            testsupport::demoRecord("shots", QDateTime(QDate(2026, 12, 18), QTime(7, 0), Qt::UTC));
        small.arrived.fill(false);
        for (int i = 0; i < 146; ++i)
            small.arrived.setBit(i);
        QVERIFY(small.complete);
        archive::DownloadArchive(rig.root).write(small);
        rig.window.ShowHistory();
        QVERIFY(rig.select({0}));
        const QString memory =
            rig.window.findChild<QPlainTextEdit *>(QStringLiteral("historyDetails"))->toPlainText();
        QVERIFY2(
            memory.contains(QStringLiteral("Memory     146 bytes arrived: all the download "
                                           "asked for, the part of the unit's 8192 bytes in use")),
            qPrintable(memory));
    }

    // The files come back byte for byte; files already there are replaced
    // only after a Yes.
    void historyExportsTheFilesAsWritten()
    {
        HistoryRig rig;
        const archive::DownloadRecord record = testsupport::demoRecord(
            "shots", QDateTime(QDate(2026, 12, 17), QTime(8, 45, 12), Qt::UTC));
        ScopedWorkDir target;
        QVERIFY(rig.window.ExportArchived(rig.folders[1], target.path()));
        QVERIFY(rig.host.boxes.isEmpty());
        QStringList names = QDir(target.path()).entryList(QDir::Files);
        names.sort();
        QCOMPARE(names, QStringList({"shots-demo.csv", "shots.log", "shots.txt"}));
        QCOMPARE(target.readFile("shots.txt"), *record.report);
        QCOMPARE(target.readFile("shots.log"), *record.log);
        QCOMPARE(target.readFile("shots-demo.csv"), *record.csv);

        target.writeFile("shots.log", "edited");
        rig.host.queueBoxAnswer(platform::IDNO);
        QVERIFY(!rig.window.ExportArchived(rig.folders[1], target.path()));
        QCOMPARE(rig.host.boxes.size(), 1);
        QCOMPARE(rig.host.boxes[0].style, unsigned(platform::MB_YESNO | platform::MB_ICONQUESTION));
        QVERIFY2(rig.host.boxes[0].text.startsWith(
                     QStringLiteral("shots.txt, shots.log and shots-demo.csv already exist in ")),
                 qPrintable(rig.host.boxes[0].text));
        QCOMPARE(target.readFile("shots.log"), QByteArray("edited"));
        rig.host.queueBoxAnswer(platform::IDYES);
        QVERIFY(rig.window.ExportArchived(rig.folders[1], target.path()));
        QCOMPARE(target.readFile("shots.log"), *record.log);

        // A link at a file's name is replaced, never written through.
        ScopedWorkDir planted;
        QVERIFY(QDir(planted.path()).mkdir("elsewhere"));
        QVERIFY(
            QFile::link(planted.filePath("elsewhere/secret.txt"), planted.filePath("shots.txt")));
        rig.host.queueBoxAnswer(platform::IDYES);
        QVERIFY(rig.window.ExportArchived(rig.folders[1], planted.path()));
        QVERIFY(!QFileInfo::exists(planted.filePath("elsewhere/secret.txt")));
        QVERIFY(!QFileInfo(planted.filePath("shots.txt")).isSymLink());
        QCOMPARE(planted.readFile("shots.txt"), *record.report);

        // Of a download that ended early: what it wrote, the log.
        ScopedWorkDir early;
        QVERIFY(rig.window.ExportArchived(rig.folders[3], early.path()));
        QCOMPARE(QDir(early.path()).entryList(QDir::Files), QStringList({"bfm.log"}));
    }

    void historyDeletesAfterYes()
    {
        HistoryRig rig;
        QVERIFY(rig.select({1}));
        rig.host.queueBoxAnswer(platform::IDNO);
        rig.button("historyDelete")->click();
        QCOMPARE(rig.host.boxes.size(), 1);
        QCOMPARE(rig.host.boxes[0].owner, platform::BoxOwner::Window);
        QCOMPARE(rig.host.boxes[0].window, &rig.window);
        QCOMPARE(rig.host.boxes[0].buttons(), unsigned(platform::MB_YESNO));
        QVERIFY2(rig.host.boxes[0].text.startsWith(QStringLiteral("Delete the download of ")),
                 qPrintable(rig.host.boxes[0].text));
        QVERIFY(QFileInfo::exists(rig.folders[1]));
        QCOMPARE(rig.list()->topLevelItemCount(), 4);

        rig.host.queueBoxAnswer(platform::IDYES);
        rig.button("historyDelete")->click();
        QVERIFY(!QFileInfo::exists(rig.folders[1]));
        QCOMPARE(rig.column(Folder), QStringList({"20261217T084612Z-bfm", "20261216T084512Z-shots",
                                                  "20261214T084512Z-bfm"}));

        QVERIFY(rig.select({1, 2})); // a damaged folder goes too
        rig.button("historyDelete")->click();
        QCOMPARE(rig.host.boxes.last().text,
                 QStringLiteral("Delete these 2 downloads from the archive?"));
        QCOMPARE(rig.column(Folder), QStringList({"20261217T084612Z-bfm"}));
        // Nothing left but the one download and the record of what was found whole.
        QCOMPARE(QDir(rig.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".verified.json", "20261217T084612Z-bfm"}));
    }
};

QTEST_MAIN(TestAnalysisWindow)
#include "tst_analysiswindow.moc"
