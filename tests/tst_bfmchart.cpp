// The bow force chart as the "Export to Excel" button makes it after a
// download: the spreadsheet's calls and arguments seen in its model, the
// settings that pick the chart, and every way it can fail.

#include "export/spreadsheet/ExcelObjectModel.h"
#include "export/spreadsheet/SpreadsheetServer.h"
#include "export/spreadsheet/SpreadsheetWindow.h"
#include "export/spreadsheet/Workbook.h"
#include "platform/WindowPlacement.h"
#include "support/DownloadRig.h"

#include <QAbstractButton>
#include <QScreen>

#include <QtTest>

using namespace testsupport;
using spreadsheet::ChartSheet;
using spreadsheet::SpreadsheetWindow;

namespace
{

// A draw of 57 samples: 0.1 inch further each time, rising by 1.1 lb.
sim::Scenario fiftySevenSamples()
{
    std::vector<sim::BfmSample> samples;
    // With 57 samples the last weight is 1.1 × 57 = 62.7 lb at 28.0 + 57 × 0.1 = 33.7 inches, the
    // end values chartsTheDownloadedRows expects.
    for (int i = 0; i < 57; ++i)
        samples.push_back({1.1 * (i + 1), true});
    sim::Scenario scenario;
    scenario.setBfmCurve(28.0, samples);
    return scenario;
}

// Reaches the chart through the workbook behind the dialog's m_xlBook holder. It returns null when
// there is no workbook or no chart sheet. The first chart sheet found decides the result even when
// that sheet has no chart, because the loop returns there without looking at later sheets.
const spreadsheet::ChartDefinition *chartOf(CMainDlg &dialog)
{
    const auto workbook = spreadsheet::workbookOf(dialog.m_xlBook.GetDispatch());
    if (!workbook)
        return nullptr;
    for (const auto &sheet : workbook->sheets()) {
        if (auto *chartSheet = dynamic_cast<ChartSheet *>(sheet.get()))
            return chartSheet->chart() ? &*chartSheet->chart() : nullptr;
    }
    return nullptr;
}

} // namespace

class TestBfmChart : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function, so every test that counts SpreadsheetWindow::openWindows()
    // starts from zero; a successful export leaves its window open.
    void cleanup() { qDeleteAll(SpreadsheetWindow::openWindows()); }

    void chartsTheDownloadedRows()
    {
        WindowRig rig(fiftySevenSamples());
        rig.downloadBfm(false, QStringLiteral("bow.csv"));
        QCOMPARE(rig.boxTexts(), QStringList());
        // The 59 rows are the column header, the baseline and the 57 samples; the chart takes rows
        // 2 to 59, which gives 58 points.
        QCOMPARE(rig.dialog->m_nBfmRows, 59);
        // Clearing the host drops what the download recorded, so the boxes and wait-cursor counts
        // checked below come from the export alone.
        rig.host.clear();
        rig.dialog->DispatchCommand(IDC_EXPORT_EXCEL);

        QCOMPARE(rig.boxTexts(), QStringList());
        QCOMPARE(SpreadsheetWindow::openWindows().size(), 1);
        QVERIFY(SpreadsheetWindow::openWindows().first()->isVisible());
        const spreadsheet::ChartDefinition *chart = chartOf(*rig.dialog);
        QVERIFY(chart);
        // With no Charts section in the settings the export uses a line chart in format 2, the
        // same pair the first settings row expects.
        QCOMPARE(chart->gallery, excel::xlLine);
        QCOMPARE(chart->format, 2);
        QCOMPARE(chart->title, QStringLiteral("Bow Force Measurement"));
        QCOMPARE(chart->categoryTitle, QStringLiteral("Distance (inches)"));
        QCOMPARE(chart->valueTitle, QStringLiteral("Weight (pounds)"));
        QVERIFY(!chart->hasLegend);
        // Rows 2 to 59 of the CSV: the baseline and the 57 samples, the
        // distances as categories and the weights as the one series.
        QCOMPARE(chart->series.size(), size_t(1));
        QCOMPARE(chart->series[0].name, QStringLiteral("Weight"));
        QCOMPARE(chart->series[0].values.size(), size_t(58));
        QCOMPARE(chart->categoryLabels.size(), size_t(58));
        // The first point is the baseline, 28.0 inches at zero weight; the last is the 57th
        // sample.
        QCOMPARE(chart->series[0].values.front(), 0.0);
        QCOMPARE(chart->series[0].values.back(), 62.7);
        QCOMPARE(chart->categoryValues.front(), 28.0);
        QCOMPARE(chart->categoryValues.back(), 33.7);

        // The workbook counts as saved; the wait cursor came and went.
        QVERIFY(spreadsheet::workbookOf(rig.dialog->m_xlBook.GetDispatch())->isSaved());
        QVERIFY(!rig.host.waitCursorShown);
        QVERIFY(rig.host.waitCursorChanges >= 2);
        // After a successful export, each automation holder listed here must be filled, while
        // m_xlSpare must stay empty.
        for (auto *holder :
             {&rig.dialog->m_xlApp, &rig.dialog->m_xlBooks, &rig.dialog->m_xlBook,
              &rig.dialog->m_xlSheets, &rig.dialog->m_xlSheet, &rig.dialog->m_xlCharts,
              &rig.dialog->m_xlChart, &rig.dialog->m_xlRange})
            QVERIFY(!holder->isEmpty());
        QVERIFY(rig.dialog->m_xlSpare.isEmpty());
    }

    void settingsPickTheChart_data()
    {
        QTest::addColumn<QByteArray>("charts");
        QTest::addColumn<int>("gallery");
        QTest::addColumn<int>("format");
        // An empty byte array appends nothing to the settings file, so this row checks the
        // defaults.
        QTest::newRow("no Charts section") << QByteArray() << int(excel::xlLine) << 2;
        QTest::newRow("XY scatter")
            << QByteArray("[Charts]\nGallery=-4169\nFormat=1\n") << int(excel::xlXYScatter) << 1;
        QTest::newRow("column") << QByteArray("[Charts]\nGallery=3\nFormat=3\n") << 3 << 3;
        // Only the low 16 bits reach the spreadsheet: 65540 is 0x10004.
        QTest::newRow("beyond 16 bits")
            << QByteArray("[Charts]\nGallery=65540\nFormat=65537\n") << int(excel::xlLine) << 1;
    }
    void settingsPickTheChart()
    {
        QFETCH(QByteArray, charts);
        QFETCH(int, gallery);
        QFETCH(int, format);
        WindowRig rig(fiftySevenSamples());
        rig.downloadBfm();
        // Read at every export: written after the download.
        QFile ini(QStringLiteral("Quorvel.ini"));
        // Append mode keeps any existing contents of Quorvel.ini and adds the Charts section at
        // its end.
        QVERIFY(ini.open(QIODevice::Append));
        ini.write(charts);
        ini.close();
        rig.dialog->DispatchCommand(IDC_EXPORT_EXCEL);
        const spreadsheet::ChartDefinition *chart = chartOf(*rig.dialog);
        QVERIFY(chart);
        QCOMPARE(chart->gallery, gallery);
        QCOMPARE(chart->format, format);
    }

    // Each row names one way to break the export after a good download, plus text the stop box
    // must contain: the row count forced to zero, a gallery of 99 in the settings, or the CSV
    // deleted.
    void errorsOfTheSpreadsheetGoToTheStopBox_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("expected");
        QTest::newRow("row count 0 names B0") << "rows"
                                              << "B0";
        QTest::newRow("unknown gallery") << "gallery"
                                         << "99";
        QTest::newRow("CSV file gone") << "file"
                                       << "bow.csv";
    }
    void errorsOfTheSpreadsheetGoToTheStopBox()
    {
        QFETCH(QString, problem);
        QFETCH(QString, expected);
        WindowRig rig(fiftySevenSamples());
        rig.downloadBfm(false, QStringLiteral("bow.csv"));
        // Clearing the host here keeps the download's own boxes out of the single-box check below.
        rig.host.clear();
        if (problem == QLatin1String("rows"))
            rig.dialog->m_nBfmRows = 0;
        else if (problem == QLatin1String("gallery"))
            testsupport::writeSettings("[Charts]\nGallery=99\n");
        else
            QVERIFY(QFile::remove(rig.work.filePath(QStringLiteral("bow.csv"))));
        rig.dialog->DispatchCommand(IDC_EXPORT_EXCEL);

        // A failure gives exactly one box, with the Quorvel caption and the hand icon, and no wait
        // cursor is left showing.
        QCOMPARE(rig.host.boxes.size(), 1);
        QCOMPARE(rig.host.boxes.first().caption, QStringLiteral("Quorvel"));
        QCOMPARE(rig.host.boxes.first().icon(), unsigned(platform::MB_ICONHAND));
        QVERIFY2(rig.host.boxes.first().text.contains(expected),
                 qPrintable(rig.host.boxes.first().text));
        QVERIFY(!rig.host.waitCursorShown);
        // The spreadsheet stays as far as it got.
        QCOMPARE(SpreadsheetWindow::openWindows().size(), 1);
        QVERIFY(!rig.dialog->m_xlApp.isEmpty());
        // How far the export got depends on the failure: with the CSV gone the workbook holder
        // stays empty, while the row-count and gallery failures come after the sheet holder is
        // filled.
        if (problem == QLatin1String("file"))
            QVERIFY(rig.dialog->m_xlBook.isEmpty());
        else
            QVERIFY(!rig.dialog->m_xlSheet.isEmpty());
    }

    void everyPressStartsANewSpreadsheet()
    {
        WindowRig rig(fiftySevenSamples());
        rig.downloadBfm();
        rig.dialog->DispatchCommand(IDC_EXPORT_EXCEL);
        // This is the application object behind m_xlApp after the first press; the second press
        // must replace it and open a second window rather than reuse the first.
        const auto first = spreadsheet::applicationOf(rig.dialog->m_xlApp.GetDispatch());
        QVERIFY(first);
        rig.dialog->DispatchCommand(IDC_EXPORT_EXCEL);
        QCOMPARE(SpreadsheetWindow::openWindows().size(), 2);
        QVERIFY(spreadsheet::applicationOf(rig.dialog->m_xlApp.GetDispatch()) != first);
        QVERIFY(chartOf(*rig.dialog));
    }

    void aSpreadsheetThatCannotStartIsSaidSo()
    {
        WindowRig rig(fiftySevenSamples());
        rig.downloadBfm();
        rig.host.clear();
        // The spreadsheet class is unregistered only around this one export and registered again
        // before any check, so a failing QCOMPARE, which returns early, cannot leave later test
        // functions without it.
        automation::unregisterClass(QString::fromLatin1(excel::ProgId));
        rig.dialog->DispatchCommand(IDC_EXPORT_EXCEL);
        spreadsheet::registerSpreadsheetServer();

        QCOMPARE(rig.boxTexts(), QStringList{QStringLiteral("Could not start Excel.")});
        // Comparing the whole style, not just the icon, also checks that no other style bits are
        // set.
        QCOMPARE(rig.host.boxes.first().style, unsigned(platform::MB_ICONEXCLAMATION));
        QVERIFY(!rig.host.waitCursorShown);
        QVERIFY(SpreadsheetWindow::openWindows().isEmpty());
    }

    void nothingHappensWithoutACsvPath()
    {
        WindowRig rig(fiftySevenSamples());
        // Setting the bow force mode without a download leaves no CSV path, so the export must
        // return before it shows a window, a box or the wait cursor.
        rig.dialog->m_nMode = MODE_BFM;
        rig.dialog->DispatchCommand(IDC_EXPORT_EXCEL);
        QVERIFY(SpreadsheetWindow::openWindows().isEmpty());
        QCOMPARE(rig.host.boxes.size(), 0);
        QCOMPARE(rig.host.waitCursorChanges, 0);
    }

    // The spreadsheet window opens beside the main window, clear of its
    // buttons and on the screen, and its dialogs and boxes are its own: they
    // open over it, not over the main window.
    void theSpreadsheetWindowKeepsToItself()
    {
        WindowRig rig(fiftySevenSamples());
        rig.downloadBfm();
        rig.dialog->show();
        const QRect available = rig.dialog->screen()->availableGeometry();
        // Centring the main window on the available area gives the placement and overlap checks a
        // known starting position on the screen.
        rig.dialog->move(available.center() - rig.dialog->rect().center());
        rig.host.clear();
        rig.dialog->DispatchCommand(IDC_EXPORT_EXCEL);
        QCOMPARE(SpreadsheetWindow::openWindows().size(), 1);
        SpreadsheetWindow *window = SpreadsheetWindow::openWindows().constFirst();

        const QRect placed = window->frameGeometry();
        QVERIFY2(available.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                            .arg(placed.x())
                                                            .arg(placed.y())
                                                            .arg(placed.width())
                                                            .arg(placed.height())));
        int buttons = 0;
        // Each visible button of the main window, mapped to global coordinates, must lie clear of
        // the spreadsheet window's frame; requiring at least four keeps the loop from passing with
        // nothing checked.
        for (QAbstractButton *button : rig.dialog->findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            ++buttons;
            const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(!placed.intersects(rect), qPrintable(button->text()));
        }
        QVERIFY(buttons >= 4);

        window->saveAsAction()->trigger(); // the recording host cancels
        window->saveChartImageAction()->trigger();
        // Both actions go through the host's save dialog, and each request must name the
        // spreadsheet window as its owner.
        QCOMPARE(rig.host.saveRequests.size(), 2);
        for (const platform::SaveFileRequest &request : rig.host.saveRequests)
            QCOMPARE(request.owner, window);
        // With no desktop opener set, the open-in-desktop action shows a box instead, and that box
        // must belong to the spreadsheet window.
        spreadsheet::setDesktopSpreadsheetOpener(nullptr);
        window->openInDesktopAction()->trigger();
        QCOMPARE(rig.host.boxes.size(), 1);
        QCOMPARE(rig.host.boxes.first().owner, platform::BoxOwner::Window);
        QCOMPARE(rig.host.boxes.first().window, window);
    }

    void newWindowsOpenBesideTheMainWindow_data()
    {
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<QRect>("expected");
        // A screen of 1280 x 900, a main window of 600 x 500 whose buttons
        // fill its right 150 pixels, and a new window of 500 x 400.
        QTest::newRow("room on the right")
            << QRect(100, 100, 600, 500) << QRect(708, 100, 500, 400);
        // The first row puts the new window 8 pixels past the frame's right edge (100 + 600 + 8 =
        // 708). Here the frame ends at 1250, so a window on the right would pass 1280, and it goes
        // left instead, to 650 − 8 − 500 = 142.
        QTest::newRow("room on the left only")
            << QRect(650, 300, 600, 500) << QRect(142, 300, 500, 400);
        // The top stays level with the frame unless the window would pass the screen's bottom: 700
        // + 400 passes 900, so y becomes 900 − 400 = 500.
        QTest::newRow("kept on the screen")
            << QRect(100, 700, 600, 200) << QRect(708, 500, 500, 400);
        // Neither side fits, since 948 + 500 passes 1280 and 340 − 508 is below 0. The window
        // therefore covers the frame's left part and ends 8 pixels short of the buttons, which
        // start at 790: 790 − 8 − 500 = 282.
        QTest::newRow("no room beside: over the list, left of the buttons")
            << QRect(340, 100, 600, 500) << QRect(282, 100, 500, 400);
    }
    void newWindowsOpenBesideTheMainWindow()
    {
        QFETCH(QRect, mainFrame);
        QFETCH(QRect, expected);
        // QRect::right() is the last pixel column, so right() − 149 starts a 150-pixel strip that
        // ends at the frame's edge; for the first row, 699 − 149 = 550.
        const QRect buttons(mainFrame.right() - 149, mainFrame.top(), 150, mainFrame.height());
        const QRect screen(0, 0, 1280, 900);
        const QRect placed = platform::placeBeside(mainFrame, buttons, screen, QSize(500, 400));
        QCOMPARE(placed, expected);
        // Besides matching the exact rectangle, each result must also stay on the screen and clear
        // of the buttons.
        QVERIFY(screen.contains(placed));
        QVERIFY(!placed.intersects(buttons));
    }
};

QTEST_MAIN(TestBfmChart)
#include "tst_bfmchart.moc"
