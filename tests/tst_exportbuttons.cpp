// "Export to Notepad" and "Export to Excel" as the window runs them, on a
// desktop of the test's own: which application is started with which
// files, for each download mode, and what happens without a CSV path or
// without a spreadsheet application.

#include "app/MainDlg.h"
#include "export/ReportViewer.h"
#include "export/spreadsheet/SpreadsheetWindow.h"
#include "export/spreadsheet/Workbook.h"
#include "platform/RecordingModalHost.h"
#include "support/FakeDesktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QtTest>
#include <cstdio>

using testsupport::FakeDesktop;
using testsupport::ScopedWorkDir;

namespace
{

// Run in a fresh process inside a fake desktop:
//   <mode> <csv path> <notepad|excel>
// presses the button and prints "windows <n>" and the name of each workbook
// the spreadsheet windows show; then, for each report viewer, its title and
// text, read-only or not; then the text of each box the press showed. It
// ends once the applications it started have ended.
int pressScenario(int argc, char *argv[], const QStringList &arguments)
{
    // Paired with waitForLaunchedPrograms below, which holds the printing back until the
    // applications this press started have ended.
    testsupport::adoptLaunchedPrograms();
    QApplication app(argc, argv);
    // Every box the dialog raises goes to this host, whose boxes list is read after the press; it
    // is unset again before host goes out of scope.
    platform::RecordingModalHost host;
    platform::setModalHost(&host);
    int windows = 0;
    QStringList workbooks;
    QStringList viewers;
    QStringList boxes;
    {
        // The inner block ends the dialog, and the loops over its windows and viewers, before the
        // wait for launched programs and the printing.
        CMainDlg dialog;
        dialog.OnInitDialog();
        // Set after OnInitDialog so that the scenario's mode and path win over whatever
        // initialisation put there; a missing argument reads as an empty string, so the mode
        // becomes 0.
        dialog.m_nMode = arguments.value(0).toInt();
        dialog.m_strCsvPath = arguments.value(1);
        // Boxes raised by OnInitDialog are skipped: only those from index boxesBefore on, raised
        // by the press itself, are reported.
        const qsizetype boxesBefore = host.boxes.size();
        // Any third argument other than "notepad" presses the Excel button.
        dialog.DispatchCommand(arguments.value(2) == QLatin1String("notepad") ? IDC_EXPORT_NOTEPAD
                                                                              : IDC_EXPORT_EXCEL);
        // Every open spreadsheet window is counted; one without a current workbook adds to the
        // count but prints no "workbook" line.
        for (auto *window : spreadsheet::SpreadsheetWindow::openWindows()) {
            ++windows;
            if (auto workbook = window->currentWorkbook())
                workbooks << workbook->name();
        }
        for (ReportViewer *viewer : ReportViewer::openViewers()) {
            // The suffix " (editable)" is added when the viewer has no QPlainTextEdit child or
            // that child is not read-only, so a correct viewer prints just "viewer shots.txt -
            // Quorvel Report".
            auto *text = viewer->findChild<QPlainTextEdit *>();
            viewers << QStringLiteral("viewer %1%2")
                           .arg(viewer->windowTitle(),
                                text && text->isReadOnly() ? QString() : " (editable)");
            // The viewer's text keeps its own line breaks, so a two-line report spans two output
            // lines after "text ".
            viewers << QStringLiteral("text %1").arg(viewer->text());
        }
        for (qsizetype i = boxesBefore; i < host.boxes.size(); ++i)
            boxes << QStringLiteral("box %1").arg(host.boxes[i].text);
    }
    // The counts were taken inside the block; only the printing waits for the launched programs.
    testsupport::waitForLaunchedPrograms();
    // Always the first line, which is why every expected output begins with "windows".
    std::printf("windows %d\n", windows);
    for (const QString &name : workbooks)
        std::printf("workbook %s\n", qPrintable(name));
    for (const QString &line : viewers + boxes)
        std::printf("%s\n", line.toUtf8().constData());
    // Unset before host is destroyed at the end of the function.
    platform::setModalHost(nullptr);
    return 0;
}

// text/csv is declared a kind of text/plain whether or not calc exists, so the row without a
// spreadsheet application also shows that the Excel button does not fall back to the editor.
FakeDesktop desktopWithApplications(bool withSpreadsheet, bool withEditor = true)
{
    FakeDesktop desktop;
    if (withEditor) {
        desktop.addApplication(QStringLiteral("editor"), {QStringLiteral("text/plain")});
        desktop.setDefault(QStringLiteral("text/plain"), QStringLiteral("editor"));
    }
    desktop.addSubclass(QStringLiteral("text/csv"), QStringLiteral("text/plain"));
    if (withSpreadsheet) {
        desktop.addApplication(QStringLiteral("calc"), {QStringLiteral("text/csv")});
        desktop.setDefault(QStringLiteral("text/csv"), QStringLiteral("calc"));
    }
    return desktop;
}

} // namespace

// Each slot starts pressScenario in its own process through runScenario and checks its stdout and
// the fake desktop's record of started programs.
class TestExportButtons : public QObject
{
    Q_OBJECT

private slots:
    // "application" is the one program expected to start and "arguments" its exact argument list;
    // "$CWD" in csv and arguments is replaced by the test's working folder before use.
    void startsTheDesktopsApplications_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("spreadsheetApp");
        QTest::addColumn<QString>("application"); // the one started, or empty
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("output");

        // The space in the folder and file name checks that the path reaches the application as
        // one argument.
        const QString csv = QStringLiteral("$CWD/My Shots/shots 1.csv");
        // The Notepad button hands the editor the mode's report file in the working folder:
        // shots.txt for shots, bfm.txt for bow force.
        QTest::newRow("shots: report to the editor")
            << int(MODE_SHOTS) << csv << "notepad" << true << "editor"
            << QStringList{"$CWD/shots.txt"} << QByteArray("windows 0\n");
        QTest::newRow("bow force: report to the editor")
            << int(MODE_BFM) << csv << "notepad" << true << "editor" << QStringList{"$CWD/bfm.txt"}
            << QByteArray("windows 0\n");
        // With nothing downloaded the editor still starts, with no arguments at all.
        QTest::newRow("no download yet: an empty editor")
            << int(MODE_NONE) << QString() << "notepad" << true << "editor" << QStringList()
            << QByteArray("windows 0\n");
        // The CSV path goes to calc unchanged as its only argument, blanks included.
        QTest::newRow("shots: CSV with blanks to the spreadsheet")
            << int(MODE_SHOTS) << csv << "excel" << true << "calc" << QStringList{csv}
            << QByteArray("windows 0\n");
        // Linux file names may hold quotes and backslashes anywhere.
        for (const QString &name :
             {QStringLiteral("$CWD/My Shots/a\"b.csv"), QStringLiteral("$CWD/My Shots/shots\\"),
              QStringLiteral("$CWD/My Shots/\\\" -x \\\"\".csv")}) {
            // mid(14) drops "$CWD/My Shots/" (5 plus 9 characters) from the row name; these files
            // are never written, so the rows check only that calc receives the name unchanged.
            QTest::addRow("shots: CSV named %s", qPrintable(name.mid(14)))
                << int(MODE_SHOTS) << name << "excel" << true << "calc" << QStringList{name}
                << QByteArray("windows 0\n");
        }
        // Without a spreadsheet application no program starts; the CSV opens in one built-in
        // spreadsheet window whose workbook is named after the file.
        QTest::newRow("shots: no spreadsheet application")
            << int(MODE_SHOTS) << csv << "excel" << false << "" << QStringList()
            << QByteArray("windows 1\nworkbook shots 1.csv\n");
        // Without a CSV path the Excel button starts nothing and opens no window, in either
        // download mode.
        QTest::newRow("shots: no CSV path") << int(MODE_SHOTS) << QString() << "excel" << true << ""
                                            << QStringList() << QByteArray("windows 0\n");
        QTest::newRow("bow force: no CSV path") << int(MODE_BFM) << QString() << "excel" << true
                                                << "" << QStringList() << QByteArray("windows 0\n");
        // MODE_NONE ignores even a valid CSV path.
        QTest::newRow("no download yet: nothing") << int(MODE_NONE) << csv << "excel" << true << ""
                                                  << QStringList() << QByteArray("windows 0\n");
    }
    void startsTheDesktopsApplications()
    {
        QFETCH(int, mode);
        QFETCH(QString, csv);
        QFETCH(QString, button);
        QFETCH(bool, spreadsheetApp);
        QFETCH(QString, application);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, output);

        // ScopedWorkDir makes a fresh folder current, so cwd read on the next line is the folder
        // every "$CWD" stands for.
        ScopedWorkDir work;
        const QString cwd = QDir::currentPath();
        QDir().mkpath(QStringLiteral("My Shots"));
        // Only "shots 1.csv" is written; it is the file the built-in spreadsheet window opens in
        // the row without calc.
        work.writeFile(QStringLiteral("My Shots/shots 1.csv"),
                       "STRING 01\r\nSHOT,VELOCITY\r\n1,301.2\r\n");
        FakeDesktop desktop = desktopWithApplications(spreadsheetApp);
        csv.replace(QStringLiteral("$CWD"), cwd);
        arguments.replaceInStrings(QStringLiteral("$CWD"), cwd);

        // The child gets the three arguments pressScenario reads: mode, CSV path and button word.
        const auto result = testsupport::runScenario(desktop.environment(), cwd,
                                                     {QString::number(mode), csv, button});
        QCOMPARE(result.out, output);
        for (const QString &id : {QStringLiteral("editor"), QStringLiteral("calc")}) {
            // The expected application is waited for with a 10000 timeout; the other is looked up
            // with 0, so its absence costs no waiting.
            const auto record = desktop.waitForRecord(id, id == application ? 10000 : 0);
            if (id == application) {
                QVERIFY2(record, qPrintable(id + QStringLiteral(" was not started")));
                // The recorded argument list must match exactly, so an extra, split or quoted
                // argument fails.
                QCOMPARE(*record, arguments);
            } else {
                QVERIFY2(!record, qPrintable(id + QStringLiteral(" was started")));
            }
        }
    }

    // Without a text editor the report opens in the built-in viewer, decoded
    // from Windows-1252 so that the title's copyright sign shows; a report
    // that cannot be read, or no report at all, is said in a box.
    void reportWithoutAnEditor_data()
    {
        // Only the mode varies; the CSV path is always empty and the button always Notepad.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("output");

        // shots.txt is written with a single Windows-1252 byte for the sign and CRLF line ends;
        // the viewer shows it in UTF-8 with LF, read-only, since no " (editable)" suffix appears.
        QTest::newRow("shots report")
            << int(MODE_SHOTS)
            << QByteArray("windows 0\nviewer shots.txt - Quorvel Report\ntext Orvane \xC2\xA9 "
                          "2026\nSTRING 01\n\n");
        // bfm.txt is never written, so opening it fails and the system's error text ends the box.
        QTest::newRow("bow force report not written")
            << int(MODE_BFM)
            << QByteArray("windows 0\nbox The report $CWD/bfm.txt cannot be "
                          "shown: No such file or directory\n");
        // MODE_NONE names no report, so the box says there is neither an editor nor a report.
        QTest::newRow("no download yet")
            << int(MODE_NONE)
            << QByteArray("windows 0\nbox There is no text editor on this desktop, and no report "
                          "to show.\n");
    }
    void reportWithoutAnEditor()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, output);
        ScopedWorkDir work;
        const QString cwd = QDir::currentPath();
        work.writeFile(QStringLiteral("shots.txt"), "Orvane \xA9 2026\r\nSTRING 01\r\n");
        FakeDesktop desktop = desktopWithApplications(true, false);

        const auto result = testsupport::runScenario(desktop.environment(), cwd,
                                                     {QString::number(mode), QString(), "notepad"});
        // The working folder is only known at run time, so "$CWD" in the expected box text is
        // replaced before comparing.
        QCOMPARE(result.out, output.replace("$CWD", cwd.toUtf8()));
        QVERIFY2(!desktop.waitForRecord(QStringLiteral("calc"), 0), "calc was started");
    }
};

int main(int argc, char *argv[])
{
    // A scenario run goes straight to pressScenario, which builds its own QApplication; only the
    // normal run builds one here and runs the test slots.
    if (testsupport::isScenarioRun(argc, argv))
        return pressScenario(argc, argv, testsupport::scenarioArguments(argc, argv));
    QApplication app(argc, argv);
    TestExportButtons test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exportbuttons.moc"
