/*
 * Tests the shell-launch layer by running each launch in a separate process of this same
 * executable inside a fake desktop. The test then compares what that process printed with the
 * records the fake desktop's applications leave. main uses its arguments to decide whether it is
 * such a scenario run or the test runner. The test slots build a FakeDesktop and call runScenario
 * with its environment and a scratch working directory. In the child, launchScenario turns those
 * arguments into a call of openWithDefaultApplication or ShellExecuteA, while the splitting test
 * calls splitCommandLineArguments directly in this process.
 */
#include "platform/ShellLaunch.h"
#include "support/FakeDesktop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QtTest>
#include <cstdio>

using testsupport::FakeDesktop;

namespace
{

using Strings = std::vector<std::string>;

// Run in a fresh process inside a fake desktop:
//   shell <file> <parameters> <directory> <fallback|none> <operation>
//   open-with <mime type> <file>
// prints "result <n>" and, for each file given to a fallback, "fallback <path>"
// (the spreadsheet window) or "viewer <path>" (the report viewer).
int launchScenario(const QStringList &arguments)
{
    // The open-with form prints the boolean result and then the error text on its own line, so an
    // empty error still yields a trailing empty line, as "result 1\n\n" expects below.
    if (arguments.value(0) == "open-with") {
        QString error;
        const bool opened =
            platform::openWithDefaultApplication(arguments.value(1), {arguments.value(2)}, &error);
        std::printf("result %d\n%s\n", opened ? 1 : 0, qPrintable(error));
        return 0;
    }
    // Fallbacks are installed before the launch so that any path handed to them is printed ahead
    // of the result line; with "none" neither one is set.
    if (arguments.value(4) == "fallback") {
        platform::setSpreadsheetFallback(
            [](const QString &path) { std::printf("fallback %s\n", qPrintable(path)); });
        platform::setTextEditorFallback(
            [](const QString &path) { std::printf("viewer %s\n", qPrintable(path)); });
    }
    // The byte arrays are kept as named locals because ShellExecuteA receives only their constData
    // pointers; an absent argument becomes an empty string rather than null, since
    // QStringList::value returns an empty QString.
    const QByteArray file = arguments.value(1).toUtf8();
    const QByteArray parameters = arguments.value(2).toUtf8();
    const QByteArray directory = arguments.value(3).toUtf8();
    const QByteArray operation = arguments.value(5).toUtf8();
    // The window handle and show mode are fixed; only the operation, file, parameters and
    // directory vary between scenarios.
    const auto result = platform::ShellExecuteA(nullptr, operation.constData(), file.constData(),
                                                parameters.constData(), directory.constData(),
                                                platform::SW_SHOWNORMAL);
    std::printf("result %d\n", int(result));
    return 0;
}

} // namespace

// Each slot with a _data partner is data-driven: QtTest calls the _data function to build named
// rows, then runs the test once per row, with QFETCH reading the columns.
class TestShellLaunch : public QObject
{
    Q_OBJECT

private slots:
    void splitsParametersOnBlanksOutsideQuotes_data();
    void splitsParametersOnBlanksOutsideQuotes();
    void opensTheDesktopsApplications_data();
    void opensTheDesktopsApplications();
    void fileNamesCannotRunCommands();
    void failuresAreReported_data();
    void failuresAreReported();
    void opensOtherTypesWithTheirDefaultApplication();
};

void TestShellLaunch::splitsParametersOnBlanksOutsideQuotes_data()
{
    QTest::addColumn<QByteArray>("parameters");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("empty") << QByteArray("") << QStringList{};
    // Blanks and tabs alone yield no arguments at all, not one empty argument.
    QTest::newRow("blanks only") << QByteArray(" \t ") << QStringList{};
    QTest::newRow("bare name") << QByteArray("shots.txt") << QStringList{"shots.txt"};
    QTest::newRow("blanks and tabs separate")
        << QByteArray("  a b\t\tc  ") << QStringList{"a", "b", "c"};
    // A quoted run keeps its blanks and loses its quotes.
    QTest::newRow("quoted path with blanks") << QByteArray("\"/home/Ann/My Shots/string 1.csv\"")
                                             << QStringList{"/home/Ann/My Shots/string 1.csv"};
    // Backslashes that are not followed by a quote stay as they are.
    QTest::newRow("path with a drive keeps its backslashes")
        << QByteArray("\"C:\\My Data\\shots.csv\"") << QStringList{"C:\\My Data\\shots.csv"};
    // A quote toggles quoting without ending the argument, so text on both sides joins: x"y z"w
    // gives xy zw.
    QTest::newRow("quotes inside an argument")
        << QByteArray("x\"y z\"w v") << QStringList{"xy zw", "v"};
    // An unterminated quote runs to the end of the input.
    QTest::newRow("unterminated quote") << QByteArray("\"a b") << QStringList{"a b"};
    // Empty quotes still produce an empty argument.
    QTest::newRow("empty quotes") << QByteArray("\"\" a") << QStringList{"", "a"};
    QTest::newRow("backslashes without quote") << QByteArray("a\\\\b\\") << QStringList{"a\\\\b\\"};
    // A single backslash before a quote makes that quote literal.
    QTest::newRow("escaped quote") << QByteArray("a\\\"b") << QStringList{"a\"b"};
    // Two backslashes before a quote give one backslash, and the quote then opens quoting, so the
    // blank is kept.
    QTest::newRow("even backslashes before a quote")
        << QByteArray("a\\\\\"b c\"") << QStringList{"a\\b c"};
    // Three backslashes before a quote give one backslash plus a literal quote, so quoting never
    // opens and the blank still splits.
    QTest::newRow("odd backslashes before a quote")
        << QByteArray("a\\\\\\\"b c") << QStringList{"a\\\"b", "c"};
    QTest::newRow("doubled quote inside quotes") << QByteArray("\"a\"\"b\"") << QStringList{"a\"b"};
    // The doubled quote gives one quote and also ends the quoted part.
    QTest::newRow("doubled quote ends quotes")
        << QByteArray("\"a\"\" b\"") << QStringList{"a\"", "b"};
    // The first quote opens quoting, and the next two form a doubled quote that gives one quote
    // and ends quoting, so the blank separates.
    QTest::newRow("three quotes") << QByteArray("\"\"\" a") << QStringList{"\"", "a"};
    // Shell characters such as the semicolon are plain text; only blanks split.
    QTest::newRow("shell characters unquoted")
        << QByteArray("a;touch pwned.csv") << QStringList{"a;touch", "pwned.csv"};
}

void TestShellLaunch::splitsParametersOnBlanksOutsideQuotes()
{
    QFETCH(QByteArray, parameters);
    QFETCH(QStringList, arguments);
    QStringList split;
    // Each std::string is converted with fromStdString so the result compares against the expected
    // QStringList, empty arguments included.
    for (const std::string &argument :
         platform::splitCommandLineArguments(parameters.toStdString()))
        split.append(QString::fromStdString(argument));
    QCOMPARE(split, arguments);
}

void TestShellLaunch::opensTheDesktopsApplications_data()
{
    // "$CWD" stands for the working directory of the launch.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("directory");
    // Relative parameters are expected back as absolute paths, resolved against the directory or,
    // when it is empty, the working directory.
    QTest::addColumn<QString>("application"); // whose record to expect
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("report in the editor") << "notepad.exe"
                                          << "shots.txt"
                                          << ""
                                          << "editor" << QStringList{"$CWD/shots.txt"};
    QTest::newRow("editor without a file") << "notepad.exe"
                                           << ""
                                           << ""
                                           << "editor" << QStringList{};
    QTest::newRow("report in a given directory") << "notepad.exe"
                                                 << "bfm.txt"
                                                 << "$CWD/reports"
                                                 << "editor" << QStringList{"$CWD/reports/bfm.txt"};
    // A quoted parameter stays one argument despite its blanks.
    QTest::newRow("quoted CSV path with blanks")
        << "excel.exe"
        << "\"$CWD/My Shots/string 1.csv\""
        << ""
        << "calc" << QStringList{"$CWD/My Shots/string 1.csv"};
    // Program names match regardless of case and with or without the .exe extension, as this row
    // and the next show.
    QTest::newRow("program name in other case") << "EXCEL.EXE"
                                                << "\"$CWD/shots.csv\""
                                                << ""
                                                << "calc" << QStringList{"$CWD/shots.csv"};
    QTest::newRow("program name without extension") << "Notepad"
                                                    << "shots.txt"
                                                    << ""
                                                    << "editor" << QStringList{"$CWD/shots.txt"};
}

void TestShellLaunch::opensTheDesktopsApplications()
{
    QFETCH(QString, file);
    QFETCH(QString, parameters);
    QFETCH(QString, directory);
    QFETCH(QString, application);
    QFETCH(QStringList, arguments);
    testsupport::ScopedWorkDir work;
    // canonicalPath resolves symbolic links, so every expected path below is built from one
    // resolved form of the scratch directory.
    const QString cwd = QDir(work.path()).canonicalPath();
    FakeDesktop desktop;
    // With text/csv a subclass of text/plain, the editor could also take CSV, so the rows
    // expecting calc check that the application for the exact type is chosen.
    desktop.addSubclass("text/csv", "text/plain");
    desktop.addApplication("editor", {"text/plain"});
    desktop.addApplication("calc", {"text/csv"});

    // QString::replace rewrites parameters and directory in place; the child runs in cwd with the
    // fake desktop's environment.
    const auto result =
        testsupport::runScenario(desktop.environment(), cwd,
                                 {"shell", file, parameters.replace("$CWD", cwd),
                                  directory.replace("$CWD", cwd), "fallback", "OPEN"});
    // The child must print only the result line and nothing on stderr; a fallback firing would add
    // a line here.
    QCOMPARE(result.out, QByteArray("result 42\n"));
    QCOMPARE(result.err, QByteArray());
    // The record may appear only after the child has returned, hence the wait; an empty result
    // means no application ran.
    const auto record = desktop.waitForRecord(application);
    QVERIFY2(record, "the application was not started");
    QCOMPARE(*record, arguments.replaceInStrings("$CWD", cwd));
}

void TestShellLaunch::fileNamesCannotRunCommands()
{
    testsupport::ScopedWorkDir work;
    const QString cwd = QDir(work.path()).canonicalPath();
    FakeDesktop desktop;
    desktop.addApplication("calc", {"text/csv"});
    // Every parameter carries shell syntax. Quoted ones arrive intact, $(...) and backticks stay
    // text, and single quotes are ordinary characters, so the last parameter splits at its blank.
    const QString parameters = "\"a;touch pwned1.csv\" $(touch${IFS}pwned2).csv `touch${IFS}pwned3`"
                               " \"|touch pwned4\" 'x&&touch pwned5'";
    // Lowercase "open" here against "OPEN" above shows the operation matches without regard to
    // case; "none" installs no fallback.
    const auto result = testsupport::runScenario(
        desktop.environment(), cwd, {"shell", "excel.exe", parameters, "", "none", "open"});
    QCOMPARE(result.out, QByteArray("result 42\n"));
    const auto record = desktop.waitForRecord("calc");
    QVERIFY(record);
    QCOMPARE(*record, QStringList({cwd + "/a;touch pwned1.csv", cwd + "/$(touch${IFS}pwned2).csv",
                                   cwd + "/`touch${IFS}pwned3`", cwd + "/|touch pwned4",
                                   cwd + "/'x&&touch", cwd + "/pwned5'"}));
    // The working directory must still be empty afterwards, showing none of the embedded commands
    // ran and no file was created.
    QCOMPARE(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestShellLaunch::failuresAreReported_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // The desktop's editor and spreadsheet need a terminal, and there is
    // none: each launch fails; otherwise there is a text editor (CSV being a
    // kind of plain text) but no application for CSV files.
    QTest::addColumn<bool>("inTerminal");
    // Here text/csv has no application of its own, so with a fallback the spreadsheet window
    // receives the resolved path and the result is still 42.
    QTest::newRow("CSV to the built-in window")
        << "excel.exe"
        << "open"
        << "fallback" << QByteArray("fallback $CWD/My Shots/shots.csv\nresult 42\n") << QByteArray()
        << false;
    // Without a fallback the same case prints 31 and an explanation on stderr.
    QTest::newRow("no CSV application and no built-in window")
        << "excel.exe"
        << "open"
        << "none" << QByteArray("result 31\n")
        << QByteArray("Quorvel: cannot start the spreadsheet application for "
                      "\"$CWD/My Shots/shots.csv\": the desktop has no application for text/csv\n")
        << false;
    // An unknown program gives 2 even though a fallback is installed.
    QTest::newRow("unknown program")
        << "calc.exe"
        << "open"
        << "fallback" << QByteArray("result 2\n")
        << QByteArray("Quorvel: cannot start \"calc.exe\": no such program on this system\n")
        << false;
    // Any operation other than opening gives 31, with a fallback installed or not.
    QTest::newRow("unknown operation")
        << "notepad.exe"
        << "print"
        << "fallback" << QByteArray("result 31\n")
        << QByteArray("Quorvel: cannot print \"notepad.exe\": only opening is supported\n")
        << false;
    // Shared tail of the stderr text for the rows whose applications need the missing terminal.
    const QByteArray noTerminal = "Unable to find terminal required for application\n";
    // When the editor fails, the text editor fallback gets the file and the result stays 42, but
    // the failure is still reported on stderr.
    QTest::newRow("editor that cannot start, to the viewer")
        << "notepad.exe"
        << "open"
        << "fallback" << QByteArray("viewer $CWD/My Shots/shots.csv\nresult 42\n")
        << "Quorvel: cannot start the text editor for \"$CWD/My Shots/shots.csv\" (editor): " +
               noTerminal
        << true;
    QTest::newRow("spreadsheet that cannot start, to the built-in window")
        << "excel.exe"
        << "open"
        << "fallback" << QByteArray("fallback $CWD/My Shots/shots.csv\nresult 42\n")
        << "Quorvel: cannot start the spreadsheet application for \"$CWD/My Shots/shots.csv\" "
           "(calc): " +
               noTerminal
        << true;
    // With no fallback, the same editor failure becomes result 5.
    QTest::newRow("editor that cannot start, no viewer")
        << "notepad.exe"
        << "open"
        << "none" << QByteArray("result 5\n")
        << "Quorvel: cannot start the text editor for \"$CWD/My Shots/shots.csv\" (editor): " +
               noTerminal
        << true;
}

void TestShellLaunch::failuresAreReported()
{
    QFETCH(QString, file);
    QFETCH(QString, operation);
    QFETCH(QString, fallback);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(bool, inTerminal);
    testsupport::ScopedWorkDir work;
    const QString cwd = QDir(work.path()).canonicalPath();
    FakeDesktop desktop;
    // A local environment is kept so PATH can be changed for the child alone.
    QProcessEnvironment environment = desktop.environment();
    if (inTerminal) {
        desktop.addApplication("editor", {"text/plain"}, true);
        desktop.addApplication("calc", {"text/csv"}, true);
        // PATH points at the scratch directory, which holds no terminal, so both terminal-needing
        // applications fail to start.
        environment.insert("PATH", work.path()); // no terminal program anywhere
    } else {
        // Here CSV counts as plain text, so the editor exists for it, but nothing is registered
        // for text/csv itself.
        desktop.addSubclass("text/csv", "text/plain");
        desktop.addApplication("editor", {"text/plain"});
    }

    // Every row launches the same quoted relative CSV path with an empty directory, so it resolves
    // against cwd.
    const auto result = testsupport::runScenario(
        environment, cwd, {"shell", file, "\"My Shots/shots.csv\"", "", fallback, operation});
    QCOMPARE(result.out, out.replace("$CWD", cwd.toUtf8()));
    QCOMPARE(result.err, err.replace("$CWD", cwd.toUtf8()));
    // No row may leave a record from either application: failures must not start them and
    // fallbacks take their place.
    QVERIFY(!QFile::exists(desktop.recordPath("editor")));
    QVERIFY(!QFile::exists(desktop.recordPath("calc")));
}

void TestShellLaunch::opensOtherTypesWithTheirDefaultApplication()
{
    const QString xlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    testsupport::ScopedWorkDir work;
    const QString cwd = QDir(work.path()).canonicalPath();
    FakeDesktop desktop;
    // While no application handles the xlsx type, the call returns false with a full sentence as
    // its error.
    auto result = testsupport::runScenario(desktop.environment(), cwd,
                                           {"open-with", xlsx, "shots copy.xlsx"});
    QCOMPARE(result.out, ("result 0\nThe desktop has no application for " + xlsx + ".\n").toUtf8());

    // Adding calc to the same desktop between runs shows the lookup happens for each launch.
    desktop.addApplication("calc", {"text/csv", xlsx});
    result = testsupport::runScenario(desktop.environment(), cwd,
                                      {"open-with", xlsx, "shots copy.xlsx"});
    // Success prints an empty error line.
    QCOMPARE(result.out, QByteArray("result 1\n\n"));
    const auto record = desktop.waitForRecord("calc");
    QVERIFY(record);
    // The relative file name with a blank arrives as one absolute path under cwd.
    QCOMPARE(*record, QStringList{cwd + "/shots copy.xlsx"});
}

int main(int argc, char *argv[])
{
    // The same binary is both test runner and scenario child; the check comes before
    // QCoreApplication is built, so a child run never enters QtTest.
    if (testsupport::isScenarioRun(argc, argv))
        return launchScenario(testsupport::scenarioArguments(argc, argv));
    QCoreApplication app(argc, argv);
    TestShellLaunch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shelllaunch.moc"
