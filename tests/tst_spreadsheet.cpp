// The in-process spreadsheet behind "Excel.Application": CSV reading, cell
// references, the chart export's call sequence through Invoke, chart
// galleries, the saved state, the window (its own per application, its
// .xlsx and PNG output, its questions on closing) - all on the offscreen
// platform, with the modal seam answering.

#include "export/spreadsheet/CellReference.h"
#include "export/spreadsheet/ChartRenderer.h"
#include "export/spreadsheet/CsvReader.h"
#include "export/spreadsheet/ExcelObjectModel.h"
#include "export/spreadsheet/SpreadsheetApplication.h"
#include "export/spreadsheet/SpreadsheetServer.h"
#include "export/spreadsheet/SpreadsheetWindow.h"
#include "export/spreadsheet/Workbook.h"
#include "export/spreadsheet/WorkbookView.h"
#include "platform/Automation.h"
#include "platform/RecordingModalHost.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QAreaSeries>
#include <QBarSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QHorizontalPercentBarSeries>
#include <QImage>
#include <QLineSeries>
#include <QProcess>
#include <QRandomGenerator>
#include <QScatterSeries>
#include <QSplineSeries>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <cmath>

using namespace automation;
using namespace spreadsheet;
namespace dispid = excel::dispid;

// Qt Test suite that drives the spreadsheet server through the same dispatch calls a client makes,
// then checks the workbook model, the drawn charts, the window state and the files written.
// openCsv and then chartBfm replay the chart export's calls on one ExcelHolders set, so chartBfm
// needs the book and first sheet that openCsv attached. Before each test, init writes a fresh
// 57-sample curve CSV into the shared temporary directory and empties the recording modal host,
// and cleanup deletes every window. The host, installed once in initTestCase, hands out queued
// answers and records each box and save request. CellValue is declared a metatype so it can travel
// in QFETCH data columns.
Q_DECLARE_METATYPE(CellValue)

namespace
{

// Chart title passed to the wizard in chartBfm and looked for again in the model, the drawn chart
// and the saved chart XML.
const QString Title = QStringLiteral("Bow Force Measurement");
const QString DistanceTitle = QStringLiteral("Distance (inches)");
const QString WeightTitle = QStringLiteral("Weight (pounds)");

// A bow force curve as the BFM download writes it: a header row, the
// baseline and one row per sample, each 0.1 inch further on.
struct BfmCurve {
    // With 57 samples each vector holds 58 values, the baseline first; index i belongs to sheet
    // row i + 2.
    std::vector<double> distances; // rows 2 and on
    std::vector<double> weights;
    // The file bytes: header, baseline and sample rows, each ending in CRLF.
    QByteArray csv;
};

// Builds the CSV text and the numbers a reader should take from it in one pass, so the checks
// compare against exactly what was written.
BfmCurve bfmCurve(int samples)
{
    BfmCurve curve;
    curve.csv = "Distance, Weight, Notes\r\n";
    // Distance grows by repeated addition of 0.1, so it drifts off exact tenths; that is why the
    // expected values below are re-read from printed text.
    double distance = 28.0;
    // The %5.1f and %5.2f widths pad with leading blanks, which the reader must trim before taking
    // the number.
    curve.csv += QString::asprintf("%5.1f, %5.2f, Baseline\r\n", distance, 0.0).toLatin1();
    curve.distances.push_back(distance);
    curve.weights.push_back(0.0);
    // With 57 samples the file has 1 header, 1 baseline and 57 sample rows, 59 rows in all, the
    // lastRow the tests pass to chartBfm.
    for (int i = 1; i <= samples; ++i) {
        distance += 0.1;
        // Rising to the peak, holding, then the let-off of a compound bow.
        const double weight = i <= 35   ? 55.0 * std::sin(M_PI / 2 * i / 35.0)
                              : i <= 45 ? 55.0
                                        : 55.0 - (i - 45) * 3.5;
        // Worked values: i = 1 gives 55 sin(pi/70), about 2.47; i = 35 reaches 55.00; i = 57 falls
        // to 55 - 12 * 3.5 = 13.00.
        const QByteArray row =
            QString::asprintf("%5.1f, %5.2f, Pull Weight\r\n", distance, weight).toLatin1();
        curve.csv += row;
        // What the file says, as a spreadsheet reads it back.
        curve.distances.push_back(QString::asprintf("%.1f", distance).toDouble());
        // Printing with %.2f and parsing again rounds the same way the file text does, so 2.4676
        // is expected as 2.47.
        curve.weights.push_back(QString::asprintf("%.2f", weight).toDouble());
    }
    return curve;
}

// Runs the action and returns the text of the AutomationError it throws, or an empty string when
// it returns normally; any other exception passes through.
QString expectError(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AutomationError &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

std::vector<Variant> omitted(int count)
{
    // Variant::optional marks an argument as left out, filling the slots of parameters a call does
    // not pass.
    return std::vector<Variant>(size_t(count), Variant::optional());
}

// The holders of the chart export, in the order it declares them.
struct ExcelHolders {
    // openCsv fills xlApp, xlBooks, xlBook, xlSheets and xlSheet; chartBfm adds xlCharts, xlChart
    // and xlRange. Several tests read a holder after a failed call to see that it kept what it
    // had.
    DispatchDriver xlApp, xlBook, xlSheet, xlChart, xlCharts, xlSpare, xlBooks, xlSheets, xlRange;
};

// The chart export's calls up to the opened first worksheet. False when the
// spreadsheet class could not be created; a failing call throws.
[[nodiscard]] bool openCsv(ExcelHolders &xl, const QString &path)
{
    // Returns false only here; every later failure throws an AutomationError out of the driver
    // call.
    if (!xl.xlApp.CreateDispatch(QString::fromLatin1(excel::ProgId)))
        return false;
    // Visible is set before Workbooks.Open, so the window is already shown when the open fails, as
    // missingFileIsNamed expects.
    xl.xlApp.SetProperty(dispid::ApplicationVisible, Variant::boolean(true));
    xl.xlBooks.AttachDispatch(xl.xlApp.GetObjectProperty(dispid::ApplicationWorkbooks));
    // The path goes first and the 12 omitted arguments follow, 13 in all, leaving every other Open
    // option at its default.
    std::vector<Variant> open = omitted(12);
    open.insert(open.begin(), Variant::text(path));
    xl.xlBook.AttachDispatch(xl.xlBooks.InvokeObject(dispid::WorkbooksOpen, DISPATCH_METHOD, open));
    xl.xlSheets.AttachDispatch(xl.xlBook.GetObjectProperty(dispid::WorkbookWorksheets));
    // Item 1 is the first worksheet; failedCallsSayWhy shows that Item 2 fails on a workbook
    // opened from one CSV.
    xl.xlSheet.AttachDispatch(
        xl.xlSheets.GetObjectProperty(dispid::WorksheetsItem, {Variant::i2(1)}));
    return true;
}

// The rest of the chart export: chart sheet, range, wizard, saved.
void chartBfm(ExcelHolders &xl, int lastRow, int gallery = 4, int format = 2)
{
    // Charts is fetched from the book opened by openCsv, so that call must run first on the same
    // holders.
    xl.xlCharts.AttachDispatch(xl.xlBook.GetObjectProperty(dispid::WorkbookCharts));
    // Adding a chart sheet clears Saved, as savedStateFollowsChanges checks; the new sheet goes in
    // front of the data sheet and is named Chart1.
    xl.xlChart.AttachDispatch(
        xl.xlCharts.InvokeObject(dispid::ChartsAdd, DISPATCH_METHOD, omitted(3)));
    // The range spans the header row through lastRow, A1:B59 for the default curve, whose row 1
    // gives the series name and column A the categories.
    xl.xlRange.AttachDispatch(xl.xlSheet.GetObjectProperty(
        dispid::WorksheetRange, {Variant::text(QStringLiteral("A%1").arg(1)),
                                 Variant::text(QStringLiteral("B%1").arg(lastRow))}));
    // Eleven arguments, the most ChartWizard accepts: source, gallery, format, four numbers, the
    // three titles and an omitted last one. With the defaults, gallery 4 and format 2,
    // bfmChartThroughInvoke finds a line chart without markers and without a legend.
    xl.xlChart.InvokeVoid(dispid::ChartChartWizard, DISPATCH_METHOD,
                          {Variant::dispatchBorrowed(xl.xlRange.GetDispatch()),
                           Variant::i2(int16_t(gallery)), Variant::i2(int16_t(format)),
                           Variant::i2(2), Variant::i2(1), Variant::i2(1), Variant::i2(0),
                           Variant::text(Title), Variant::text(DistanceTitle),
                           Variant::text(WeightTitle), Variant::optional()});
    // Saved is set last, so a wizard that throws leaves the workbook unsaved, the state
    // galleriesAndFormats checks for its error rows.
    xl.xlBook.SetProperty(dispid::WorkbookSaved, Variant::boolean(true));
}

bool savedOf(DispatchDriver &book)
{
    // Reads Saved through a property get; the window's modified mark follows this value in both
    // directions.
    return book.InvokeHelper(dispid::WorkbookSaved, DISPATCH_PROPERTYGET).toBool();
}

QString unzipEntry(const QString &archive, const QString &entry)
{
    // Needs an unzip executable on the path; the xlsx tests skip when it is missing.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    // Waits up to 30 seconds; a timeout, a missing entry or any other nonzero exit yields an empty
    // string, so a content check on it fails instead of crashing.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return QString();
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

QString artifactsDir(const QTemporaryDir &fallback)
{
    // Setting QUORVEL_TEST_ARTIFACTS keeps the PNG after the run; otherwise it lands in the
    // temporary directory, which is removed with the test object.
    const QString dir = qEnvironmentVariable("QUORVEL_TEST_ARTIFACTS");
    if (dir.isEmpty())
        return fallback.path();
    // mkpath creates missing parent folders and also succeeds when the folder already exists.
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// One instance runs every slot in declaration order; data-driven slots run once per row of their
// _data companion, with init and cleanup around each row.
class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registration comes first so that openCsv's CreateDispatch can find the spreadsheet
        // class.
        QVERIFY(registerSpreadsheetServer());
        // From here on every message box and save dialog goes to m_host, which answers from its
        // queues instead of waiting for a user.
        platform::setModalHost(&m_host);
    }
    void init()
    {
        // Drops answers left queued by the previous test along with its recorded boxes and save
        // requests, so counts start at zero.
        m_host.clear();
        QVERIFY(m_dir.isValid());
        // Rewritten before every test because some tests overwrite bfm.csv with rows of their own.
        m_curve = bfmCurve(57);
        m_csvPath = m_dir.filePath(QStringLiteral("bfm.csv"));
        QFile file(m_csvPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The QFile closes when it goes out of scope, before the test opens the path.
        file.write(m_curve.csv);
    }
    void cleanup()
    {
        // The opener set in openingInTheDesktopApplication captures a local by reference, so it
        // must not outlive that test.
        setDesktopSpreadsheetOpener(nullptr);
        qDeleteAll(SpreadsheetWindow::openWindows()); // no questions asked
        // Flushing deferred deletes here keeps openWindows() empty for the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // m_host dies with the test object, so the platform must stop pointing at it.
    void cleanupTestCase() { platform::setModalHost(nullptr); }

    void csvCells_data()
    {
        // Each row gives the bytes, the expected row count and one cell to check by 1-based row
        // and column.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<CellValue>("value");
        // Leading blanks and a negative number as the export writes them; the header cell '
        // Weight' comes back trimmed.
        const QByteArray bfm = "Distance, Weight, Notes\r\n 28.0,  0.00, Baseline\r\n"
                               " 28.1, 12.30, Pull Weight\r\n 28.0, -12.30, Pull Weight\r\n";
        QTest::newRow("bfm distance") << bfm << 4 << 2 << 1 << CellValue(28.0);
        QTest::newRow("bfm zero weight") << bfm << 4 << 2 << 2 << CellValue(0.0);
        QTest::newRow("bfm note trimmed")
            << bfm << 4 << 2 << 3 << CellValue(QStringLiteral("Baseline"));
        QTest::newRow("bfm header") << bfm << 4 << 1 << 2 << CellValue(QStringLiteral("Weight"));
        QTest::newRow("bfm negative") << bfm << 4 << 4 << 2 << CellValue(-12.3);
        // Eight rows: two blocks of label, header and shots split by an empty line that still
        // counts as a row whose first cell is empty.
        const QByteArray shots = "STRING 01\r\nSHOT,VELOCITY\r\n1,301.2\r\n2,299.5\r\n\r\n"
                                 "STRING 02\r\nSHOT,VELOCITY\r\n1,1234.5\r\n";
        QTest::newRow("shot string label")
            << shots << 8 << 1 << 1 << CellValue(QStringLiteral("STRING 01"));
        QTest::newRow("shot velocity") << shots << 8 << 4 << 2 << CellValue(299.5);
        QTest::newRow("shot empty line") << shots << 8 << 5 << 1 << CellValue();
        QTest::newRow("second string")
            << shots << 8 << 6 << 1 << CellValue(QStringLiteral("STRING 02"));
        // LF, lone CR and CRLF each end a row, so three rows result.
        QTest::newRow("LF and lone CR")
            << QByteArray("a\nb\rc\r\n") << 3 << 2 << 1 << CellValue(QStringLiteral("b"));
        QTest::newRow("quoted comma")
            << QByteArray("\"a, b\",2\n") << 1 << 1 << 1 << CellValue(QStringLiteral("a, b"));
        QTest::newRow("doubled quote") << QByteArray("1,\"say \"\"hi\"\"\"\n") << 1 << 1 << 2
                                       << CellValue(QStringLiteral("say \"hi\""));
        // A CRLF inside quotes stays in the cell and starts no row, so the table has 2 rows.
        QTest::newRow("line break in quotes") << QByteArray("\"x\r\ny\",2\r\n3\r\n") << 2 << 1 << 1
                                              << CellValue(QStringLiteral("x\r\ny"));
        // Blanks outside the quotes are dropped and those inside kept.
        QTest::newRow("quoted blanks kept")
            << QByteArray(" \" a \" ,1") << 1 << 1 << 1 << CellValue(QStringLiteral(" a "));
        // Quoting does not stop a cell from being read as a number.
        QTest::newRow("quoted number") << QByteArray("\"42\"") << 1 << 1 << 1 << CellValue(42.0);
        QTest::newRow("exponent") << QByteArray("1e3") << 1 << 1 << 1 << CellValue(1000.0);
        // A number is taken only when the whole cell parses; otherwise the text is kept.
        QTest::newRow("number with text")
            << QByteArray("12abc") << 1 << 1 << 1 << CellValue(QStringLiteral("12abc"));
        // inf and nan stay text, so no cell holds an infinite or NaN value.
        QTest::newRow("no infinity")
            << QByteArray("inf,nan") << 1 << 1 << 2 << CellValue(QStringLiteral("nan"));
        // A cell of only blanks compares equal to an empty CellValue.
        QTest::newRow("blank cell") << QByteArray("1,   ,3") << 1 << 1 << 2 << CellValue();
        // Bytes are decoded as Windows-1252, so 0x80 becomes the euro sign and 0x93 and 0x94 curly
        // quotes.
        QTest::newRow("windows-1252") << QByteArray("\x80 \xa9 \x93x\x94") << 1 << 1 << 1
                                      << CellValue(QStringLiteral(u"\u20ac \u00a9 \u201cx\u201d"));
        // A quote left open runs to the end of the input, taking the comma and the rest into the
        // one cell.
        QTest::newRow("unterminated quote")
            << QByteArray("\"abc,1") << 1 << 1 << 1 << CellValue(QStringLiteral("abc,1"));
        // No bytes give no rows; cell(1, 1) outside the table still returns an empty value instead
        // of failing.
        QTest::newRow("empty file") << QByteArray() << 0 << 1 << 1 << CellValue();
    }
    void csvCells()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, rows);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(CellValue, value);
        // The Worksheet is built straight from the parsed table, without the dispatch layer.
        const Worksheet sheet(QStringLiteral("s"), parseCsv(csv));
        QCOMPARE(sheet.rowCount(), rows);
        QCOMPARE(sheet.cell(row, column), value);
    }

    void csvStaysWithinBoundsOnAnyBytes()
    {
        // Small limits so random input of up to 3999 bytes hits every cap.
        CsvLimits limits;
        limits.maxRows = 50;
        limits.maxColumns = 8;
        limits.maxCellLength = 16;
        limits.maxCells = 200;
        // A fixed seed makes every run see the same 200 inputs, so a failure can be reproduced.
        QRandomGenerator random(20240229);
        // Passing the length keeps the bytes from the embedded NUL onward, which the C string
        // constructor would cut off at the NUL.
        const QByteArray alphabet("\",\r\n \t1.e-a\x00\xff", 14);
        for (int round = 0; round < 200; ++round) {
            QByteArray bytes(random.bounded(1, 4000), Qt::Uninitialized);
            for (char &byte : bytes) {
                // Half the bytes come from quotes, separators, line ends and number characters to
                // reach many parser states; the rest are any byte.
                byte = random.bounded(2) ? alphabet[random.bounded(alphabet.size())]
                                         : char(random.bounded(256));
            }
            // Each table must respect the row cap, the columns per row, the total cells and the
            // displayed length of each cell, all at once.
            const CsvTable table = parseCsv(bytes, limits);
            QVERIFY(int(table.rows.size()) <= limits.maxRows);
            qsizetype cells = 0;
            for (const auto &row : table.rows) {
                QVERIFY(int(row.size()) <= limits.maxColumns);
                cells += qsizetype(row.size());
                for (const CellValue &cell : row)
                    QVERIFY(displayText(cell).size() <= limits.maxCellLength);
            }
            QVERIFY(cells <= limits.maxCells);
        }
        // 5001 cells on one row exceed maxColumns of 8, so the row is cut and the table flagged
        // truncated.
        const CsvTable wide = parseCsv(QByteArray(5000, ',') + "x", limits);
        QVERIFY(wide.truncated);
        // 5000 line ends make empty rows; exactly maxRows of them are kept and the rest dropped
        // with the flag set.
        const CsvTable tall = parseCsv(QByteArray(5000, '\n'), limits);
        QVERIFY(tall.truncated);
        QCOMPARE(int(tall.rows.size()), limits.maxRows);
    }

    void cellReferences_data()
    {
        // Rows give the text, whether it parses and, when it does, the name rangeName prints back.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("A1") << QStringLiteral("A1") << true << QStringLiteral("A1");
        QTest::newRow("B59") << QStringLiteral("B59") << true << QStringLiteral("B59");
        QTest::newRow("AA10") << QStringLiteral("AA10") << true << QStringLiteral("AA10");
        // Dollar signs are accepted and dropped from the printed name.
        QTest::newRow("fixed") << QStringLiteral("$B$2") << true << QStringLiteral("B2");
        // Lower case is upper-cased and the corners reordered so the top-left one comes first.
        QTest::newRow("lower case range")
            << QStringLiteral("b59:a1") << true << QStringLiteral("A1:B59");
        // XFD1048576 is the largest cell accepted; XFE1 and A1048577, just past it, are refused.
        QTest::newRow("last cell")
            << QStringLiteral("XFD1048576") << true << QStringLiteral("XFD1048576");
        QTest::newRow("row 0") << QStringLiteral("B0") << false << QString();
        QTest::newRow("empty") << QString() << false << QString();
        QTest::newRow("garbage") << QStringLiteral("garbage") << false << QString();
        QTest::newRow("no row") << QStringLiteral("A") << false << QString();
        QTest::newRow("no column") << QStringLiteral("1") << false << QString();
        QTest::newRow("column past XFD") << QStringLiteral("XFE1") << false << QString();
        QTest::newRow("row past the last") << QStringLiteral("A1048577") << false << QString();
        // A row number too long for any integer and 1000 letters must both be refused rather than
        // wrap around.
        QTest::newRow("huge row") << QStringLiteral("A99999999999999999999") << false << QString();
        QTest::newRow("long letters")
            << QString(1000, QLatin1Char('A')) + QLatin1Char('1') << false << QString();
        QTest::newRow("blank inside") << QStringLiteral("A 1") << false << QString();
        QTest::newRow("open range") << QStringLiteral("A1:") << false << QString();
        QTest::newRow("two colons") << QStringLiteral("A1:B2:C3") << false << QString();
        QTest::newRow("sign") << QStringLiteral("A-1") << false << QString();
    }
    void cellReferences()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, normalized);
        // parseCellRange returns an empty optional on refusal; a single cell gives a range whose
        // name prints as that cell.
        const auto range = parseCellRange(text);
        QCOMPARE(range.has_value(), valid);
        if (valid)
            QCOMPARE(rangeName(*range), normalized);
    }

    void bfmChartThroughInvoke()
    {
        ExcelHolders xl;
        // Replays the export from start to end, then checks every layer: dispatch state, window,
        // workbook model and drawn chart.
        QVERIFY(openCsv(xl, m_csvPath));
        QVERIFY(savedOf(xl.xlBook)); // nothing changed since opening
        QCOMPARE(SpreadsheetWindow::openWindows().size(), 1);
        SpreadsheetWindow *window = SpreadsheetWindow::openWindows().constFirst();
        QVERIFY(window->isVisible());
        // The window is top-level, with no parent widget.
        QVERIFY(window->parentWidget() == nullptr);

        // The wizard's changes are followed by Saved = true, so the window drops its modified
        // mark.
        chartBfm(xl, 59);
        QVERIFY(savedOf(xl.xlBook));
        QVERIFY(!window->isWindowModified());
        // The [*] placeholder shows only while the window is modified, so here the title displays
        // without an asterisk.
        QCOMPARE(window->windowTitle(), QStringLiteral("bfm.csv[*] - Quorvel Spreadsheet"));

        // workbookOf gives the model object behind the book's dispatch pointer.
        const auto workbook = workbookOf(xl.xlBook.GetDispatch());
        QVERIFY(workbook);
        QCOMPARE(workbook->sheets().size(), size_t(2));
        // The chart sheet sits in front of the data sheet, which is named after the CSV file's
        // base name.
        QCOMPARE(workbook->sheets()[0]->name(), QStringLiteral("Chart1"));
        QCOMPARE(workbook->sheets()[1]->name(), QStringLiteral("bfm"));
        // The cast is valid because sheet 0 was just shown to be the chart sheet.
        const auto &chart = *static_cast<const ChartSheet &>(*workbook->sheets()[0]).chart();
        QCOMPARE(rangeName(chart.source), QStringLiteral("A1:B59"));
        // Categories start below the header: A2:A59 holds the 58 distances.
        QCOMPARE(rangeName(*chart.categoryCells), QStringLiteral("A2:A59"));
        QCOMPARE(chart.series.size(), size_t(1));
        const ChartSeries &series = chart.series.front();
        // The series name is B1's text with its leading blank trimmed.
        QCOMPARE(series.name, QStringLiteral("Weight"));
        QCOMPARE(cellName(*series.nameCell), QStringLiteral("B1"));
        QCOMPARE(rangeName(series.valueCells), QStringLiteral("B2:B59"));
        QCOMPARE(series.values, m_curve.weights);
        QCOMPARE(chart.categoryValues, m_curve.distances);
        // Labels print numbers in their shortest form, so 28.0 shows as 28.
        QCOMPARE(chart.categoryLabels.front(), QStringLiteral("28"));
        QCOMPARE(chart.categoryLabels[1], QStringLiteral("28.1"));
        QCOMPARE(chart.title, Title);
        QCOMPARE(chart.categoryTitle, DistanceTitle);
        QCOMPARE(chart.valueTitle, WeightTitle);
        QVERIFY(!chart.hasLegend);
        QVERIFY(chart.style.kind == ChartKind::Line && chart.style.lines && !chart.style.markers);

        // What the window draws: the weights in row order, evenly spaced.
        QChart *drawn = window->currentView()->chartAt(0);
        // chartAt(0) is the chart on the view's first sheet, which is the chart sheet.
        QVERIFY(drawn);
        QCOMPARE(drawn->title(), Title);
        QVERIFY(!drawn->legend()->isVisible());
        QCOMPARE(drawn->series().size(), 1);
        auto *line = qobject_cast<QLineSeries *>(drawn->series().constFirst());
        QVERIFY(line);
        QVERIFY(!line->pointsVisible());
        // 58 points, one per data row from the baseline on.
        QCOMPARE(line->count(), 58);
        // Point i is (i, weights[i]); the distances appear only as labels on the category axis.
        for (int i = 0; i < line->count(); ++i)
            QCOMPARE(line->at(i), QPointF(i, m_curve.weights[size_t(i)]));
        const auto horizontal = drawn->axes(Qt::Horizontal);
        const auto vertical = drawn->axes(Qt::Vertical);
        QCOMPARE(horizontal.size(), 1);
        QCOMPARE(horizontal.constFirst()->titleText(), DistanceTitle);
        QCOMPARE(vertical.constFirst()->titleText(), WeightTitle);
        // A QCategoryAxis lets the evenly spaced points carry distance labels.
        auto *categories = qobject_cast<QCategoryAxis *>(horizontal.constFirst());
        QVERIFY(categories);
        QCOMPARE(categories->categoriesLabels().constFirst(), QStringLiteral("28"));
        QCOMPARE(window->currentView()->currentIndex(), 0); // the chart is in view
    }

    void savedStateFollowsChanges()
    {
        // Follows Saved through an added chart, manual sets both ways, Save As and a second chart.
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        SpreadsheetWindow *window = SpreadsheetWindow::openWindows().constFirst();
        QVERIFY(savedOf(xl.xlBook));
        xl.xlCharts.AttachDispatch(xl.xlBook.GetObjectProperty(dispid::WorkbookCharts));
        // Charts.Add also accepts an empty argument list.
        xl.xlChart.AttachDispatch(xl.xlCharts.InvokeObject(dispid::ChartsAdd, DISPATCH_METHOD, {}));
        // Adding a sheet clears Saved and sets the window's modified mark together.
        QVERIFY(!savedOf(xl.xlBook));
        QVERIFY(window->isWindowModified());
        xl.xlBook.SetProperty(dispid::WorkbookSaved, Variant::boolean(true));
        QVERIFY(savedOf(xl.xlBook));
        QVERIFY(!window->isWindowModified());
        // Setting Saved back to false marks the window modified again, though nothing changed.
        xl.xlBook.SetProperty(dispid::WorkbookSaved, Variant::boolean(false));
        QVERIFY(window->isWindowModified());
        // Saving as .xlsx leaves nothing unsaved, under the new name.
        const QString saved = m_dir.filePath(QStringLiteral("saved.xlsx"));
        // The host answers the save dialog with this path instead of showing it.
        m_host.queueSaveAnswer(saved);
        window->saveAsAction()->trigger();
        QVERIFY(savedOf(xl.xlBook));
        // The title now names the .xlsx and carries no modified mark.
        QCOMPARE(window->windowTitle(), QStringLiteral("saved.xlsx[*] - Quorvel Spreadsheet"));
        // A second chart sheet is Chart2.
        xl.xlChart.AttachDispatch(xl.xlCharts.InvokeObject(dispid::ChartsAdd, DISPATCH_METHOD, {}));
        // Sheet numbering continues from Chart1 even after the save renamed the workbook, and the
        // new sheet is again put first.
        QCOMPARE(workbookOf(xl.xlBook.GetDispatch())->sheets().front()->name(),
                 QStringLiteral("Chart2"));
        // The new sheet clears Saved again.
        QVERIFY(!savedOf(xl.xlBook));
    }

    void galleriesAndFormats_data()
    {
        // Rows pair a gallery and format with the series class the window draws, or with the start
        // of an error.
        QTest::addColumn<int>("gallery");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("seriesType"); // or the start of the error
        // For XY series, whether points are marked; a scatter series counts as marked.
        QTest::addColumn<bool>("markers");
        QTest::newRow("line with markers") << 4 << 1 << QStringLiteral("QLineSeries") << true;
        QTest::newRow("line only") << 4 << 2 << QStringLiteral("QLineSeries") << false;
        // Line format 3 shows markers only and is drawn as a scatter series.
        QTest::newRow("line markers only") << 4 << 3 << QStringLiteral("QScatterSeries") << true;
        QTest::newRow("xy markers") << -4169 << 1 << QStringLiteral("QScatterSeries") << true;
        QTest::newRow("xy lines and markers")
            << -4169 << 2 << QStringLiteral("QLineSeries") << true;
        // Smooth lines come out as a spline series.
        QTest::newRow("xy smooth") << -4169 << 5 << QStringLiteral("QSplineSeries") << false;
        QTest::newRow("column") << 3 << 1 << QStringLiteral("QBarSeries") << false;
        QTest::newRow("column stacked") << 3 << 2 << QStringLiteral("QStackedBarSeries") << false;
        QTest::newRow("bar percent")
            << 2 << 3 << QStringLiteral("QHorizontalPercentBarSeries") << false;
        QTest::newRow("area") << 1 << 1 << QStringLiteral("QAreaSeries") << false;
        // A gallery outside the supported set throws from ChartWizard, naming the number.
        QTest::newRow("unknown gallery")
            << 5 << 1 << QStringLiteral("Chart.ChartWizard: Chart gallery 5") << false;
        QTest::newRow("pie not offered")
            << -4102 << 1 << QStringLiteral("Chart.ChartWizard: Chart gallery -4102") << false;
        // A format the chosen gallery lacks also throws, naming both.
        QTest::newRow("line format 9")
            << 4 << 9 << QStringLiteral("Chart.ChartWizard: Format 9 is not available for line")
            << false;
    }
    void galleriesAndFormats()
    {
        QFETCH(int, gallery);
        QFETCH(int, format);
        QFETCH(QString, seriesType);
        QFETCH(bool, markers);
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        // chartBfm runs in full or throws at the wizard; the error text is empty on success.
        const QString error = expectError([&] { chartBfm(xl, 59, gallery, format); });
        if (seriesType.startsWith(QLatin1String("Chart."))) {
            QVERIFY2(error.startsWith(seriesType), qPrintable(error));
            QVERIFY(!savedOf(xl.xlBook)); // stopped at the wizard, before Saved
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The window shows the chart sheet first, so chartAt(0) is the chart just made.
        QChart *drawn = SpreadsheetWindow::openWindows().constFirst()->currentView()->chartAt(0);
        QVERIFY(drawn);
        QCOMPARE(drawn->series().size(), 1);
        QAbstractSeries *series = drawn->series().constFirst();
        // className() gives the concrete Qt class, so the check tells a spline or scatter series
        // from a plain line series.
        QCOMPARE(QString::fromLatin1(series->metaObject()->className()), seriesType);
        // Bar and area series are not XY series, so only their class is checked.
        if (auto *xy = qobject_cast<QXYSeries *>(series)) {
            QCOMPARE(xy->pointsVisible() || qobject_cast<QScatterSeries *>(xy), markers);
            QCOMPARE(xy->count(), 58);
            // XY scatter places the points at the distances; the others in row order.
            const double x = gallery == excel::xlXYScatter ? m_curve.distances[5] : 5.0;
            // Index 5 is the fifth sample; for XY scatter its x is distances[5], the 28.5 read
            // from the file.
            QCOMPARE(xy->at(5), QPointF(x, m_curve.weights[5]));
        }
    }

    void axisScalesAreRound_data()
    {
        // The data's low and high go in; the rounded axis bounds and step are expected out.
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        // 7 to 16.5 spans 9.5 and is stepped by 1: the bounds round out to 7 and 17, giving 11
        // ticks, the most allowed.
        QTest::newRow("weights from 7") << 7.0 << 16.5 << 7.0 << 17.0 << 1.0;
        // 0 to 55 is stepped by 10 and rounded up to 60, giving 7 ticks.
        QTest::newRow("weights from zero") << 0.0 << 55.0 << 0.0 << 60.0 << 10.0;
        QTest::newRow("distances") << 28.0 << 33.7 << 28.0 << 34.0 << 1.0;
        // A step of 2.5 lets 22 round up only to 22.5 rather than 30.
        QTest::newRow("steps of 2.5") << 0.0 << 22.0 << 0.0 << 22.5 << 2.5;
        QTest::newRow("tenths") << 0.0 << 0.7 << 0.0 << 0.7 << 0.1;
        QTest::newRow("unit range") << 0.0 << 1.0 << 0.0 << 1.0 << 0.1;
        // -3.5 rounds down to -4 with a step of 2; 12 is already a multiple and stays.
        QTest::newRow("across zero") << -3.5 << 12.0 << -4.0 << 12.0 << 2.0;
        QTest::newRow("hundreds") << 1200.0 << 1960.0 << 1200.0 << 2000.0 << 100.0;
        // Works at small powers of ten too: 0.0012 to 0.0049 becomes 0.001 to 0.005 in steps of
        // 0.0005, 9 ticks.
        QTest::newRow("thousandths") << 0.0012 << 0.0049 << 0.001 << 0.005 << 0.0005;
    }
    void axisScalesAreRound()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, step);
        const AxisScale scale = niceAxisScale(low, high);
        // QCOMPARE on doubles is a fuzzy comparison, so steps such as 0.1 need not be bit-exact.
        QCOMPARE(scale.min, min);
        QCOMPARE(scale.max, max);
        QCOMPARE(scale.step, step);
        // At most 11 ticks, whatever the range.
        QVERIFY(scale.ticks() <= 11);
    }

    void drawnAxesTickAtRoundNumbers_data()
    {
        QTest::addColumn<int>("gallery");
        // Both galleries are checked because they lay out the horizontal axis differently: rows in
        // order for line, distances for XY scatter.
        QTest::newRow("line") << 4;
        QTest::newRow("xy scatter") << int(excel::xlXYScatter);
    }
    void drawnAxesTickAtRoundNumbers()
    {
        QFETCH(int, gallery);
        // A draw from 7 inches in steps of 0.1, as the unit records one.
        QByteArray csv = "Distance, Weight, Notes\r\n";
        // 131 samples from 7.0 to 20.0 inches, weight a half sine rising from zero to near 70
        // pounds; with the header that makes 132 rows.
        for (int i = 0; i <= 130; ++i)
            csv += QString::asprintf("%5.1f, %5.2f, Pull Weight\r\n", 7.0 + i / 10.0,
                                     70.0 * std::sin(M_PI * i / 131))
                       .toLatin1();
        QFile file(m_csvPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv);
        file.close();
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        // lastRow 132 takes in every sample row.
        chartBfm(xl, 132, gallery, 1);
        QChart *drawn = SpreadsheetWindow::openWindows().constFirst()->currentView()->chartAt(0);
        QVERIFY(drawn);

        // Each axis's ticks or labels: whole multiples of one step of 1, 2,
        // 2.5 or 5 times a power of ten.
        auto roundSteps = [](const QList<double> &ticks) {
            // The lambda reads the step from the first two ticks, so fewer than three ticks cannot
            // show a repeated step and fail.
            if (ticks.size() < 3)
                return false;
            const double step = ticks[1] - ticks[0];
            // Worked example: a step of 2.5 has power 1 and tenths 25; 0.5 has power 0.1 and
            // tenths 50; 0.3 gives tenths 30 and fails.
            const double power = std::pow(10.0, std::floor(std::log10(step)));
            const double tenths = step / power * 10;
            if (!QList<double>({10, 20, 25, 50}).contains(std::round(tenths)) ||
                std::abs(tenths - std::round(tenths)) > 1e-6)
                return false;
            for (int i = 0; i < ticks.size(); ++i) {
                // Multiples are tested absolutely and spacing relative to the step, allowing the
                // float error of ticks built by arithmetic.
                if (std::abs(ticks[i] / step - std::round(ticks[i] / step)) > 1e-6 ||
                    (i > 0 && std::abs(ticks[i] - ticks[i - 1] - step) > 1e-6 * step))
                    return false;
            }
            return true;
        };
        int axes = 0;
        for (QAbstractAxis *axis : drawn->axes()) {
            QList<double> ticks;
            if (auto *categories = qobject_cast<QCategoryAxis *>(axis)) {
                for (QString label : categories->categoriesLabels())
                    ticks << label.remove(QChar(0x200B)).toDouble();
            } else if (auto *values = qobject_cast<QValueAxis *>(axis)) {
                // A value axis only exposes min, max and tick count, so its ticks are rebuilt as
                // evenly spaced points between min and max.
                for (int i = 0; i < values->tickCount(); ++i)
                    ticks << values->min() +
                                 i * (values->max() - values->min()) / (values->tickCount() - 1);
            } else {
                // Axes of other kinds are not counted.
                continue;
            }
            ++axes;
            QStringList texts;
            for (double tick : ticks)
                texts << QString::number(tick);
            // On failure the message lists the ticks.
            QVERIFY2(roundSteps(ticks), qPrintable(texts.join(QStringLiteral(", "))));
        }
        // Exactly two axes must be of a kind checked above.
        QCOMPARE(axes, 2);
    }

    void failedCallsSayWhy_data()
    {
        // step picks one of the failing calls in failedCallsSayWhy by index; message is the start
        // of the error expected from it.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("row 0") << 0
                               << QStringLiteral(
                                      "Worksheet.Range: 'B0' is not a valid cell reference");
        QTest::newRow("garbage reference")
            << 1 << QStringLiteral("Worksheet.Range: 'x;y' is not a valid");
        QTest::newRow("unknown member")
            << 2 << QStringLiteral("The Workbook object has no member 0x999.");
        QTest::newRow("property called")
            << 3 << QStringLiteral("Workbook.Saved cannot be called as a method");
        QTest::newRow("no second worksheet")
            << 4 << QStringLiteral("Worksheets.Item: there is no worksheet 2; the workbook has 1.");
        QTest::newRow("source not a range")
            << 5
            << QStringLiteral("Chart.ChartWizard: argument 1 (Source) must be a range of this "
                              "workbook, not text.");
        QTest::newRow("too many arguments")
            << 6 << QStringLiteral("Chart.ChartWizard takes 0 to 11 argument(s), not 12.");
        QTest::newRow("range of another workbook")
            << 7
            << QStringLiteral(
                   "Chart.ChartWizard: the source range must be in the chart's own workbook.");
    }
    void failedCallsSayWhy()
    {
        QFETCH(int, step);
        QFETCH(QString, message);
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        xl.xlCharts.AttachDispatch(xl.xlBook.GetObjectProperty(dispid::WorkbookCharts));
        // A chart sheet exists before any step, so the wizard steps reach argument checks instead
        // of failing for a missing chart.
        xl.xlChart.AttachDispatch(xl.xlCharts.InvokeObject(dispid::ChartsAdd, DISPATCH_METHOD, {}));
        // Records what xlRange holds before the step, to show a failing call changes no holder.
        IDispatch *const rangeBefore = xl.xlRange.GetDispatch();
        // Lambdas in the same order as the data rows, steps 0 to 7.
        const std::function<void()> steps[] = {
            [&] {
                // The throw comes from Worksheet.Range before AttachDispatch runs, so xlRange
                // keeps its old pointer.
                xl.xlRange.AttachDispatch(xl.xlSheet.GetObjectProperty(
                    dispid::WorksheetRange,
                    {Variant::text(QStringLiteral("A1")), Variant::text(QStringLiteral("B0"))}));
            },
            [&] {
                (void)xl.xlSheet.GetObjectProperty(dispid::WorksheetRange,
                                                   {Variant::text(QStringLiteral("x;y"))});
            },
            [&] { xl.xlBook.InvokeVoid(0x999, DISPATCH_PROPERTYGET); },
            [&] {
                // Saved is a property, so invoking it as a method is refused even with a fitting
                // argument.
                xl.xlBook.InvokeVoid(dispid::WorkbookSaved, DISPATCH_METHOD,
                                     {Variant::boolean(true)});
            },
            [&] { (void)xl.xlSheets.GetObjectProperty(dispid::WorksheetsItem, {Variant::i2(2)}); },
            [&] {
                // Text where a range object is expected is refused as argument 1.
                xl.xlChart.InvokeVoid(dispid::ChartChartWizard, DISPATCH_METHOD,
                                      {Variant::text(QStringLiteral("A1:B59"))});
            },
            [&] { xl.xlChart.InvokeVoid(dispid::ChartChartWizard, DISPATCH_METHOD, omitted(12)); },
            [&] {
                // A second application, window and workbook opened from the same file; its range
                // is refused by the first workbook's chart.
                ExcelHolders other;
                if (!openCsv(other, m_csvPath))
                    return; // no error then, which the check below reports
                other.xlRange.AttachDispatch(other.xlSheet.GetObjectProperty(
                    dispid::WorksheetRange, {Variant::text(QStringLiteral("A1:B59"))}));
                xl.xlChart.InvokeVoid(dispid::ChartChartWizard, DISPATCH_METHOD,
                                      {Variant::dispatchBorrowed(other.xlRange.GetDispatch())});
            },
        };
        // steps[step] indexes the array directly, so the data rows must stay within 0 to 7.
        const QString error = expectError(steps[step]);
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QCOMPARE(xl.xlRange.GetDispatch(), rangeBefore); // holders keep what they had
    }

    void missingFileIsNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("no such file.csv");
        QTest::newRow("a folder") << QStringLiteral("folder.csv");
    }
    void missingFileIsNamed()
    {
        QFETCH(QString, name);
        // folder.csv is made a directory so the second row opens a path that exists but is no
        // file; the first row names a file that does not exist.
        QDir(m_dir.path()).mkdir(QStringLiteral("folder.csv"));
        ExcelHolders xl;
        // Opening the file throws; a class that could not be created throws
        // nothing, which the check below reports.
        const QString error = expectError([&] { (void)openCsv(xl, m_dir.filePath(name)); });
        // The message must name the full path that failed.
        QVERIFY2(error.contains(m_dir.filePath(name)), qPrintable(error));
        // Workbooks.Open threw, so xlBook never got a dispatch.
        QVERIFY(xl.xlBook.isEmpty());
        // Still visible, with no workbook: the user is left in charge.
        QCOMPARE(SpreadsheetWindow::openWindows().size(), 1);
        QVERIFY(SpreadsheetWindow::openWindows().constFirst()->currentWorkbook() == nullptr);
    }

    void eachApplicationHasItsOwnWindow()
    {
        {
            // The first application runs the full export; the second only opens, so its workbook
            // is still saved when its window closes without a question.
            ExcelHolders first;
            QVERIFY(openCsv(first, m_csvPath));
            chartBfm(first, 59);
            ExcelHolders second;
            QVERIFY(openCsv(second, m_csvPath));
            QCOMPARE(SpreadsheetWindow::openWindows().size(), 2);
            QVERIFY(SpreadsheetWindow::openWindows()[0]->application() !=
                    SpreadsheetWindow::openWindows()[1]->application());

            // Closing a window leaves its objects working.
            SpreadsheetWindow *closed = SpreadsheetWindow::openWindows()[1];
            // close returns true, as a saved workbook needs no box, and the window is deleted on
            // the deferred-delete pass below.
            QVERIFY(closed->close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(SpreadsheetWindow::openWindows().size(), 1);
            // The second application's objects still accept the whole chart export after its
            // window is gone.
            chartBfm(second, 59);
            QVERIFY(savedOf(second.xlBook));
            // Made visible again, the application shows its workbook anew.
            second.xlApp.SetProperty(dispid::ApplicationVisible, Variant::boolean(true));
            QCOMPARE(SpreadsheetWindow::openWindows().size(), 2);
            // count 2: the new window shows both the chart sheet and the data sheet.
            QCOMPARE(SpreadsheetWindow::openWindows()[1]->currentView()->count(), 2);
        }
        // Every reference given back: visible windows stay for the user.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The holders were destroyed at the end of the block, yet both visible windows stay.
        QCOMPARE(SpreadsheetWindow::openWindows().size(), 2);
        QVERIFY(SpreadsheetWindow::openWindows()[0]->isVisible());

        // One hidden when its last reference goes has no one to show it.
        {
            ExcelHolders hidden;
            QVERIFY(openCsv(hidden, m_csvPath));
            // Hidden before its holders go, so when the last reference is released its window goes
            // too and the count stays at 2.
            hidden.xlApp.SetProperty(dispid::ApplicationVisible, Variant::boolean(false));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(SpreadsheetWindow::openWindows().size(), 2);
    }

    void closingAsksAboutUnsavedChanges_data()
    {
        // answer is the button the host returns to the close box; chooseFile says whether the save
        // dialog then gets a path or an empty answer.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("chooseFile");
        QTest::addColumn<bool>("closed");
        QTest::newRow("cancel stays") << int(platform::IDCANCEL) << false << false;
        QTest::newRow("no closes") << int(platform::IDNO) << false << true;
        QTest::newRow("yes saves and closes") << int(platform::IDYES) << true << true;
        // Yes followed by an empty save answer counts as a cancelled save, so the window stays
        // open.
        QTest::newRow("yes, then no file") << int(platform::IDYES) << false << false;
    }
    void closingAsksAboutUnsavedChanges()
    {
        QFETCH(int, answer);
        QFETCH(bool, chooseFile);
        QFETCH(bool, closed);
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        // chartBfm ends with Saved set true, so it is cleared again to make the close ask.
        chartBfm(xl, 59);
        xl.xlBook.SetProperty(dispid::WorkbookSaved, Variant::boolean(false));
        SpreadsheetWindow *window = SpreadsheetWindow::openWindows().constFirst();
        m_host.queueBoxAnswer(answer);
        const QString xlsx = m_dir.filePath(QStringLiteral("closing.xlsx"));
        // Removed so the existence check below reflects only this close.
        QFile::remove(xlsx);
        // Queued for every row; it is used only after Yes, and init clears what is left.
        m_host.queueSaveAnswer(chooseFile ? xlsx : QString());
        QCOMPARE(window->close(), closed);
        QCOMPARE(m_host.boxes.size(), 1);
        QCOMPARE(m_host.boxes.first().text,
                 QStringLiteral("Do you want to save the changes you made to 'bfm.csv'?"));
        // The box offers Yes, No and Cancel with a question icon.
        QCOMPARE(m_host.boxes.first().style,
                 unsigned(platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION));
        // A file appears only after Yes with a chosen path.
        QCOMPARE(QFile::exists(xlsx), answer == platform::IDYES && chooseFile);
        // A saved workbook closes without a question.
        if (!closed) {
            // Only the rows that left the window open, Cancel and Yes with no file, reach this
            // second close.
            xl.xlBook.SetProperty(dispid::WorkbookSaved, Variant::boolean(true));
            QVERIFY(window->close());
            QCOMPARE(m_host.boxes.size(), 1);
        }
    }

    void xlsxHoldsDataAndNativeChart()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip is not installed: the .xlsx cannot be read back (apt-get install unzip)");
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        chartBfm(xl, 59);
        const QString xlsx = m_dir.filePath(QStringLiteral("bfm.xlsx"));
        m_host.queueSaveAnswer(xlsx);
        SpreadsheetWindow *window = SpreadsheetWindow::openWindows().constFirst();
        // Save As must be enabled for the trigger to act.
        QVERIFY(window->saveAsAction()->isEnabled());
        window->saveAsAction()->trigger();
        // No box is expected; if one appears, its text becomes the failure message.
        QVERIFY2(m_host.boxes.isEmpty(),
                 m_host.boxes.isEmpty() ? "" : qPrintable(m_host.boxes.first().text));
        QCOMPARE(m_host.saveRequests.size(), 1);
        QCOMPARE(m_host.saveRequests.first().defaultSuffix, QStringLiteral("xlsx"));
        // initialName is the path the window suggests: the CSV's folder and base name with the
        // .xlsx suffix.
        QCOMPARE(m_host.saveRequests.first().initialName, xlsx);

        // The chart part must hold a line chart, absolute references into sheet bfm for
        // categories, values and series name, and all three titles.
        const QString chart = unzipEntry(xlsx, QStringLiteral("xl/charts/chart1.xml"));
        for (const QString &expected :
             {QStringLiteral("<c:lineChart>"), QStringLiteral("bfm!$A$2:$A$59"),
              QStringLiteral("bfm!$B$2:$B$59"), QStringLiteral("bfm!$B$1"), Title, DistanceTitle,
              WeightTitle}) {
            QVERIFY2(chart.contains(expected), qPrintable(expected));
        }
        // With no legend on the chart, no legend element is written.
        QVERIFY(!chart.contains(QLatin1String("<c:legend>")));
        const QString workbook = unzipEntry(xlsx, QStringLiteral("xl/workbook.xml"));
        QVERIFY(workbook.contains(QLatin1String("name=\"Chart1\"")));
        QVERIFY(workbook.contains(QLatin1String("name=\"bfm\"")));
        // A chartsheet part exists for the chart sheet, while the data goes to worksheets/sheet1.
        QVERIFY(!unzipEntry(xlsx, QStringLiteral("xl/chartsheets/sheet1.xml")).isEmpty());
        const QString cells = unzipEntry(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
        // arg formats the last distance as 33.7, the form the cell value must take.
        QVERIFY(cells.contains(
            QStringLiteral("<c r=\"A59\"><v>%1</v></c>").arg(m_curve.distances.back())));
    }

    void xlsxNumbersAreAsTheCsvHoldsThem_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("locale"); // the session's, for the whole process
        // Each but the whole number is one that 16 significant digits spoil.
        QTest::newRow("one decimal") << QByteArray("8.2") << QByteArray("C.UTF-8");
        QTest::newRow("two decimals") << QByteArray("8.05") << QByteArray("C.UTF-8");
        QTest::newRow("below one") << QByteArray("0.07") << QByteArray("C.UTF-8");
        QTest::newRow("rounded down") << QByteArray("0.69") << QByteArray("C.UTF-8");
        QTest::newRow("negative") << QByteArray("-8.2") << QByteArray("C.UTF-8");
        // A whole number must be written as its plain digits.
        QTest::newRow("whole") << QByteArray("301") << QByteArray("C.UTF-8");
        // A decimal comma in the session must not reach the file.
        QTest::newRow("German session") << QByteArray("8.2") << QByteArray("de_DE.UTF-8");
    }
    void xlsxNumbersAreAsTheCsvHoldsThem()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip is not installed: the .xlsx cannot be read back (apt-get install unzip)");
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, locale);
        // The locale applies to the whole process for this row; ok() reports whether it could be
        // set.
        const testsupport::ScopedProcessLocale session(locale.constData());
        if (!session.ok())
            QSKIP("the locale is not installed (apt-get install locales-all)");
        QFile file(m_csvPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // B2 holds the number under test as written; row 3 adds a second point to the chart's
        // range.
        file.write("Distance, Weight, Notes\r\n28.0, " + text + ", Baseline\r\n28.1, 1, Pull\r\n");
        file.close();
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        // lastRow 3 covers the header and both data rows.
        chartBfm(xl, 3);
        const QString xlsx = m_dir.filePath(QStringLiteral("bfm.xlsx"));
        m_host.queueSaveAnswer(xlsx);
        SpreadsheetWindow::openWindows().constFirst()->saveAsAction()->trigger();
        // No box means the save succeeded.
        QVERIFY(m_host.boxes.isEmpty());

        const QString cells = unzipEntry(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The cell must hold exactly the CSV's digits, e.g. 8.2, not a longer or rounded form.
        const QString cell = QStringLiteral("<c r=\"B2\"><v>%1</v></c>").arg(QLatin1String(text));
        QVERIFY2(cells.contains(cell), qPrintable(cells));
        QVERIFY2(cells.contains(QLatin1String("left=\"0.7\"")), qPrintable(cells)); // page margins
        // The chart's cached values, which a reader shows before it recalculates.
        const QString chart = unzipEntry(xlsx, QStringLiteral("xl/charts/chart1.xml"));
        // The chart's cache must show the same digits as the cell.
        const QString cached = QStringLiteral("<c:v>%1</c:v>").arg(QLatin1String(text));
        QVERIFY2(chart.contains(cached), qPrintable(chart));
    }

    // Saving the workbook or its chart never writes through a link planted at
    // the name, and a full disk keeps the old file; the box says why.
    void savingKeepsWhatIsThere_data()
    {
        // image selects the chart PNG action instead of Save As; fullDisk selects a filled small
        // disk instead of a planted link; reason is text the box must contain.
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("workbook onto a link") << false << false << "it is a symbolic link";
        QTest::newRow("chart onto a link") << true << false << "it is a symbolic link";
        QTest::newRow("workbook on a full disk") << false << true << "No space left on device";
        QTest::newRow("chart on a full disk") << true << true << "No space left on device";
    }
    void savingKeepsWhatIsThere()
    {
        QFETCH(bool, image);
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        chartBfm(xl, 59);
        // A 256 KiB disk for the full-disk rows; those rows skip when it could not be mounted.
        testsupport::SmallDisk disk(256 * 1024);
        QTemporaryDir outside;
        // kept is the file whose content must survive: on the small disk, or in a separate
        // directory the link points into.
        const QString kept = fullDisk ? disk.filePath(QStringLiteral("bfm.out"))
                                      : outside.filePath(QStringLiteral("kept"));
        if (fullDisk && !disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        {
            // The inner block closes the file before the disk is filled or the link made.
            QFile file(kept);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        QString target = kept;
        if (fullDisk) {
            // The disk is filled after kept is written, so saving over kept runs out of space and
            // must leave the old bytes.
            disk.fill();
        } else {
            target = m_dir.filePath(QStringLiteral("bfm.out"));
            QFile::remove(target);
            // The save target in m_dir is a symbolic link to kept, so writing through it would
            // change kept.
            QVERIFY(QFile::link(kept, target));
        }
        m_host.queueSaveAnswer(target);
        SpreadsheetWindow *window = SpreadsheetWindow::openWindows().constFirst();
        (image ? window->saveChartImageAction() : window->saveAsAction())->trigger();
        // Exactly one box, carrying the reason.
        QCOMPARE(m_host.boxes.size(), 1);
        QVERIFY2(m_host.boxes.first().text.contains(reason), qPrintable(m_host.boxes.first().text));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // kept still holds its four bytes.
        QCOMPARE(file.readAll(), QByteArray("kept"));
    }

    void chartImageForReview()
    {
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        chartBfm(xl, 59);
        // The PNG goes where artifactsDir points so it can be looked at after the run.
        const QString png = QDir(artifactsDir(m_dir)).filePath(QStringLiteral("bfm-chart.png"));
        // Removed so a file from an earlier run cannot pass the checks.
        QFile::remove(png);
        m_host.queueSaveAnswer(png);
        SpreadsheetWindow *window = SpreadsheetWindow::openWindows().constFirst();
        QVERIFY(window->saveChartImageAction()->isEnabled());
        window->saveChartImageAction()->trigger();
        QVERIFY(m_host.boxes.isEmpty());
        QCOMPARE(m_host.saveRequests.first().defaultSuffix, QStringLiteral("png"));
        QVERIFY(savedOf(xl.xlBook)); // an image is no change of the workbook
        const QImage image(png);
        // The image must be 1200 by 800 pixels.
        QCOMPARE(image.size(), QSize(1200, 800));
        // Drawn on: the titles and axes mark the white page, and the curve
        // (some 1400 pixels long) is there in its colour.
        int marked = 0;
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Dark pixels, gray below 200, count as marks on the white page; saturated, bright
                // pixels count as the curve's colour.
                marked += qGray(pixel.rgb()) < 200;
                coloured += pixel.saturation() > 150 && pixel.value() > 100;
            }
        }
        QVERIFY2(marked > 2000, qPrintable(QString::number(marked)));
        QVERIFY2(coloured > 1000, qPrintable(QString::number(coloured)));
    }

    void openingInTheDesktopApplication()
    {
        ExcelHolders xl;
        QVERIFY(openCsv(xl, m_csvPath));
        chartBfm(xl, 59);
        SpreadsheetWindow *window = SpreadsheetWindow::openWindows().constFirst();

        // The action is enabled with no opener set; triggering it then shows a box instead of
        // opening anything.
        QVERIFY(window->openInDesktopAction()->isEnabled());
        window->openInDesktopAction()->trigger(); // no opener set
        QCOMPARE(m_host.boxes.size(), 1);
        QVERIFY(m_host.boxes.first().text.startsWith(QLatin1String("No spreadsheet application")));

        QString opened;
        // The opener records the path it was given and reports success; it captures a local by
        // reference, which is why cleanup resets it.
        setDesktopSpreadsheetOpener([&](const QString &path) {
            opened = path;
            return true;
        });
        // The window writes a bfm.xlsx copy and passes its path to the opener.
        QVERIFY(window->openInDesktopApplication());
        QVERIFY(opened.endsWith(QLatin1String("/bfm.xlsx")));
        QVERIFY(QFileInfo(opened).size() > 0);
        // Writing the copy leaves Saved true and the title still naming bfm.csv.
        QVERIFY(savedOf(xl.xlBook));
        QCOMPARE(window->windowTitle(), QStringLiteral("bfm.csv[*] - Quorvel Spreadsheet"));
        // The copy's folder is removed so nothing is left behind.
        QDir(QFileInfo(opened).absolutePath()).removeRecursively();

        // This opener removes the copy and reports failure, so the window must return false and
        // show a second box.
        setDesktopSpreadsheetOpener([](const QString &path) {
            QDir(QFileInfo(path).absolutePath()).removeRecursively();
            return false;
        });
        QVERIFY(!window->openInDesktopApplication());
        QCOMPARE(m_host.boxes.size(), 2);
        QVERIFY(m_host.boxes.last().text.startsWith(
            QLatin1String("The desktop's spreadsheet application")));
    }

private:
    // Installed as the modal host for the whole run; records boxes and save requests and answers
    // them from its queues.
    platform::RecordingModalHost m_host;
    // One temporary directory for the test object's whole life, shared by all tests, so files from
    // one test can remain for the next.
    QTemporaryDir m_dir;
    // The curve written by init, holding the values the checks expect.
    BfmCurve m_curve;
    // The path of bfm.csv in m_dir, rewritten before each test.
    QString m_csvPath;
};

// Generates main, which runs the slots in order; the moc include below is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
